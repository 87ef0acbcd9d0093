#pragma once

#include <string>

#include "platform/db/field.h"

namespace koralind::platform::db {

// Raw bytes: Size bytes (TBytesField, default 16) or up to Size bytes with a 16-bit length
// (TVarBytesField). AsString gives the bytes; AsVariant a Variant array of bytes. A value longer
// than Size is cut; a TBytesField value shorter than Size is padded with zero bytes.
class TBytesField : public TField {
public:
    explicit TBytesField(TComponent* owner);

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::size_t DataSize() const override;
    bool GetValue(std::string& bytes) const;

    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    Variant AsVariant() const override;

protected:
    TBytesField(TComponent* owner, TFieldType type);
    void CheckTypeSize(std::size_t size) const override;
    void SetVarValue(const Variant& value) override;
};

class TVarBytesField : public TBytesField {
public:
    explicit TVarBytesField(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

}  // namespace koralind::platform::db

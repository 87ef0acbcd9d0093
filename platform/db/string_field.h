#pragma once

#include <string>

#include "platform/db/field.h"

namespace koralind::platform::db {

// A text of at most Size bytes of UTF-8 (default 20); a longer text is cut at a character
// boundary. AsBoolean is true for a text beginning with "T", "t", "Y" or "y"; Booleans are
// written as "T" and "F".
class TStringField : public TField {
public:
    explicit TStringField(TComponent* owner);

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::size_t DataSize() const override { return Size() + 1; }
    // The stored text; false when null.
    bool GetValue(std::string& value) const;

    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    std::int32_t AsInteger() const override;
    void SetAsInteger(std::int32_t value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
    TDateTime AsDateTime() const override;
    void SetAsDateTime(TDateTime value) override;
    Variant AsVariant() const override;

protected:
    void CheckTypeSize(std::size_t size) const override;
    void SetVarValue(const Variant& value) override;
    std::int32_t DefaultDisplayWidth() const override;
};

// The largest Size of a string or binary field.
inline constexpr std::size_t kMaxStringSize = 8192;

}  // namespace koralind::platform::db

#pragma once

#include <memory>
#include <string>

#include "platform/db/field.h"
#include "platform/stream.h"

namespace koralind::platform::db {

// A value of any length kept apart from the record and reached through the dataset's BLOB
// stream (CreateBlobStream). AsString gives and takes the raw bytes. Modified tells that the
// value was written in this record (the dataset finishes it when the record is posted or
// cancelled); the value of a modified field is null when it is empty.
class TBlobField : public TField {
public:
    explicit TBlobField(TComponent* owner);

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    bool IsBlob() const override { return true; }
    // ftBlob to ftTypedBinary, ftOraBlob or ftOraClob.
    TFieldType BlobType() const { return DataType(); }
    void SetBlobType(TFieldType type);
    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }
    std::size_t BlobSize() const;

    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

    bool IsNull() const override;
    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    Variant AsVariant() const override;
    void Clear() override;
    void FreeBuffers() override;

protected:
    TBlobField(TComponent* owner, TFieldType type);
    void CheckTypeSize(std::size_t size) const override;
    // "(BLOB)" for a value, "(blob)" for none, with the kind's name ("(MEMO)", "(GRAPHIC)").
    void GetText(std::string& text, bool displayText) const override;
    void SetVarValue(const Variant& value) override;
    virtual const char* KindName() const { return "BLOB"; }

private:
    std::unique_ptr<TStream> OpenStream(TBlobStreamMode mode) const;

    bool modified_ = false;
};

// Text kept as a BLOB; Text gives the text itself.
class TMemoField : public TBlobField {
public:
    explicit TMemoField(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

protected:
    void GetText(std::string& text, bool displayText) const override;
    const char* KindName() const override { return "MEMO"; }
};

// A picture kept as a BLOB.
class TGraphicField : public TBlobField {
public:
    explicit TGraphicField(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

protected:
    const char* KindName() const override { return "GRAPHIC"; }
};

}  // namespace koralind::platform::db

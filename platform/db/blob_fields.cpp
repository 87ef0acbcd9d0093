/*
 * Gives access to blob values through streams that the dataset creates, rather than through the
 * field's record buffer. Reading, writing, clearing and measuring all go through OpenStream, so
 * they need a field attached to a dataset. The modified_ flag decides whether IsNull looks at the
 * stream or at the base field, and FreeBuffers resets it. The memo and graphic fields choose a
 * blob type, and the memo also returns its content as text.
 */
#include "platform/db/blob_fields.h"

#include <cctype>

#include "platform/class_info_builder.h"
#include "platform/db/database_error.h"
#include "platform/db/dataset.h"
#include "platform/file_stream.h"
#include "platform/variant_array.h"
#include "platform/variant_convert.h"

namespace koralind::platform::db {

TBlobField::TBlobField(TComponent* owner) : TBlobField(owner, ftBlob) {}

TBlobField::TBlobField(TComponent* owner, TFieldType type) : TField(owner) {
    SetDataType(type);
}

const TClassInfo& TBlobField::StaticClassInfo() {
    static const TClassInfo info =
        TClassInfoBuilder<TBlobField>("TBlobField", &TField::StaticClassInfo())
            .Enum<TFieldType>("BlobType", "TBlobType", &TBlobField::BlobType,
                              &TBlobField::SetBlobType)
            .Integer(
                "Size", [](const TBlobField& f) { return static_cast<std::int32_t>(f.Size()); },
                [](TBlobField& f, std::int32_t size) {
                    // A negative size would wrap to a huge value in the cast below.
                    if (size < 0) DatabaseError(SInvalidFieldSize);
                    f.SetSize(static_cast<std::size_t>(size));
                })
            .Build();
    return info;
}

void TBlobField::SetBlobType(TFieldType type) {
    // The type is checked first, then that the field is inactive, so a refused call leaves the
    // type as it was.
    if (!IsBlobType(type))
        DatabaseErrorFmt(SFieldTypeMismatch, {DisplayName(), "Blob", FieldTypeName(type)});
    CheckInactive();
    SetDataType(type);
}

std::unique_ptr<TStream> TBlobField::OpenStream(TBlobStreamMode mode) const {
    if (DataSet() == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    // Reading methods are const but CreateBlobStream takes a non-const field, hence the cast. The
    // caller owns the stream.
    return DataSet()->CreateBlobStream(const_cast<TBlobField&>(*this), mode);
}

std::size_t TBlobField::BlobSize() const {
    return OpenStream(bmRead)->Size();
}

void TBlobField::LoadFromStream(TStream& stream) {
    // The temporary stream lives until the end of the statement, so it is closed only after the
    // copy.
    OpenStream(bmWrite)->CopyFrom(stream, 0);
}

void TBlobField::SaveToStream(TStream& stream) const {
    const std::unique_ptr<TStream> blob = OpenStream(bmRead);
    stream.CopyFrom(*blob, 0);
}

void TBlobField::LoadFromFile(const std::string& fileName) {
    // The file is opened before the blob, so if opening it raises, the blob has not yet been
    // opened for writing.
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TBlobField::SaveToFile(const std::string& fileName) const {
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

bool TBlobField::IsNull() const {
    // While modified_ is set, the content decides: a length of zero counts as null. Otherwise the
    // base field's answer holds.
    if (modified_) return OpenStream(bmRead)->Size() == 0;
    return TField::IsNull();
}

std::string TBlobField::AsString() const {
    const std::unique_ptr<TStream> blob = OpenStream(bmRead);
    std::string bytes(blob->Size(), '\0');
    // Read may deliver fewer bytes than asked for, so the string is cut to the count it returns.
    bytes.resize(blob->Read(bytes.data(), bytes.size()));
    return bytes;
}

void TBlobField::SetAsString(const std::string& value) {
    OpenStream(bmWrite)->WriteBuffer(value.data(), value.size());
}

Variant TBlobField::AsVariant() const {
    return IsNull() ? Variant::Null() : Variant(AsString());
}

void TBlobField::Clear() {
    // Opens the blob for writing and closes it at once, with no bytes written.
    OpenStream(bmWrite);
}

void TBlobField::FreeBuffers() {
    // Without modified_ there is nothing to close. The flag is reset even when the field has no
    // dataset.
    if (!modified_) return;
    if (DataSet() != nullptr) DataSet()->CloseBlob(*this);
    modified_ = false;
}

// Accepts any size, including 0, which TBytesField refuses.
void TBlobField::CheckTypeSize(std::size_t) const {}

// Shows the kind in place of the content. A KindName of "Memo" gives "(Memo)", or "(memo)" when
// the field is null. The cast to unsigned char is needed because tolower is undefined for other
// negative values.
void TBlobField::GetText(std::string& text, bool) const {
    text = std::string("(") + KindName() + ")";
    if (IsNull()) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
}

void TBlobField::SetVarValue(const Variant& value) {
    if (!VarIsArray(value)) {
        SetAsString(VarToStr(value));
        return;
    }
    // Collects the whole array first, so the blob is opened and written once.
    std::string bytes;
    for (std::int32_t i = VarArrayLowBound(value, 1); i <= VarArrayHighBound(value, 1); ++i) {
        bytes += static_cast<char>(VarToByte(VarArrayGet(value, {i})));
    }
    SetAsString(bytes);
}

TMemoField::TMemoField(TComponent* owner) : TBlobField(owner, ftMemo) {}

const TClassInfo& TMemoField::StaticClassInfo() {
    static const TClassInfo info("TMemoField", &TBlobField::StaticClassInfo(), {});
    return info;
}

void TMemoField::GetText(std::string& text, bool displayText) const {
    // Display shows only the kind label; any other use, such as editing, gets the full text.
    if (displayText) {
        TBlobField::GetText(text, true);
    } else {
        text = AsString();
    }
}

TGraphicField::TGraphicField(TComponent* owner) : TBlobField(owner, ftGraphic) {}

const TClassInfo& TGraphicField::StaticClassInfo() {
    static const TClassInfo info("TGraphicField", &TBlobField::StaticClassInfo(), {});
    return info;
}

}  // namespace koralind::platform::db

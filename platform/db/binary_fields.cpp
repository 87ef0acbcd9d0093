/*
 * Stores byte strings in a field's record buffer, which GetData and SetData exchange with the base
 * field. An ftVarBytes value has its length in front, low byte first; otherwise the buffer is
 * nothing but the bytes. GetValue and SetAsString are where this layout is read and written, and
 * the string and Variant accessors go through them.
 */
#include "platform/db/binary_fields.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/class_info_builder.h"
#include "platform/db/database_error.h"
#include "platform/db/field_bytes.h"
#include "platform/db/string_field.h"
#include "platform/variant_array.h"
#include "platform/variant_convert.h"

namespace koralind::platform::db {
namespace {

constexpr std::size_t kLengthBytes = 2;

// The bytes of a Variant array of numbers, or of a text.
std::string BytesOf(const Variant& value) {
    if (!VarIsArray(value)) return VarToStr(value);
    // The array may start at any index; its elements are taken in order, both bounds included.
    const std::int32_t low = VarArrayLowBound(value, 1);
    const std::int32_t high = VarArrayHighBound(value, 1);
    std::string bytes;
    for (std::int32_t i = low; i <= high; ++i) {
        bytes += static_cast<char>(VarToByte(VarArrayGet(value, {i})));
    }
    return bytes;
}

}  // namespace

TBytesField::TBytesField(TComponent* owner) : TBytesField(owner, ftBytes) {}

TBytesField::TBytesField(TComponent* owner, TFieldType type) : TField(owner) {
    SetDataType(type);
    SetSize(16);
}

const TClassInfo& TBytesField::StaticClassInfo() {
    static const TClassInfo info =
        TClassInfoBuilder<TBytesField>("TBytesField", &TField::StaticClassInfo())
            .Integer(
                "Size", [](const TBytesField& f) { return static_cast<std::int32_t>(f.Size()); },
                [](TBytesField& f, std::int32_t size) {
                    // Tested before the cast, which would turn -1 into a huge unsigned size.
                    if (size < 0) DatabaseError(SInvalidFieldSize);
                    f.SetSize(static_cast<std::size_t>(size));
                })
            .Build();
    return info;
}

std::size_t TBytesField::DataSize() const {
    return DataType() == ftVarBytes ? Size() + kLengthBytes : Size();
}

bool TBytesField::GetValue(std::string& bytes) const {
    TFieldBytes buffer(DataSize());
    if (!GetData(buffer.Data())) return false;
    if (DataType() == ftVarBytes) {
        // A stored length greater than Size is cut, so the copy stays inside the buffer.
        const std::size_t length = std::min<std::size_t>(buffer[0] | (buffer[1] << 8), Size());
        bytes.assign(buffer.Chars() + kLengthBytes, length);
    } else {
        // The full Size bytes come back, including any padding, so a shorter value does not return
        // at its original length.
        bytes.assign(buffer.Chars(), buffer.Size());
    }
    return true;
}

std::string TBytesField::AsString() const {
    std::string bytes;
    // For a null field GetValue leaves bytes alone, so the result is empty; AsVariant tells null
    // apart.
    GetValue(bytes);
    return bytes;
}

void TBytesField::SetAsString(const std::string& value) {
    TFieldBytes buffer(DataSize());
    const std::size_t length = std::min(value.size(), Size());
    std::size_t start = 0;
    if (DataType() == ftVarBytes) {
        // A length of 300 is stored as 0x2C, then 0x01, the order GetValue reads.
        buffer[0] = static_cast<std::uint8_t>(length & 0xFF);
        buffer[1] = static_cast<std::uint8_t>(length >> 8);
        start = kLengthBytes;
    }
    std::memcpy(buffer.Data() + start, value.data(), length);
    SetData(buffer.Data());
}

Variant TBytesField::AsVariant() const {
    std::string bytes;
    if (!GetValue(bytes)) return Variant::Null();
    // The upper bound is inclusive, hence the minus 1.
    Variant array = VarArrayCreate({0, static_cast<std::int32_t>(bytes.size()) - 1}, varByte);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The cast keeps bytes above 127 positive where char is signed.
        VarArrayPut(array, Variant::FromByte(static_cast<std::uint8_t>(bytes[i])),
                    {static_cast<std::int32_t>(i)});
    }
    return array;
}

void TBytesField::CheckTypeSize(std::size_t size) const {
    if (size == 0 || size > kMaxStringSize) DatabaseError(SInvalidFieldSize);
}

// Uses SetAsString, so arrays and texts are cut to Size alike.
void TBytesField::SetVarValue(const Variant& value) {
    SetAsString(BytesOf(value));
}

TVarBytesField::TVarBytesField(TComponent* owner) : TBytesField(owner, ftVarBytes) {}

const TClassInfo& TVarBytesField::StaticClassInfo() {
    // Adds no properties of its own and names TBytesField's info as its parent.
    static const TClassInfo info("TVarBytesField", &TBytesField::StaticClassInfo(), {});
    return info;
}

}  // namespace koralind::platform::db

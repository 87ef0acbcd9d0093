/*
 * Turns stored field values into key bytes that sort in value order under plain unsigned
 * comparison. ValueToKey checks both buffers, sends the value to the encoder for its field type
 * and afterwards complements some descending parts. The encoders keep no state; the numeric ones
 * write big-endian, so that the first differing byte decides a comparison.
 */
#include "engine/format/key_encoding.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "engine/base/byte_order.h"
#include "engine/lang/language_support.h"

namespace koralind::engine {
namespace {

constexpr std::uint32_t kSign32 = 0x8000'0000u;
constexpr std::uint64_t kSign64 = 0x8000'0000'0000'0000u;
constexpr std::uint16_t kSign16 = 0x8000u;

// The characters up to the terminator (never the stored size's last byte, which is the
// terminator's place), zero-filled, upper-cased for a case-insensitive key.
void StringToKey(std::span<const std::uint8_t> value, std::span<std::uint8_t> dest,
                 std::uint16_t sortId, std::uint16_t languageId, bool caseInsensitive) {
    std::fill(dest.begin(), dest.end(), 0);
    // An empty target has to leave here: size() - 1 below would wrap to a huge length.
    if (dest.empty()) return;
    const auto* chars = reinterpret_cast<const char*>(value.data());
    const std::string_view text(chars, strnlen(chars, dest.size() - 1));
    if (caseInsensitive)
        UpperCaseByLanguage(languageId, sortId, text, reinterpret_cast<char*>(dest.data()));
    else
        std::copy(text.begin(), text.end(), dest.begin());
}

}  // namespace

void IntegerToKey(std::int32_t value, std::span<std::uint8_t> dest) {
    // Flipping the sign bit puts negatives below positives: -1 becomes 7F FF FF FF, 0 becomes 80
    // 00 00 00 and 1 becomes 80 00 00 01.
    PutBigEndian(dest, 0, static_cast<std::uint32_t>(value) ^ kSign32);
}

void Int64ToKey(std::int64_t value, std::span<std::uint8_t> dest) {
    PutBigEndian(dest, 0, static_cast<std::uint64_t>(value) ^ kSign64);
}

void SmallIntToKey(std::int16_t value, std::span<std::uint8_t> dest) {
    PutBigEndian(dest, 0, static_cast<std::uint16_t>(static_cast<std::uint16_t>(value) ^ kSign16));
}

void WordToKey(std::uint16_t value, std::span<std::uint8_t> dest) {
    PutBigEndian(dest, 0, value);
}

void FloatToKey(double value, std::span<std::uint8_t> dest) {
    if (value == 0.0) value = 0.0;  // -0.0 compares equal to 0.0 and must key the same
    const auto bits = std::bit_cast<std::uint64_t>(value);
    // Negatives need all bits complemented because their magnitude bits grow as the value falls.
    // In rising order, -2.0 (C000...) becomes 3FFF..., -1.0 (BFF0...) becomes 400F... and 1.0
    // (3FF0...) becomes BFF0...
    PutBigEndian(dest, 0, (bits & kSign64) != 0 ? ~bits : bits | kSign64);
}

void InvertKeyBytes(std::span<std::uint8_t> bytes) {
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(~byte);
}

void ValueToKey(const TFieldDescriptor& field, std::span<const std::uint8_t> value,
                std::span<std::uint8_t> keyPart, std::uint16_t sortId, std::uint16_t languageId,
                bool descending, bool caseInsensitive) {
    const std::size_t size = field.StoredSize;
    CheckByteRange(value.size(), 0, size);
    CheckByteRange(keyPart.size(), 0, 1 + size);
    const std::span<std::uint8_t> dest = keyPart.subspan(1, size);
    switch (field.FieldType) {
        case fldString:
            StringToKey(value, dest, sortId, languageId, caseInsensitive);
            break;
        case fldDate:
        case fldInteger:
        case fldTime:
            IntegerToKey(GetI32(value, 0), dest);
            break;
        case fldBoolean:
        case fldWord:
            WordToKey(GetU16(value, 0), dest);
            break;
        case fldSmallInt:
            SmallIntToKey(GetI16(value, 0), dest);
            break;
        case fldFloat:
        case fldTimestamp:
            FloatToKey(GetF64(value, 0), dest);
            break;
        case fldBCD:
            Int64ToKey(GetI64(value, 0), dest);
            break;
        default:
            std::copy_n(value.begin(), size, dest.begin());
            break;
    }
    if (descending && languageId == 0) {
        // With a stored size of 11, the flag and ten string bytes are complemented and the
        // eleventh stays 0. The flag turns from 0 to FF or from 1 to FE, which moves nulls behind
        // values.
        const std::size_t inverted = field.FieldType == fldString && size > 0 ? size - 1 : size;
        InvertKeyBytes(keyPart.first(1 + inverted));
    }
}

}  // namespace koralind::engine

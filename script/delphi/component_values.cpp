/*
 * Encodes script values as a type byte followed by a payload, low-order byte first, and decodes
 * them again. The writer picks the narrowest form that holds a value, so the reader decides from
 * the type byte how many bytes to take. Both work straight on the stream's current position and
 * keep no state of their own, so reads must follow the order of the writes. A value survives the
 * round trip, but its Variant subtype may not: a smallint 5 comes back as a byte, and a byte 200
 * as a smallint.
 */
#include "script/delphi/component_values.h"

#include <bit>

#include "platform/variant_convert.h"
#include "script/delphi/extended_float.h"
#include "script/unicode_text.h"

namespace koralind::script::delphi {

using platform::Variant;

// Shifting fixes the byte order whatever the host's: 0x1234 with size 2 is written as 34 12. The
// size must not exceed 8, the length of the local buffer.
void ComponentWriter::Raw(std::uint64_t value, int size) {
    std::uint8_t bytes[8];
    for (int k = 0; k < size; ++k) bytes[k] = static_cast<std::uint8_t>(value >> (8 * k));
    stream_.WriteBuffer(bytes, static_cast<std::size_t>(size));
}

// The ranges are signed, so 200 no longer fits vaInt8 and goes out as vaInt16 with the bytes C8
// 00. Negative numbers keep their two's complement low bytes: -2 becomes the single byte FE.
void ComponentWriter::Integer(std::int32_t value) {
    if (value >= -128 && value <= 127) {
        Byte(vaInt8);
        Raw(static_cast<std::uint32_t>(value), 1);
    } else if (value >= -32768 && value <= 32767) {
        Byte(vaInt16);
        Raw(static_cast<std::uint32_t>(value), 2);
    } else {
        Byte(vaInt32);
        Raw(static_cast<std::uint32_t>(value), 4);
    }
}

// Lengths count bytes, not characters. A string of 255 bytes is the longest with a one-byte
// length; from 256 on the length takes four bytes.
void ComponentWriter::String(const std::string& value) {
    if (value.size() < 256) {
        Byte(vaString);
        Byte(static_cast<std::uint8_t>(value.size()));
    } else {
        Byte(vaLString);
        Raw(value.size(), 4);
    }
    if (!value.empty()) stream_.WriteBuffer(value.data(), value.size());
}

void ComponentWriter::Value(const Variant& value) {
    using namespace platform;
    switch (value.VarType()) {
        case varEmpty:
            Byte(vaNil);
            return;
        case varNull:
            Byte(vaNull);
            return;
        case varSmallint:
        case varInteger:
        case varByte:
            // The three subtypes share one encoding chosen by size alone, which is why the reader
            // can't restore the original subtype.
            Integer(VarToInteger(value));
            return;
        case varSingle:
            Byte(vaSingle);
            Raw(std::bit_cast<std::uint32_t>(value.SingleValue()), 4);
            return;
        case varDouble: {
            Byte(vaExtended);
            // A double is widened to the extended format, the only floating form besides vaSingle
            // that the reader's Value accepts.
            const ExtendedBytes bytes = DoubleToExtended(value.DoubleValue());
            stream_.WriteBuffer(bytes.data(), bytes.size());
            return;
        }
        case varCurrency:
            Byte(vaCurrency);
            Raw(static_cast<std::uint64_t>(value.CurrencyValue()), 8);
            return;
        case varDate:
            Byte(vaDate);
            Raw(std::bit_cast<std::uint64_t>(value.DateValue()), 8);
            return;
        case varOleStr: {
            Byte(vaWString);
            const std::u16string units = Utf8ToUtf16(value.StringValue());
            // The count is in UTF-16 units, so a character outside the basic plane counts as two.
            Raw(units.size(), 4);
            for (const char16_t unit : units) Raw(unit, 2);
            return;
        }
        case varBoolean:
            Boolean(value.BooleanValue());
            return;
        default:
            // Subtypes without a case above are stored as their text and come back as strings.
            String(VarToStr(value));
            return;
    }
}

std::uint8_t ComponentReader::Byte() {
    std::uint8_t value = 0;
    stream_.ReadBuffer(&value, 1);
    return value;
}

// The result is zero-extended; callers that need a sign cast it to the signed type of the same
// width.
std::uint64_t ComponentReader::Raw(int size) {
    std::uint8_t bytes[8] = {};
    stream_.ReadBuffer(bytes, static_cast<std::size_t>(size));
    std::uint64_t value = 0;
    // Each byte is widened to 64 bits before the shift, because shifting an int by 32 or more is
    // undefined.
    for (int k = 0; k < size; ++k) value |= std::uint64_t{bytes[k]} << (8 * k);
    return value;
}

std::string ComponentReader::Bytes(std::size_t count) {
    // The length is checked against the rest of the stream before the string is allocated, so a
    // corrupt length raises the read error and not a huge allocation.
    if (count > stream_.Size() - stream_.Position()) throw platform::EReadError();
    std::string text(count, '\0');
    if (count > 0) stream_.ReadBuffer(text.data(), count);
    return text;
}

// Takes a type byte the caller has already read, which lets Value and Integer share the decoding.
// The narrow casts bring back the sign: FE is read as 254 and becomes -2.
std::int32_t ComponentReader::IntegerOfType(std::uint8_t type) {
    switch (type) {
        case vaInt8:
            return static_cast<std::int8_t>(Raw(1));
        case vaInt16:
            return static_cast<std::int16_t>(Raw(2));
        case vaInt32:
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(Raw(4)));
        default:
            throw platform::EReadError();
    }
}

std::int32_t ComponentReader::Integer() {
    return IntegerOfType(Byte());
}

std::string ComponentReader::String() {
    const std::uint8_t type = Byte();
    if (type == vaString) return Bytes(Byte());
    if (type == vaLString) return Bytes(static_cast<std::uint32_t>(Raw(4)));
    throw platform::EReadError();
}

bool ComponentReader::Boolean() {
    // A boolean has no payload; the type byte itself is the value.
    const std::uint8_t type = Byte();
    if (type != vaTrue && type != vaFalse) throw platform::EReadError();
    return type == vaTrue;
}

Variant ComponentReader::Value() {
    const std::uint8_t type = Byte();
    switch (type) {
        case vaInt8: {
            // Small integers come back as bytes; a negative one keeps its value as a smallint.
            const std::int32_t value = IntegerOfType(type);
            return value >= 0 ? Variant::FromByte(static_cast<std::uint8_t>(value))
                              : Variant::FromSmallint(static_cast<std::int16_t>(value));
        }
        case vaInt16:
            return Variant::FromSmallint(static_cast<std::int16_t>(IntegerOfType(type)));
        case vaInt32:
            return Variant(IntegerOfType(type));
        case vaExtended: {
            ExtendedBytes bytes{};
            stream_.ReadBuffer(bytes.data(), bytes.size());
            return Variant(ExtendedToDouble(bytes));
        }
        case vaString:
            return Variant(Bytes(Byte()));
        case vaLString:
            return Variant(Bytes(static_cast<std::uint32_t>(Raw(4))));
        case vaFalse:
        case vaTrue:
            return Variant(type == vaTrue);
        case vaNil:
            return Variant();
        case vaNull:
            return Variant::Null();
        case vaSingle:
            return Variant(std::bit_cast<float>(static_cast<std::uint32_t>(Raw(4))));
        case vaCurrency:
            return Variant::FromCurrency(static_cast<std::int64_t>(Raw(8)));
        case vaDate:
            return Variant::FromDate(std::bit_cast<double>(Raw(8)));
        case vaWString: {
            const auto count = static_cast<std::uint32_t>(Raw(4));
            // Dividing the remaining bytes avoids the 32-bit overflow that doubling the count
            // could cause. With 7 bytes left, a count of 3 passes and 4 raises the error.
            if (count > (stream_.Size() - stream_.Position()) / 2) throw platform::EReadError();
            std::u16string units(count, u'\0');
            for (char16_t& unit : units) unit = static_cast<char16_t>(Raw(2));
            return Variant::FromOleStr(Utf16ToUtf8(units));
        }
        default:
            throw platform::EReadError();
    }
}

}  // namespace koralind::script::delphi

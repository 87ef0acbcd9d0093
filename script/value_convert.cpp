/*
 * Converts script Variants into the values native calls take, and native results back into
 * Variants. The ToParam functions serve parameters and the ToNative ones other native targets, and
 * the two differ mainly in how they treat text. Most conversions first see through a by-reference
 * Variant with GetRefVariant, then read common kinds directly and leave the rest to the platform
 * conversions. Integers are narrowed by keeping the low bits, whereas a double too large for 64
 * bits raises an overflow error.
 */
#include "script/value_convert.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/utf8.h"
#include "platform/variant_array.h"
#include "platform/variant_convert.h"
#include "script/object_bridge.h"
#include "script/script_error.h"
#include "script/unicode_text.h"

namespace koralind::script {

using platform::Variant;

namespace {

// True for varOleStr alone; a varString value takes the numeric path in the callers.
bool IsOleString(const Variant& value) {
    return platform::GetRefVariant(value).VarType() == platform::varOleStr;
}

std::uint8_t FirstByte(const Variant& value) {
    const std::string& text = platform::GetRefVariant(value).StringValue();
    return text.empty() ? 0 : static_cast<std::uint8_t>(text[0]);
}

// Accepts a decimal integer with spaces around it. from_chars takes a leading "-" but not "+", so
// the plus sign is removed first. Trailing characters or a value beyond 64 bits give nullopt,
// which lets the caller try another reading.
std::optional<std::int64_t> ParseInt64(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::int64_t RoundToInt64(double value) {
    // Under the default rounding mode, halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
    // 4.
    double rounded = std::nearbyint(value);
    // 2^63 is exactly representable; anything at or above it (or NaN) does not fit.
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) {
        platform::RaiseVariantError(platform::VariantErrorKind::Overflow);
    }
    return static_cast<std::int64_t>(rounded);
}

// Builds one item of an open argument list. Empty and null both become the blank item, the small
// integer kinds share one integer form, and a date is passed as a plain double. Kinds without a
// case raise a type mismatch.
TVarRec ToVarRec(const Variant& element) {
    const Variant& value = platform::GetRefVariant(element);
    switch (value.VarType()) {
        case platform::varEmpty:
        case platform::varNull:
            return std::monostate();
        case platform::varSmallint:
        case platform::varInteger:
        case platform::varByte:
            return platform::VarToInteger(value);
        case platform::varBoolean:
            return value.BooleanValue();
        case platform::varSingle:
        case platform::varDouble:
        case platform::varDate:
            return platform::VarToDouble(value);
        case platform::varCurrency:
            return Currency{value.CurrencyValue()};
        case platform::varOleStr:
        case platform::varString:
            return value.StringValue();
        case platform::varDispatch:
            return VarToObject(value);
        default:
            RaiseParamTypeMismatch();
    }
}

}  // namespace

std::int32_t NormalisedInteger(const Variant& value) {
    const Variant& target = platform::GetRefVariant(value);
    // The kinds scripts pass most, read in place; the others through the Variant conversion.
    switch (target.VarType()) {
        case platform::varInteger:
            return target.IntegerValue();
        case platform::varBoolean:
            return target.BooleanValue() ? 1 : 0;
        default:
            return platform::VarToInteger(target);
    }
}

// Text is judged by its first byte, not by its meaning: "" is false, while "0" is true because its
// byte is 48. BooleanToNative has no such rule and converts text to a number.
bool BooleanToParam(const Variant& value) {
    if (IsOleString(value)) return FirstByte(value) != 0;
    return NormalisedInteger(value) != 0;
}

std::int8_t SignedByteToParam(const Variant& value) {
    return static_cast<std::int8_t>(platform::VarToInteger(value));
}

// Text gives its first byte, so "A" is 65. Numbers keep their low eight bits, so 300 becomes 44.
std::uint8_t UnsignedByteToParam(const Variant& value) {
    if (IsOleString(value)) return FirstByte(value);
    return static_cast<std::uint8_t>(NormalisedInteger(value));
}

// Keeps the low 16 bits: 40000 becomes -25536.
std::int16_t Signed16ToParam(const Variant& value) {
    return static_cast<std::int16_t>(NormalisedInteger(value));
}

std::uint16_t Unsigned16ToParam(const Variant& value) {
    return static_cast<std::uint16_t>(NormalisedInteger(value));
}

std::uint32_t Unsigned32ToParam(const Variant& value) {
    if (IsOleString(value)) {
        const std::string& text = platform::GetRefVariant(value).StringValue();
        std::optional<std::int64_t> parsed = ParseInt64(text);
        // Text is parsed in 64 bits because "4294967295" does not fit a signed 32-bit integer.
        // Text that is no plain integer goes through a double and is rounded, so "1.6" gives 2.
        std::int64_t wide = parsed ? *parsed : RoundToInt64(platform::VarToDouble(value));
        return static_cast<std::uint32_t>(wide);
    }
    return static_cast<std::uint32_t>(NormalisedInteger(value));
}

bool BooleanToNative(const Variant& value) {
    return NormalisedInteger(value) != 0;
}

// An empty text leaves the target as it was, which is why the caller passes its current value.
std::uint8_t UnsignedByteToNative(const Variant& value, std::uint8_t current) {
    if (IsOleString(value)) {
        const std::string& text = platform::GetRefVariant(value).StringValue();
        return text.empty() ? current : static_cast<std::uint8_t>(text[0]);
    }
    return static_cast<std::uint8_t>(NormalisedInteger(value));
}

// Text stands for its first character, not for a number: "7" gives 55. Empty text gives 0.
std::uint16_t Unsigned16ToNative(const Variant& value) {
    if (IsOleString(value)) {
        const std::string& text = platform::GetRefVariant(value).StringValue();
        if (text.empty()) return 0;
        std::uint32_t code = FirstCodePoint(text);
        // A character beyond the 16-bit plane starts with its high surrogate in UTF-16.
        if (code > 0xFFFF) return static_cast<std::uint16_t>(0xD800 + ((code - 0x10000) >> 10));
        return static_cast<std::uint16_t>(code);
    }
    return static_cast<std::uint16_t>(NormalisedInteger(value));
}

float SingleToParam(const Variant& value) {
    return platform::VarToSingle(value);
}

double DoubleToParam(const Variant& value) {
    const Variant& target = platform::GetRefVariant(value);
    switch (target.VarType()) {
        case platform::varDouble:
            return target.DoubleValue();
        case platform::varInteger:
            return target.IntegerValue();
        default:
            return platform::VarToDouble(target);
    }
}

// The value passes through a double, so integers beyond 2^53 may lose their low digits.
std::int64_t CompToParam(const Variant& value) {
    return RoundToInt64(platform::VarToDouble(value));
}

std::int64_t CurrencyToParam(const Variant& value) {
    return platform::VarToCurrency(value);
}

std::string StringToParam(const Variant& value) {
    return platform::VarToStr(value);
}

std::string ShortStringToParam(const Variant& value) {
    // A short string keeps its length in one byte, hence the limit of 255.
    return platform::Utf8Prefix(platform::VarToStr(value), 255);
}

// An integer 0 stands for a null pointer and gives nullopt. Other integers are passed as their
// text, 5 as "5", and an empty string stays an empty string, distinct from null.
std::optional<std::string> PCharToParam(const Variant& value) {
    const Variant& target = platform::GetRefVariant(value);
    switch (target.VarType()) {
        case platform::varSmallint:
        case platform::varInteger:
        case platform::varByte:
            if (platform::VarToInteger(target) == 0) return std::nullopt;
            break;
        default:
            break;
    }
    return platform::VarToStr(target);
}

Variant CompFromNative(std::int64_t value) {
    // Stored as a double, so 2^53 + 1 comes back as 2^53.
    return Variant(static_cast<double>(value));
}

Variant CurrencyFromNative(std::int64_t scaled) {
    return Variant::FromCurrency(scaled);
}

Variant StringFromNative(std::string_view text) {
    return Variant::FromOleStr(std::string(text));
}

Variant PCharFromNative(const char* text) {
    // A null pointer becomes an empty string, because a string_view must not be built from null.
    return StringFromNative(text != nullptr ? std::string_view(text) : std::string_view());
}

Variant BooleanFromNative(bool value) {
    return Variant(value);
}

// Copies the value behind a reference, so the result does not point into native storage, and turns
// varString into varOleStr so that scripts get the same string kind as from StringFromNative.
Variant VariantFromNative(const Variant& value) {
    Variant copy = platform::VarCopyIndirect(value);
    if (copy.VarType() == platform::varString) return Variant::FromOleStr(copy.StringValue());
    return copy;
}

// Accepts arrays of exactly one dimension and raises a type mismatch for anything else. The
// elements are returned as a vector of the caller's own.
std::vector<Variant> VarArrayElements(const Variant& value) {
    const Variant& target = platform::GetRefVariant(value);
    if (!platform::VarIsArray(target) || platform::VarArrayDimCount(target) != 1) {
        RaiseParamTypeMismatch();
    }
    return target.ArrayValue().Elements();
}

ArrayOfConst VarToArrayOfConst(const Variant& value) {
    ArrayOfConst result;
    for (const Variant& element : VarArrayElements(value)) {
        result.Items.push_back(ToVarRec(element));
    }
    return result;
}

// Gives the first byte of the UTF-8 text, which for a character beyond ASCII is only its lead
// byte. Empty text gives NUL.
char VarToChar(const Variant& value) {
    std::string text = platform::VarToStr(value);
    return text.empty() ? '\0' : text[0];
}

// Reads the set's bytes as a bit mask: a one-byte set holding elements 0 and 2 is 5. Any size
// other than 1 or 2 reads four bytes, so the storage must have that many. memcpy is used because
// the pointer is untyped and may be unaligned.
std::int32_t VarFromSet(const void* set, int size) {
    std::uint32_t bits = 0;
    switch (size) {
        case 1: {
            std::uint8_t byte = 0;
            std::memcpy(&byte, set, 1);
            bits = byte;
            break;
        }
        case 2: {
            std::uint16_t word = 0;
            std::memcpy(&word, set, 2);
            bits = word;
            break;
        }
        default:
            std::memcpy(&bits, set, 4);
            break;
    }
    return static_cast<std::int32_t>(bits);
}

// The reverse of VarFromSet, with the same rule for sizes. Bits beyond the set's size are dropped:
// 0x105 stored in one byte leaves 0x05. Narrowing before the copy keeps the low bits on either
// byte order.
void VarToSet(void* set, int size, const Variant& value) {
    auto bits = static_cast<std::uint32_t>(platform::VarToInteger(value));
    switch (size) {
        case 1: {
            auto byte = static_cast<std::uint8_t>(bits);
            std::memcpy(set, &byte, 1);
            break;
        }
        case 2: {
            auto word = static_cast<std::uint16_t>(bits);
            std::memcpy(set, &word, 2);
            break;
        }
        default:
            std::memcpy(set, &bits, 4);
            break;
    }
}

}  // namespace koralind::script

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/variant.h"
#include "script/native_types.h"

namespace koralind::script {

// The conversion table's rows for values (objects are the object bridge's, in
// script/object_bridge.h). Every routine looks through by-reference Variants first. Failed
// Variant conversions raise the platform's Variant errors.

// A copy in which Boolean True is 1 (not -1), converted to a 32-bit integer.
std::int32_t NormalisedInteger(const platform::Variant& value);

// ToParam of the ordinal rows. "First character": the automation string's first byte (0 when
// empty); only an automation string (varOleStr) is read so, the native string (varString)
// converts as a number.
bool BooleanToParam(const platform::Variant& value);
std::int8_t SignedByteToParam(const platform::Variant& value);
std::uint8_t UnsignedByteToParam(const platform::Variant& value);
std::int16_t Signed16ToParam(const platform::Variant& value);
std::uint16_t Unsigned16ToParam(const platform::Variant& value);
// Inline with the kind scripts pass most read in place: a registered routine's call converts its
// integers without a call.
inline std::int32_t Signed32ToParam(const platform::Variant& value) {
    if (value.VarType() == platform::varInteger) return value.IntegerValue();
    return NormalisedInteger(value);
}
// An automation string is read as a 64-bit integer and its low 32 bits kept.
std::uint32_t Unsigned32ToParam(const platform::Variant& value);

// ToNative of the ordinal rows where it differs from ToParam.
bool BooleanToNative(const platform::Variant& value);
// An automation string gives its first byte; an empty one leaves current unchanged.
std::uint8_t UnsignedByteToNative(const platform::Variant& value, std::uint8_t current);
// An automation string gives its first UTF-16 unit (0 when empty).
std::uint16_t Unsigned16ToNative(const platform::Variant& value);

// Floats; Comp rounds half to even to a 64-bit integer.
float SingleToParam(const platform::Variant& value);
double DoubleToParam(const platform::Variant& value);
std::int64_t CompToParam(const platform::Variant& value);
std::int64_t CurrencyToParam(const platform::Variant& value);

std::string StringToParam(const platform::Variant& value);
// Cut to 255 bytes at a character boundary.
std::string ShortStringToParam(const platform::Variant& value);
// An integer 0 gives none (nil); anything else its text.
std::optional<std::string> PCharToParam(const platform::Variant& value);

// FromNative: integers become Integer Variants (an unsigned 32-bit value of 2^31 and above reads
// as negative), floats Double, Comp its integer as a Double, texts automation strings; a Variant
// is copied with the native string turned into the automation string.
// Inline, so that the result is built in the caller's Variant rather than copied out of a
// temporary one (whose half-written value a wider copy would have to wait for).
inline platform::Variant IntegerFromNative(std::int32_t value) {
    return platform::Variant(value);
}
inline platform::Variant Unsigned32FromNative(std::uint32_t value) {
    return platform::Variant(static_cast<std::int32_t>(value));
}
inline platform::Variant FloatFromNative(double value) {
    return platform::Variant(value);
}
platform::Variant CompFromNative(std::int64_t value);
platform::Variant CurrencyFromNative(std::int64_t scaled);
platform::Variant StringFromNative(std::string_view text);
platform::Variant PCharFromNative(const char* text);
platform::Variant BooleanFromNative(bool value);
platform::Variant VariantFromNative(const platform::Variant& value);
// The same for a temporary: a value that needs no conversion is moved, not copied.
inline platform::Variant VariantFromNative(platform::Variant&& value) {
    const platform::TVarType type = value.VarType();
    if (type == platform::varString || type == (platform::varByRef | platform::varVariant)) {
        return VariantFromNative(static_cast<const platform::Variant&>(value));
    }
    return std::move(value);
}

// The value as an array of const: an array's elements (one dimension), each converted as
// TVarRec says; a value that is no array raises "Parameter type mismatch".
ArrayOfConst VarToArrayOfConst(const platform::Variant& value);
// Every element of a one-dimensional array, in index order; "Parameter type mismatch" for a
// value that is no such array.
std::vector<platform::Variant> VarArrayElements(const platform::Variant& value);

// The first character of the text (as a byte); 0 for an empty text.
char VarToChar(const platform::Variant& value);

// The set's bits as an unsigned integer of size 1, 2 or 4 bytes (4 for any other size).
std::int32_t VarFromSet(const void* set, int size);
// Stores the value's integer into the set's 1, 2 or 4 bytes.
void VarToSet(void* set, int size, const platform::Variant& value);

}  // namespace koralind::script

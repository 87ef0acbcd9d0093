#pragma once

#include <cstdint>
#include <string>

#include "platform/date_time.h"
#include "platform/format_settings.h"
#include "platform/variant.h"

namespace koralind::platform {

// Conversions between Variant types, following OLE Automation's rules. Every routine looks
// through a by-reference Variant and reads an object through its default value.
//
// - Empty converts to every simple type as its zero: 0, "", False, the date 0 (1899-12-30).
// - Null converts only to Null and Empty; anything else raises "Could not convert variant of
//   type (Null) into type (...)". VarToStr alone gives "" for Null.
// - Numbers become integers rounded half to even, currency rounded half to even at the fourth
//   decimal; a value outside the target's range raises "Overflow while converting variant of
//   type (...) into type (...)". Boolean True is -1 (255 as a Byte); any non-zero number is
//   True.
// - Dates are days since 1899-12-30; a number outside 0001-01-01 .. 9999-12-31 is an overflow.
// - Text to a number: blanks around it, an optional sign, digits with the decimal separator of
//   fs, an optional exponent; thousand separators of fs may group the integer part by three
//   digits ("1,234.5", never "2,5"); "&H" and "&O" introduce hexadecimal and octal values of up to
//   32 bits (two's complement:
//   "&HFFFFFFFF" is -1). Text to Boolean: "True" or "False" in any case, or a number. Text to a
//   date: a date, a time or both in the formats of fs.
// - Numbers to text: integers in decimal, Double with 15 and Single with 7 significant digits,
//   currency with up to four decimals, all with the decimal separator of fs; Boolean gives
//   "True" or "False"; a date gives its date only when the time is 00:00:00, its time only when
//   the date part is 0, else both (short date and long time formats of fs).
// - Error values convert only to Error; arrays only to their own type; objects (Dispatch and
//   Unknown hold the same kind of reference) to each other; Empty to an empty object reference.
Variant VarAsType(const Variant& value, TVarType type,
                  const FormatSettings& fs = CurrentFormatSettings());

std::int16_t VarToSmallint(const Variant& value,
                           const FormatSettings& fs = CurrentFormatSettings());
std::int32_t VarToInteger(const Variant& value, const FormatSettings& fs = CurrentFormatSettings());
std::uint8_t VarToByte(const Variant& value, const FormatSettings& fs = CurrentFormatSettings());
float VarToSingle(const Variant& value, const FormatSettings& fs = CurrentFormatSettings());
double VarToDouble(const Variant& value, const FormatSettings& fs = CurrentFormatSettings());
// The amount × 10,000.
std::int64_t VarToCurrency(const Variant& value,
                           const FormatSettings& fs = CurrentFormatSettings());
TDateTime VarToDateTime(const Variant& value, const FormatSettings& fs = CurrentFormatSettings());
bool VarToBoolean(const Variant& value, const FormatSettings& fs = CurrentFormatSettings());
// The text form; "" for Null and Empty.
std::string VarToStr(const Variant& value, const FormatSettings& fs = CurrentFormatSettings());

// Text to a double by the rules above; false when the text is no number or out of range.
bool TryVarTextToDouble(std::string_view text, double& value, const FormatSettings& fs);
// "True" or "False" in any case.
bool TryVarTextToBoolean(std::string_view text, bool& value);

}  // namespace koralind::platform

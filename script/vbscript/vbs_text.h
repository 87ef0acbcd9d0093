#pragma once

#include <string>
#include <string_view>

#include "platform/variant.h"

namespace koralind::script::vbscript {

// A simple value as VBScript writes it wherever a number becomes text (CStr, "&", the text
// arguments of the run-time library): a Double with up to 15 significant digits and a Single with
// up to 7, in exponent form when the exponent is below -4 or reaches the digit count, its sign
// always written and at least two digits long ("1E+20", "1.5E-05", "1.234568E+07"); the decimal
// separator of the format settings. Other values as the platform writes them ("Type mismatch"
// for an object or an array); Null gives "".
std::string VbsText(const platform::Variant& value);

// "#TRUE#" and "#FALSE#" in any case, the texts automation writes for Booleans, stand for them
// wherever a Boolean is wanted: true and the Boolean, else false.
bool TryHashBooleanText(std::string_view text, bool& value);

// A text IsDate takes for a date: one the platform reads as a date and time, and not a lone
// number ("4" is no date, "4/5" and "10:30" are).
bool IsDateText(std::string_view text);

}  // namespace koralind::script::vbscript

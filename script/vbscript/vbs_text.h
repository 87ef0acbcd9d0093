#pragma once

#include <string>

#include "platform/variant.h"

namespace koralind::script::vbscript {

// A simple value as VBScript writes it wherever a number becomes text (CStr, "&", the text
// arguments of the run-time library): a Double with up to 15 significant digits and a Single with
// up to 7, in exponent form when the exponent is below -4 or reaches the digit count, its sign
// always written and at least two digits long ("1E+20", "1.5E-05", "1.234568E+07"); the decimal
// separator of the format settings. Other values as the platform writes them ("Type mismatch"
// for an object or an array); Null gives "".
std::string VbsText(const platform::Variant& value);

}  // namespace koralind::script::vbscript

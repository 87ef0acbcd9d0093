#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/format_settings.h"

namespace koralind::platform {

// Currency values are 64-bit integers scaled by 10,000 (four decimals).
inline constexpr std::int64_t kCurrencyScale = 10'000;

std::string IntToStr(std::int64_t value);

// Integers: leading blanks, an optional sign, then decimal digits, or hexadecimal digits after
// "$" or "0x". A hexadecimal value may use the whole unsigned width ("$FFFFFFFF" is -1 as int32).
// Anything else, trailing blanks included, and values out of range are refused.
bool TryStrToInt(std::string_view text, std::int32_t& value);
bool TryStrToInt64(std::string_view text, std::int64_t& value);
// As the Try forms; raise EConvertError "'text' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);
std::int64_t StrToInt64(std::string_view text);

// General format: at most 15 significant digits, no trailing zeros, the decimal separator of fs;
// exponent form ("1E15", "1.5E-5") for magnitudes from 1E15 up and below 0.0001.
// Not-a-number and infinities are "NAN", "INF" and "-INF".
std::string FloatToStr(double value, const FormatSettings& fs = CurrentFormatSettings());

// Leading and trailing blanks, an optional sign, digits with at most one decimal separator of fs,
// an optional exponent ("E", "e", optional sign, digits). No thousand separators. A value too large
// for a double is refused; one too small becomes zero.
bool TryStrToFloat(std::string_view text, double& value,
                   const FormatSettings& fs = CurrentFormatSettings());
// Raises EConvertError "'text' is not a valid floating point value".
double StrToFloat(std::string_view text, const FormatSettings& fs = CurrentFormatSettings());

// A currency value with up to four decimals, no trailing zeros ("12.5", "-0.0001", "3").
std::string CurrToStr(std::int64_t scaled, const FormatSettings& fs = CurrentFormatSettings());
// The float syntax of TryStrToFloat, read exactly in decimal and rounded half to even at the
// fourth decimal. Values outside the currency range are refused.
bool TryStrToCurr(std::string_view text, std::int64_t& scaled,
                  const FormatSettings& fs = CurrentFormatSettings());
// Raises EConvertError "'text' is not a valid floating point value".
std::int64_t StrToCurr(std::string_view text, const FormatSettings& fs = CurrentFormatSettings());

// Range-checked conversions from float: false for not-a-number and values out of range.
// Currency rounds half to even at the fourth decimal; Round rounds half to even; Trunc drops the
// fraction.
bool TryFloatToCurr(double value, std::int64_t& scaled);
// Raises EConvertError "'value' is not a valid currency value".
std::int64_t FloatToCurr(double value);
double CurrToFloat(std::int64_t scaled);
bool TryRoundToInt64(double value, std::int64_t& result);
bool TryTruncToInt64(double value, std::int64_t& result);

// Picture formats. Sections "positive;negative;zero" (an empty or missing negative section uses
// the first with a minus sign; the zero section applies when the value rounds to zero). In a
// section: "0" a digit or a zero, "#" a digit or nothing, the first "." the decimal separator of
// fs, "," anywhere in the integer part switches thousand separators on, "E+" / "E-" / "e+" / "e-"
// followed by zeros the exponent form, text in single or double quotes literal, anything else
// literal. Floats are taken with 15 significant digits and rounded half away from zero; a value of
// 1E18 and above in fixed form, not-a-number and infinities come out in general format. An empty
// pattern is the general format.
std::string FormatFloat(std::string_view pattern, double value,
                        const FormatSettings& fs = CurrentFormatSettings());
// As FormatFloat, exact for the whole currency range.
std::string FormatCurr(std::string_view pattern, std::int64_t scaled,
                       const FormatSettings& fs = CurrentFormatSettings());

}  // namespace koralind::platform

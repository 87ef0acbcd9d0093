#pragma once

#include <cstdint>
#include <string>

#include "platform/format_settings.h"

namespace koralind::platform::db {

// Number texts the numeric fields show, after the platform's float formats.

// General format with at most precision significant digits (1 .. 18; 15 is FloatToStr's
// format): exponent form ("1.5E-5", "1.234568E7") when the exponent is below -4 or not below
// precision.
std::string FloatToTextGeneral(double value, int precision,
                               const FormatSettings& fs = CurrentFormatSettings());
// Fixed format with digits decimals and no thousand separators ("-1234.50").
std::string FloatToTextFixed(double value, int digits,
                             const FormatSettings& fs = CurrentFormatSettings());
// Currency format: digits decimals, thousand separators, CurrencyString placed as
// CurrencyFormat and NegCurrFormat say ("$1,234.50", "($1,234.50)").
std::string FloatToTextCurrency(double value, int digits,
                                const FormatSettings& fs = CurrentFormatSettings());

}  // namespace koralind::platform::db

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/decimal_digits.h"
#include "platform/format_settings.h"

namespace koralind::platform {

// Formats a number by a picture pattern of "0", "#", ".", ",", "E+"/"E-", quoted literals and
// ";" sections (see FormatFloat). The number is rounded here to the decimals or significant
// digits the chosen section shows. nullopt when the fixed form would need more than
// maxFixedIntegerDigits integer digits; the caller then uses its general format.
std::optional<std::string> FormatDecimal(std::string_view pattern, const DecimalDigits& number,
                                         int maxFixedIntegerDigits, const FormatSettings& fs);

}  // namespace koralind::platform

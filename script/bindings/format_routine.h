#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/variant.h"

namespace koralind::script {

// Delphi's Format: text with "%" [index ":"] ["-"] [width] ["." precision] type specifiers, each
// taking the next argument (or the one index names, counted from 0). Types: d (integer, precision
// the least number of digits), u (unsigned), x (hexadecimal), s (text, precision the most
// characters), f (fixed, precision decimals, 2 by default), n (as f with thousand separators),
// e (scientific, precision significant digits, 15 by default), g (general, precision significant
// digits); "%%" is a percent sign. Arguments are converted as variants are. Raises EConvertError
// "Format '<format>' invalid or incompatible with argument" for a bad specifier or an argument
// the type cannot take, and "No argument for format '<format>'" when the arguments run out.
std::string FormatText(std::string_view format, std::span<const platform::Variant> args);

}  // namespace koralind::script

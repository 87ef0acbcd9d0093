#pragma once

#include <array>
#include <cstdint>

namespace koralind::script::delphi {

// The 80-bit extended floating-point format of saved compiler states, converted by hand so that
// the bytes do not depend on what the C++ long double is here. Layout: 64-bit mantissa with an
// explicit integer bit (little-endian), then 15 bits of exponent (bias 16383) and the sign bit.
using ExtendedBytes = std::array<std::uint8_t, 10>;

ExtendedBytes DoubleToExtended(double value);
// Rounded to the nearest double; too large values become infinities.
double ExtendedToDouble(const ExtendedBytes& bytes);

}  // namespace koralind::script::delphi

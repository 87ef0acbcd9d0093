/*
 * Converts a double to and from the ten bytes of an 80-bit extended with integer arithmetic on the
 * bits, so neither direction relies on long double. Widening loses nothing of a number's value.
 * Narrowing rounds, since a double keeps 53 of the 64 mantissa bits.
 */
#include "script/delphi/extended_float.h"

#include <bit>
#include <cmath>

namespace koralind::script::delphi {

namespace {

constexpr int kDoubleBias = 1023;
constexpr int kExtendedBias = 16383;
constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;

}  // namespace

ExtendedBytes DoubleToExtended(double value) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 63) << 15);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    std::uint64_t mantissa = 0;
    int extendedExponent = 0;
    if (exponent == 0x7FF) {
        extendedExponent = 0x7FFF;
        // The 52 fraction bits go directly below the integer bit at position 63, hence the shift
        // by 63 - 52 = 11.
        mantissa = kIntegerBit | (fraction << 11);
        if (fraction != 0) mantissa |= std::uint64_t{1} << 62;  // stays a NaN
    } else if (exponent != 0) {
        // Swaps one bias for the other: 1.0 has exponent 1023 here and gets 16383, so its last two
        // bytes are FF 3F.
        extendedExponent = exponent - kDoubleBias + kExtendedBias;
        mantissa = kIntegerBit | (fraction << 11);
    } else if (fraction != 0) {
        // A subnormal double is a normal extended: move its highest bit up to the integer bit.
        const int highest = 63 - std::countl_zero(fraction);
        mantissa = fraction << (63 - highest);
        // A subnormal is fraction × 2^-1074. The smallest one has fraction 1, so highest is 0 and
        // the exponent becomes 16383 - 1074 = 15309.
        extendedExponent = highest - 1074 + kExtendedBias;
    }
    ExtendedBytes bytes{};
    for (int k = 0; k < 8; ++k)
        bytes[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(mantissa >> (8 * k));
    const std::uint16_t top = static_cast<std::uint16_t>(sign | extendedExponent);
    bytes[8] = static_cast<std::uint8_t>(top);
    bytes[9] = static_cast<std::uint8_t>(top >> 8);
    return bytes;
}

double ExtendedToDouble(const ExtendedBytes& bytes) {
    std::uint64_t mantissa = 0;
    for (int k = 0; k < 8; ++k)
        mantissa |= std::uint64_t{bytes[static_cast<std::size_t>(k)]} << (8 * k);
    const std::uint16_t top = static_cast<std::uint16_t>(bytes[8] | (bytes[9] << 8));
    const bool negative = (top & 0x8000) != 0;
    const int exponent = top & 0x7FFF;
    double magnitude = 0;
    if (exponent == 0x7FFF) {
        // The shift drops the integer bit, so an infinity is recognised with or without it.
        magnitude = (mantissa << 1) == 0 ? INFINITY : NAN;
    } else if (mantissa != 0) {
        // The 64-bit mantissa rounds to 53 bits here; scaling by a power of two is exact.
        magnitude = std::ldexp(static_cast<double>(mantissa), exponent - kExtendedBias - 63);
    }
    return negative ? -magnitude : magnitude;
}

}  // namespace koralind::script::delphi

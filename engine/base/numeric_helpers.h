#pragma once

#include <cstdint>

namespace koralind::engine {

// x multiplied by itself n times, by repeated multiplication: 1 for n <= 0, x for n = 1 or x = 0.
// Rounding depends on the product being formed this way (0.1 × 0.1 is slightly above 0.01).
double PowerOf(int n, double x);

// x without its fraction, toward zero.
double TruncFloat(double x);

// x rounded half away from zero to the given decimals, in double arithmetic with the divisor
// PowerOf(decimals, 0.1); 0 stays 0. Because that divisor lies slightly above the exact power, a
// value exactly halfway in decimal may round toward zero: 2.345 to 2 places gives 2.34.
double RoundToScale(int decimals, double x);

// A currency value (scaled by 10,000) rounded half away from zero to the given decimals, at most
// 4. Near the ends of the range, where the rounded value would not fit, it is rounded toward zero.
std::int64_t RoundCurrency(int decimals, std::int64_t currency);

}  // namespace koralind::engine

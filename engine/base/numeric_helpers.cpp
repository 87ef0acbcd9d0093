/*
 * Rounds doubles by way of a divisor multiplied up from 0.1, and scaled currency values by integer
 * quotient and remainder, so currency rounding involves no floating point.
 */
#include "engine/base/numeric_helpers.h"

#include <cmath>

namespace koralind::engine {

namespace {

constexpr int kCurrencyDecimals = 4;

// The currency unit of the last kept decimal, 10^(4 - decimals) in scaled units.
std::int64_t CurrencyStep(int decimals) {
    std::int64_t step = 1;
    for (int i = decimals; i < kCurrencyDecimals; ++i) step *= 10;
    return step;
}

}  // namespace

double PowerOf(int n, double x) {
    if (n <= 0) return 1.0;
    double result = x;
    for (int i = 1; i < n && x != 0.0; ++i) result *= x;
    return result;
}

double TruncFloat(double x) {
    return std::trunc(x);
}

double RoundToScale(int decimals, double x) {
    if (x == 0.0) return 0.0;
    const double half = x < 0 ? -0.5 : 0.5;
    if (decimals == 0) return std::trunc(x + half);
    // Negative decimals get the divisor 1.0 from PowerOf, so they round to whole numbers too.
    const double power = PowerOf(decimals, 0.1);
    return std::trunc(x / power + half) * power;
}

std::int64_t RoundCurrency(int decimals, std::int64_t currency) {
    if (currency == 0 || decimals >= kCurrencyDecimals) return currency;
    const std::int64_t step = CurrencyStep(decimals < 0 ? 0 : decimals);
    const std::int64_t kept = currency / step;
    const std::int64_t rest = currency % step;
    // rest carries the sign of currency, hence the absolute value. For 12350 at 2 decimals, step
    // is 100, kept 123 and rest 50; 50 * 2 reaches 100, so next is 124 and the result 12400.
    const bool awayFromZero = (rest < 0 ? -rest : rest) * 2 >= step;
    std::int64_t rounded;
    const std::int64_t next = kept + (currency < 0 ? -1 : 1);
    if (!awayFromZero || __builtin_mul_overflow(next, step, &rounded)) return kept * step;
    return rounded;
}

}  // namespace koralind::engine

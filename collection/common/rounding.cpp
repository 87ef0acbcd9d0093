/*
 * Rounds doubles through the platform's 64-bit rounding and can clamp the result to a symmetric
 * integer range.
 */
#include "collection/common/rounding.h"

#include <cmath>

#include "platform/number_text.h"

namespace koralind::collection {

double RoundHalfEven(double value) {
    std::int64_t rounded = 0;
    return platform::TryRoundToInt64(value, rounded) ? static_cast<double>(rounded) : value;
}

std::int32_t RoundToInt(double value, std::int32_t limit) {
    if (std::isnan(value)) return 0;
    const double rounded = RoundHalfEven(value);
    // Clamping happens on the double, because casting an out-of-range value to an integer is
    // undefined.
    if (rounded >= limit) return limit;
    if (rounded <= -static_cast<double>(limit)) return -limit;
    return static_cast<std::int32_t>(rounded);
}

}  // namespace koralind::collection

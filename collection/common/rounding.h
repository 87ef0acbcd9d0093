#pragma once

#include <cstdint>

namespace koralind::collection {

// Rounding to the nearest whole number with halves to the even neighbour, as the program's scales,
// picture sizes and row counts use it (2.5 gives 2, 3.5 gives 4).

// The whole number as a double; values beyond the integer range are whole already and stay.
double RoundHalfEven(double value);

// The rounded value as an integer within -limit .. limit (not-a-number gives 0). Pixel
// coordinates use a limit far inside the integer range, so that sums of a few of them never
// overflow, whatever values a script gives the chart.
std::int32_t RoundToInt(double value, std::int32_t limit = INT32_MAX);

}  // namespace koralind::collection

#pragma once

#include <cstdint>

namespace koralind::engine::test {

// Stored date and time values the format tests convert both ways.
inline constexpr std::int32_t kLeapDay2024 = 738945;         // 2024-02-29 as a day number
inline constexpr std::int32_t kHalfPastTwelve = 45'000'000;  // 12:30:00 in milliseconds

}  // namespace koralind::engine::test

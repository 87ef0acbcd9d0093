#pragma once

#include <cstdint>
#include <string>

#include "platform/date_time.h"

namespace koralind::collection::toolbox {

// The hour of a date-time on the 12-hour clock, 1 to 12 (midnight and noon give 12).
std::int32_t timetohour(platform::TDateTime value);
// Hours, minutes and seconds of a count of seconds, each of at least two digits, joined by ":"
// ("01:02:05" for 3725).
std::string secstohms(std::int32_t seconds);
// The local date and time as "month/day/year hour:minutes:seconds" ("7/4/2024 9:05:30").
std::string mynow();
// The same for a given moment.
std::string FormatMyNow(platform::TDateTime value);

}  // namespace koralind::collection::toolbox

/*
 * Turns date-times and counts of seconds into a 12-hour clock value or a text, by splitting them
 * into whole fields and, for the texts, printing those into a fixed buffer.
 */
#include "collection/toolbox/time_texts.h"

#include <cstdio>

namespace koralind::collection::toolbox {

std::int32_t timetohour(platform::TDateTime value) {
    int hour = 0, minute = 0, second = 0, msec = 0;
    platform::DecodeTime(value, hour, minute, second, msec);
    const int twelve = hour % 12;
    // 13 leaves 1, while 0 and 12 both leave 0, which the clock shows as 12.
    return twelve == 0 ? 12 : twelve;
}

std::string secstohms(std::int32_t seconds) {
    char text[48];
    // Hours do not wrap at a day: 90000 seconds give "25:00:00".
    std::snprintf(text, sizeof text, "%2.2d:%2.2d:%2.2d", seconds / 3600, seconds % 3600 / 60,
                  seconds % 60);
    return text;
}

std::string FormatMyNow(platform::TDateTime value) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    platform::DecodeDate(value, year, month, day);
    platform::DecodeTime(value, hour, minute, second, msec);
    char text[48];
    std::snprintf(text, sizeof text, "%d/%d/%04d %d:%02d:%02d", month, day, year, hour, minute,
                  second);
    return text;
}

std::string mynow() {
    return FormatMyNow(platform::Now());
}

}  // namespace koralind::collection::toolbox

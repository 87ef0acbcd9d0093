/*
 * Checks the text form of a moment on fixed dates, and of the current time only loosely.
 */
#include "collection/toolbox/time_texts.h"

#include <gtest/gtest.h>

namespace koralind::collection::toolbox {
namespace {

TEST(TimeTexts, TheMomentIsWrittenMonthFirstWithAnHourOfNoLeadingZero) {
    struct Case {
        int year, month, day, hour, minute, second;
        const char* text;
    } const cases[] = {
        {2024, 7, 4, 9, 5, 30, "7/4/2024 9:05:30"},
        {1999, 12, 31, 23, 59, 59, "12/31/1999 23:59:59"},
        {5, 1, 2, 0, 0, 0, "1/2/0005 0:00:00"},
    };
    // The year is padded to four digits, minutes and seconds to two; month, day and hour are not
    // padded, so year 5 at midnight gives "1/2/0005 0:00:00".
    for (const Case& c : cases) {
        const platform::TDateTime moment =
            platform::ComposeDateTime(platform::EncodeDate(c.year, c.month, c.day),
                                      platform::EncodeTime(c.hour, c.minute, c.second, 0));
        EXPECT_EQ(FormatMyNow(moment), c.text);
    }
    EXPECT_NE(mynow().find(':'), std::string::npos);
}

}  // namespace
}  // namespace koralind::collection::toolbox

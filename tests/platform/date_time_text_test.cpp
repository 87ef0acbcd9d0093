/*
 * Checks how date and time values become text and how text is read back, under the default
 * FormatSettings and under variations of them. The formatting tests run picture patterns over
 * known moments. The reading tests pair accepted text with its value, and refused text with an
 * output variable that must stay unchanged. The last test joins both directions: what
 * DateTimeToStr writes must read back as the same value.
 */
#include "platform/date_time_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/convert_error.h"

namespace koralind::platform {
namespace {

// Changes just the settings the tests touch, so among the names only March and Tuesday are German
// and the others keep their defaults.
FormatSettings GermanSettings() {
    FormatSettings fs;
    fs.DecimalSeparator = ",";
    fs.ThousandSeparator = ".";
    fs.DateSeparator = ".";
    fs.ShortDateFormat = "dd.mm.yyyy";
    fs.LongDateFormat = "dddd, d. mmmm yyyy";
    fs.ShortTimeFormat = "hh:nn";
    fs.LongTimeFormat = "hh:nn:ss";
    fs.TimeAMString = "vorm.";
    fs.TimePMString = "nachm.";
    // The name tables count from zero, so index 2 is March here and Tuesday below, with Sunday at
    // index 0. The escapes are the UTF-8 bytes of an a with umlaut.
    fs.ShortMonthNames[2] = "M\xC3\xA4r";
    fs.LongMonthNames[2] = "M\xC3\xA4rz";
    fs.ShortDayNames[2] = "Di";
    fs.LongDayNames[2] = "Dienstag";
    return fs;
}

// Leaving out the time gives midnight, which is a whole number of days.
TDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
             int msec = 0) {
    return ComposeDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec));
}

// Text without a year takes the current one, so the expected values have to be built from the
// clock.
int CurrentYear() {
    int year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    return year;
}

TEST(FormatDateTime, PictureLetters) {
    // A moment with one-digit month, day, hour, minute and second, so patterns with and without
    // leading zeros give different text.
    const TDateTime tuesday = At(2024, 3, 5, 14, 7, 9, 45);
    // The meaning of some letters depends on their neighbours. After an hour, mm means minutes, so
    // hh:mm gives 14:07, while mm/dd gives 03-05 with the slash replaced by the date separator. A
    // marker later in the pattern switches an earlier h to the twelve-hour clock, so h:mm am/pm
    // gives 2:07 pm. Quoted text, unknown letters and bytes beyond ASCII are copied as they are.
    struct Case {
        const char* pattern;
        const char* expected;
    } const cases[] = {
        {"yyyy-mm-dd", "2024-03-05"},
        {"d/m/yy", "5-3-24"},
        {"y", "24"},
        {"ddd dddd", "Tue Tuesday"},
        {"mmm mmmm", "Mar March"},
        {"hh:nn:ss.zzz", "14:07:09.045"},
        {"h:n:s.z", "14:7:9.45"},
        {"hh:mm", "14:07"},
        {"hh' h 'mm", "14 h 07"},
        {"mm/dd", "03-05"},
        {"h:mm am/pm", "2:07 pm"},
        {"h:mm AM/PM", "2:07 PM"},
        {"h a/p", "2 p"},
        {"hh ampm", "02 PM"},
        {"hh", "14"},
        {"c", "2024-03-05 14:07:09"},
        {"ddddd", "2024-03-05"},
        {"dddddd", "Tuesday, March 05, 2024"},
        {"t", "14:07"},
        {"tt", "14:07:09"},
        {"'yyyy' yyyy", "yyyy 2024"},
        {"\"d\"d", "d5"},
        {"yyyy\xE5\xB9\xB4", "2024\xE5\xB9\xB4"},
        {"x QQ", "x QQ"},
        {"DD.MM.YYYY", "05.03.2024"},
        {"", ""},
        {"'unclosed", "unclosed"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDateTime(c.pattern, tuesday, FormatSettings{}), c.expected) << c.pattern;
    }
}

TEST(FormatDateTime, TwelveHourClockAroundMidnightAndNoon) {
    // Hour 0 and hour 12 both show as 12, and only the marker tells them apart.
    EXPECT_EQ(FormatDateTime("h am/pm", At(2024, 1, 1, 0), FormatSettings{}), "12 am");
    EXPECT_EQ(FormatDateTime("h am/pm", At(2024, 1, 1, 12), FormatSettings{}), "12 pm");
    EXPECT_EQ(FormatDateTime("h am/pm", At(2024, 1, 1, 11), FormatSettings{}), "11 am");
    // The ampm form takes its marker from the settings, while am/pm writes the letters of the
    // pattern.
    EXPECT_EQ(FormatDateTime("h:nn ampm", At(2024, 1, 1, 23, 5), GermanSettings()), "11:05 nachm.");
}

TEST(FormatDateTime, NamesAndFormatsComeFromTheSettings) {
    const FormatSettings german = GermanSettings();
    const TDateTime tuesday = At(2024, 3, 5, 14, 7, 9);
    EXPECT_EQ(FormatDateTime("dddddd", tuesday, german), "Dienstag, 5. M\xC3\xA4rz 2024");
    EXPECT_EQ(FormatDateTime("ddd mmm", tuesday, german), "Di M\xC3\xA4r");
    EXPECT_EQ(DateToStr(tuesday, german), "05.03.2024");
    EXPECT_EQ(TimeToStr(tuesday, german), "14:07:09");
    EXPECT_EQ(DateTimeToStr(tuesday, german), "05.03.2024 14:07:09");
    // At exactly midnight the time is left out altogether.
    EXPECT_EQ(DateTimeToStr(At(2024, 3, 5), german), "05.03.2024");
    // One millisecond past midnight is enough to bring the time back, even though the long time
    // format has no place for milliseconds and shows zeros.
    EXPECT_EQ(DateTimeToStr(At(2024, 3, 5, 0, 0, 0, 1), FormatSettings{}), "2024-03-05 00:00:00");
    EXPECT_EQ(DateTimeToStr(-1.25, FormatSettings{}), "1899-12-29 06:00:00");
}

TEST(FormatDateTime, FormatsNamingEachOtherStop) {
    FormatSettings looping;
    // The c picture expands to the short date format, which here is c again, and tt refers to
    // itself in the same way. Without a limit on nesting this would never return.
    looping.ShortDateFormat = "c";
    looping.LongTimeFormat = "tt";
    // Only the blanks between date and time remain once the nesting stops.
    EXPECT_EQ(DateTimeToStr(At(2024, 3, 5, 1), looping).find_first_not_of(' '), std::string::npos);
}

TEST(FormatDateTime, RefusesValuesOutsideTheDateRange) {
    for (double value : {std::numeric_limits<double>::quiet_NaN(), 1e10, -700'000.0}) {
        EXPECT_THROW(FormatDateTime("yyyy", value, FormatSettings{}), EConvertError) << value;
        EXPECT_THROW(DateTimeToStr(value, FormatSettings{}), EConvertError) << value;
    }
}

TEST(StrToDate, ReadsInTheOrderOfTheShortDateFormat) {
    const int year = CurrentYear();
    // Blanks around the parts, missing leading zeros and one trailing separator are accepted. Two
    // numbers without a year are read as month and day in the order of the format, so 03-05 and
    // 05.03. are the same day of the current year.
    struct Case {
        const char* text;
        bool german;
        TDateTime expected;
    } const cases[] = {
        {"2024-03-05", false, At(2024, 3, 5)},     {" 2024-3-5 ", false, At(2024, 3, 5)},
        {"2024 - 03 - 05", false, At(2024, 3, 5)}, {"0001-01-01", false, At(1, 1, 1)},
        {"9999-12-31", false, At(9999, 12, 31)},   {"03-05", false, At(year, 3, 5)},
        {"05.03.2024", true, At(2024, 3, 5)},      {"5.3.2024", true, At(2024, 3, 5)},
        {"05.03.2024.", true, At(2024, 3, 5)},     {"05.03.", true, At(year, 3, 5)},
    };
    for (const Case& c : cases) {
        const FormatSettings fs = c.german ? GermanSettings() : FormatSettings{};
        TDateTime value = -1;
        EXPECT_TRUE(TryStrToDate(c.text, value, fs)) << c.text;
        EXPECT_EQ(value, c.expected) << c.text;
    }
    // The order comes from the letters of the format, in upper or lower case: M before d makes
    // 3/5/2024 the fifth of March.
    FormatSettings american;
    american.DateSeparator = "/";
    american.ShortDateFormat = "M/d/yyyy";
    EXPECT_EQ(StrToDate("3/5/2024", american), At(2024, 3, 5));
}

TEST(StrToDate, RefusesOtherText) {
    // Covers impossible days, foreign separators, missing or surplus parts and years of five
    // digits. 2024-03-05 is fine under the default settings but refused under the German ones.
    struct Case {
        const char* text;
        bool german;
    } const cases[] = {
        {"", false},
        {"   ", false},
        {"abc", false},
        {"2024-02-30", false},
        {"2023-02-29", false},
        {"2024/03/05", false},
        {"2024-03", false},
        {"2024-03-05x", false},
        {"12024-03-05", false},
        {"2024-03-", false},
        {"0000-01-01", false},
        {"2024-13-01", false},
        {"-2024-03-05", false},
        {"2024-03-05", true},
        {"32.01.2024", true},
        {"05.03.2024 12", true},
    };
    for (const Case& c : cases) {
        const FormatSettings fs = c.german ? GermanSettings() : FormatSettings{};
        // A refused text must leave this 42 in place.
        TDateTime value = 42;
        EXPECT_FALSE(TryStrToDate(c.text, value, fs)) << c.text;
        EXPECT_EQ(value, 42) << c.text;
    }
    try {
        StrToDate("x", FormatSettings{});
        // Reached only when no exception came. The message below has to quote the text as it was
        // given.
        FAIL() << "no error raised";
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "'x' is not a valid date");
    }
}

TEST(StrToDate, TwoDigitYearsFollowTheCenturyWindow) {
    // The window sets how far back a two-digit year may reach. In 2025 with window 50 the earliest
    // year is 1975, so 75 stays 1975 but 74 moves on to 2074. With window 0 the year falls in the
    // current century. In 2099 with window 10 the earliest is 2089, so 5 becomes 2105.
    struct Case {
        int year, currentYear, window, expected;
    } const cases[] = {
        {24, 2025, 50, 2024}, {80, 2025, 50, 1980}, {75, 2025, 50, 1975}, {74, 2025, 50, 2074},
        {0, 2025, 50, 2000},  {99, 2025, 50, 1999}, {30, 2025, 0, 2030},  {99, 2025, 0, 2099},
        {5, 2099, 10, 2105},  {95, 2099, 10, 2095},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExpandTwoDigitYear(c.year, c.currentYear, c.window), c.expected)
            << c.year << " in " << c.currentYear << " window " << c.window;
    }
    const int current = CurrentYear();
    // The expected year is computed from the clock, so the test does not go stale as the window
    // moves.
    const int expected = ExpandTwoDigitYear(24, current, 50);
    EXPECT_EQ(StrToDate("24-03-05", FormatSettings{}), At(expected, 3, 5));
    EXPECT_EQ(StrToDate("5.3.24", GermanSettings()), At(expected, 3, 5));
    // The number of digits typed decides, not the value: 0024 is the year 24 itself.
    EXPECT_EQ(StrToDate("0024-03-05", FormatSettings{}), At(24, 3, 5));
}

TEST(StrToTime, HoursMinutesSecondsAndMarkers) {
    // Digits after the decimal separator are a fraction of a second, so .5 is 500 milliseconds and
    // .045 is 45. A marker may follow with or without a blank, and 12 AM is hour 0.
    struct Case {
        const char* text;
        bool german;
        TDateTime expected;
    } const cases[] = {
        {"14:07", false, EncodeTime(14, 7, 0, 0)},
        {" 14:07:09 ", false, EncodeTime(14, 7, 9, 0)},
        {"14:07:09.5", false, EncodeTime(14, 7, 9, 500)},
        {"14:07:09.045", false, EncodeTime(14, 7, 9, 45)},
        {"14:07:09,25", true, EncodeTime(14, 7, 9, 250)},
        {"2:07 pm", false, EncodeTime(14, 7, 0, 0)},
        {"2:07PM", false, EncodeTime(14, 7, 0, 0)},
        {"12:00 AM", false, EncodeTime(0, 0, 0, 0)},
        {"12:00 PM", false, EncodeTime(12, 0, 0, 0)},
        {"3 pm", false, EncodeTime(15, 0, 0, 0)},
        {"2:07 nachm.", true, EncodeTime(14, 7, 0, 0)},
        {"9:30 vorm.", true, EncodeTime(9, 30, 0, 0)},
        {"23:59:59.999", false, EncodeTime(23, 59, 59, 999)},
    };
    for (const Case& c : cases) {
        const FormatSettings fs = c.german ? GermanSettings() : FormatSettings{};
        TDateTime value = -1;
        EXPECT_TRUE(TryStrToTime(c.text, value, fs)) << c.text;
        EXPECT_EQ(value, c.expected) << c.text;
    }
    // With a marker the hour must lie between 1 and 12, which rules out 0:30 AM and 13:00 PM. A
    // fraction of four digits is refused too, not rounded.
    for (const char* text :
         {"", "abc", "0:30 AM", "13:00 PM", "24:00", "14:60", "14:07:60", "14:07:09.1234",
          "14:", "14:07:", "14:07:09.", "14:07 xm", "14.07", "-1:00"}) {
        TDateTime value = 42;
        EXPECT_FALSE(TryStrToTime(text, value, FormatSettings{})) << text;
        EXPECT_EQ(value, 42) << text;
    }
    // The German settings expect a comma before the fraction, so the point makes the text invalid.
    EXPECT_THROW(StrToTime("14:07:09.5", GermanSettings()), EConvertError);
    try {
        StrToTime("25:00", FormatSettings{});
        FAIL() << "no error raised";
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "'25:00' is not a valid time");
    }
}

TEST(StrToDateTime, DateThenTimeOrTimeAlone) {
    // A time alone gives just the fraction, on day zero. For a date before 1899-12-30 the time is
    // subtracted, so 1899-12-29 06:00 is -1.25.
    struct Case {
        const char* text;
        TDateTime expected;
    } const cases[] = {
        {"2024-03-05 14:07:09", At(2024, 3, 5, 14, 7, 9)},
        {"2024-03-05", At(2024, 3, 5)},
        {"2024-03-05   2:07 PM", At(2024, 3, 5, 14, 7)},
        {"14:07", EncodeTime(14, 7, 0, 0)},
        {"1899-12-29 06:00", -1.25},
        {"0001-01-01 23:59:59.999", At(1, 1, 1, 23, 59, 59, 999)},
    };
    for (const Case& c : cases) {
        TDateTime value = 42;
        EXPECT_TRUE(TryStrToDateTime(c.text, value, FormatSettings{})) << c.text;
        EXPECT_EQ(value, c.expected) << c.text;
    }
    // A valid date at the front is not enough: whatever follows must be one complete time with
    // nothing left over.
    for (const char* text : {"2024-03-05 25:00", "2024-03-05 x", "03-05-20245", "03-05-2024 5x",
                             "2024-03-05 14:07 14:07", "x", ""}) {
        TDateTime value = 42;
        EXPECT_FALSE(TryStrToDateTime(text, value, FormatSettings{})) << text;
        EXPECT_EQ(value, 42) << text;
    }
    try {
        StrToDateTime("soon", FormatSettings{});
        FAIL() << "no error raised";
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "'soon' is not a valid date and time");
    }
}

TEST(StrToDateTime, WrittenTextReadsBackToTheSameValue) {
    FormatSettings twelveHour = GermanSettings();
    // Makes the writer produce the German markers, so the reader has to recognise them behind the
    // seconds.
    twelveHour.LongTimeFormat = "h:nn:ss ampm";
    for (const FormatSettings& fs : {FormatSettings{}, GermanSettings(), twelveHour}) {
        // These moments are whole seconds because the long time formats drop milliseconds, which
        // could not come back. The last one, 0:30, is written with hour 12 on the twelve-hour
        // clock.
        for (TDateTime value : {At(2024, 3, 5, 14, 7, 9), At(2024, 3, 5), At(1, 1, 1, 0, 0, 1),
                                At(9999, 12, 31, 23, 59, 59), At(1899, 12, 29, 6),
                                At(1600, 2, 29, 12, 30), At(2000, 1, 1, 0, 30)}) {
            const std::string text = DateTimeToStr(value, fs);
            TDateTime read = 0;
            EXPECT_TRUE(TryStrToDateTime(text, read, fs)) << text;
            EXPECT_EQ(read, value) << text;
            // The date is expected to be the value cut towards zero, so -1.25 must come back as
            // -1, which is 1899-12-29.
            EXPECT_EQ(StrToDate(DateToStr(value, fs), fs), std::trunc(value)) << text;
        }
    }
}

}  // namespace
}  // namespace koralind::platform

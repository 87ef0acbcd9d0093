/*
 * Checks the arithmetic behind TDateTime, a double whose whole part counts days from 1899-12-30
 * and whose fraction is the time of day. The tests go from encoding and decoding of dates and
 * times to the stored forms, which are a TTimeStamp of milliseconds and day number, and one total
 * of milliseconds. Most conversions are checked in both directions. Refusals are checked through
 * the Try functions, which return false, and through their throwing partners, which raise
 * EConvertError.
 */
#include "platform/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/convert_error.h"

namespace koralind::platform {
namespace {

TEST(DateTime, EncodesDatesAsDaysSince18991230) {
    struct Case {
        int year, month, day;
        double expected;
    } const cases[] = {
        {1899, 12, 30, 0},   {1899, 12, 31, 1},         {1900, 1, 1, 2},
        {1899, 12, 29, -1},  {2000, 1, 1, 36'526},      {2024, 2, 29, 45'351},
        {1, 1, 1, -693'593}, {9999, 12, 31, 2'958'465}, {1600, 3, 1, -109'511},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so that the case expecting 0 cannot pass on an
        // untouched variable.
        TDateTime date = -1e9;
        ASSERT_TRUE(TryEncodeDate(c.year, c.month, c.day, date)) << c.year << "-" << c.month;
        EXPECT_EQ(date, c.expected) << c.year << "-" << c.month << "-" << c.day;
        int year = 0, month = 0, day = 0;
        DecodeDate(date, year, month, day);
        // Packs the three parts into one number, so 2024-02-29 compares as 20240229 and a failure
        // shows the whole date.
        EXPECT_EQ(year * 10'000 + month * 100 + day, c.year * 10'000 + c.month * 100 + c.day);
    }
}

TEST(DateTime, RefusesDaysThatDoNotExist) {
    struct Case {
        int year, month, day;
    } const cases[] = {
        {2023, 2, 29}, {1900, 2, 29}, {2024, 4, 31}, {2024, 13, 1}, {2024, 0, 1},
        {2024, 1, 0},  {0, 1, 1},     {10000, 1, 1}, {-5, 1, 1},    {2024, 1, -1},
    };
    for (const Case& c : cases) {
        // The 7 must survive the call: a refused date leaves the output as it was.
        TDateTime date = 7;
        EXPECT_FALSE(TryEncodeDate(c.year, c.month, c.day, date)) << c.year << "-" << c.month;
        EXPECT_EQ(date, 7);
        EXPECT_THROW(EncodeDate(c.year, c.month, c.day), EConvertError);
    }
}

TEST(DateTime, EveryDayDecodesToTheDateItWasEncodedFrom) {
    // Steps of 97 days sample the full range from the first day number to the last while keeping
    // the test quick.
    for (int dayNumber = kMinDayNumber; dayNumber <= kMaxDayNumber; dayNumber += 97) {
        // Day numbers start at 1 for 0001-01-01, while TDateTime has its zero at 1899-12-30.
        // Subtracting kDateDelta moves from the first count to the second.
        const TDateTime value = dayNumber - kDateDelta;
        int year = 0, month = 0, day = 0;
        ASSERT_TRUE(TryDecodeDate(value, year, month, day)) << value;
        EXPECT_EQ(EncodeDate(year, month, day), value);
    }
}

TEST(DateTime, LeapYearsAndMonthLengths) {
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    // 1900 divides by 100 but not by 400, so it is no leap year, while 2000 is one.
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    EXPECT_EQ(DaysInMonth(2023, 12), 31);
    EXPECT_EQ(DaysInMonth(2023, 11), 30);
    // A month or year out of range gives 0 days instead of an exception.
    EXPECT_EQ(DaysInMonth(2023, 13), 0);
    EXPECT_EQ(DaysInMonth(0, 1), 0);
}

TEST(DateTime, EncodesAndDecodesTimesOfDay) {
    struct Case {
        int hour, minute, second, msec;
        double expected;
    } const cases[] = {
        {0, 0, 0, 0, 0.0},
        {12, 0, 0, 0, 0.5},
        {6, 0, 0, 0, 0.25},
        {23, 59, 59, 999, 86'399'999.0 / kMSecsPerDay},
        {0, 0, 0, 1, 1.0 / kMSecsPerDay},
    };
    for (const Case& c : cases) {
        TDateTime time = -1;
        ASSERT_TRUE(TryEncodeTime(c.hour, c.minute, c.second, c.msec, time));
        // Fractions such as 1/86400000 have no exact binary form, so the comparison allows for
        // rounding in the last places.
        EXPECT_DOUBLE_EQ(time, c.expected);
        int hour = -1, minute = -1, second = -1, msec = -1;
        DecodeTime(time, hour, minute, second, msec);
        EXPECT_EQ(hour, c.hour);
        EXPECT_EQ(minute, c.minute);
        EXPECT_EQ(second, c.second);
        EXPECT_EQ(msec, c.msec);
    }
    TDateTime time = 0;
    // Each part is tried just past its highest value, and the hour also below zero. 24:00 does not
    // count as the end of the day.
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, time));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, time));
    EXPECT_FALSE(TryEncodeTime(0, 0, 60, 0, time));
    EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, time));
    EXPECT_FALSE(TryEncodeTime(-1, 0, 0, 0, time));
    EXPECT_THROW(EncodeTime(25, 0, 0, 0), EConvertError);
}

TEST(DateTime, NegativeValuesKeepTheFractionAsTimeOfDay) {
    // For days before the zero date the time is subtracted: day -1 at 6:00 is -1 - 0.25 = -1.25.
    // Adding it would give -0.75, which belongs to the next day.
    const TDateTime value = ComposeDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0, 0));
    EXPECT_EQ(value, -1.25);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    EXPECT_EQ(year * 10'000 + month * 100 + day, 18'991'229);
    EXPECT_EQ(hour, 6);
    // Between -1 and 0 the day is 1899-12-30 itself.
    DecodeDate(-0.5, year, month, day);
    // The sign does not matter to the time of day, so -0.5 is noon just as 0.5 is.
    DecodeTime(-0.5, hour, minute, second, msec);
    EXPECT_EQ(year * 10'000 + month * 100 + day, 18'991'230);
    EXPECT_EQ(hour, 12);
    EXPECT_EQ(ComposeDateTime(EncodeDate(2024, 1, 1), 0.75), EncodeDate(2024, 1, 1) + 0.75);
}

TEST(DateTime, DayOfWeekStartsOnSunday) {
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 2, 29)), 5);
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 3)), 1);
    EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);
    // -1 - 0.75 = -1.75 is still 1899-12-29, a Friday. Rounding down to -2 would wrongly give
    // Thursday.
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 29) - 0.75), 6);
}

TEST(DateTime, ConvertsToAndFromTheStoredForms) {
    const TDateTime value = ComposeDateTime(EncodeDate(2024, 2, 29), EncodeTime(13, 45, 10, 500));
    const TTimeStamp stamp = DateTimeToTimeStamp(value);
    EXPECT_EQ(stamp.Date, kDateDelta + 45'351);
    // 13:45:10.500 is 46,800,000 + 2,700,000 + 10,500 milliseconds.
    EXPECT_EQ(stamp.Time, 49'510'500);
    EXPECT_EQ(TimeStampToDateTime(stamp), value);
    EXPECT_EQ(TimeStampToMSecs(stamp), (kDateDelta + 45'351.0) * kMSecsPerDay + 49'510'500);
    EXPECT_EQ(MSecsToTimeStamp(TimeStampToMSecs(stamp)), stamp);

    // In these initializers the time comes first and the day number second.
    EXPECT_EQ(DateTimeToTimeStamp(0), (TTimeStamp{0, kDateDelta}));
    EXPECT_EQ(DateTimeToTimeStamp(EncodeDate(1, 1, 1)), (TTimeStamp{0, 1}));
    EXPECT_EQ(DateTimeToTimeStamp(-1.25), (TTimeStamp{21'600'000, kDateDelta - 1}));
    EXPECT_EQ(TimeStampToDateTime(TTimeStamp{21'600'000, kDateDelta - 1}), -1.25);
    // Rounding to the millisecond may carry into the next day.
    const TDateTime almostMidnight = EncodeDate(2024, 1, 1) + 0.99999999999;
    // 45,293 is 2024-01-02: the fraction rounds up to 86,400,000 milliseconds, which becomes time
    // 0 on the following day.
    EXPECT_EQ(DateTimeToTimeStamp(almostMidnight), (TTimeStamp{0, kDateDelta + 45'293}));
}

TEST(DateTime, RefusesValuesOutsideTheDateRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The last two values lie one day before 0001-01-01 and one day after 9999-12-31, next to the
    // limits that the first test accepts.
    for (double value : {nan, infinity, -infinity, 1e300, -1e300, -693'594.0, 2'958'466.0}) {
        TTimeStamp stamp{1, 1};
        EXPECT_FALSE(TryDateTimeToTimeStamp(value, stamp)) << value;
        EXPECT_EQ(stamp, (TTimeStamp{1, 1}));
        int year = 0, month = 0, day = 0;
        EXPECT_FALSE(TryDecodeDate(value, year, month, day));
        EXPECT_THROW(DecodeDate(value, year, month, day), EConvertError);
        EXPECT_THROW(DayOfWeek(value), EConvertError);
    }
    // Both parts have limits: the day number runs from 1 to kMaxDayNumber, and the time must be at
    // least 0 and below a full day.
    for (const TTimeStamp& stamp :
         {TTimeStamp{0, 0}, TTimeStamp{-1, kDateDelta}, TTimeStamp{kMSecsPerDay, kDateDelta},
          TTimeStamp{0, kMaxDayNumber + 1}}) {
        TDateTime value = 0;
        EXPECT_FALSE(TryTimeStampToDateTime(stamp, value));
        EXPECT_THROW(TimeStampToDateTime(stamp), EConvertError);
    }
    // 0 milliseconds is refused because it would mean day number 0, one before the first valid
    // day.
    for (double msecs : {nan, -1.0, 0.0, 1e300, (kMaxDayNumber + 1.0) * kMSecsPerDay}) {
        TTimeStamp stamp;
        EXPECT_FALSE(TryMSecsToTimeStamp(msecs, stamp)) << msecs;
        EXPECT_THROW(MSecsToTimeStamp(msecs), EConvertError);
    }
}

TEST(DateTime, ClockReadingsAreConsistent) {
    // The date is read before Now, so the comparison below also holds when midnight falls between
    // the two calls.
    const TDateTime today = Date();
    const TDateTime now = Now();
    const TDateTime time = Time();
    EXPECT_EQ(today, std::trunc(today));
    EXPECT_GE(now, today);
    EXPECT_GE(time, 0.0);
    EXPECT_LT(time, 1.0);
}

}  // namespace
}  // namespace koralind::platform

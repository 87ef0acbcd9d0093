#pragma once

#include <cstdint>

namespace koralind::platform {

// Days since 1899-12-30; the fraction is the time of day. For a negative value the fraction's
// absolute value is the time: -1.25 is 1899-12-29 06:00.
using TDateTime = double;

inline constexpr std::int32_t kMSecsPerDay = 86'400'000;
// Day number (0001-01-01 is day 1) of 1899-12-30, the TDateTime zero.
inline constexpr std::int32_t kDateDelta = 693'594;
// Day numbers of 0001-01-01 and 9999-12-31, the range every date conversion accepts.
inline constexpr std::int32_t kMinDayNumber = 1;
inline constexpr std::int32_t kMaxDayNumber = 3'652'059;

// A moment in the engine's stored form: Date is the day number (0001-01-01 is day 1), Time the
// milliseconds since midnight (0 .. kMSecsPerDay - 1).
struct TTimeStamp {
    std::int32_t Time = 0;
    std::int32_t Date = kDateDelta;

    bool operator==(const TTimeStamp&) const = default;
};

bool IsLeapYear(int year);
// Days of the month, 0 for a month or year out of range (years 1 .. 9999).
int DaysInMonth(int year, int month);

bool TryEncodeDate(int year, int month, int day, TDateTime& date);
// Raises EConvertError for a day that does not exist.
TDateTime EncodeDate(int year, int month, int day);
// False for a value outside 0001-01-01 .. 9999-12-31 (or not a number).
bool TryDecodeDate(TDateTime value, int& year, int& month, int& day);
// Raises EConvertError for a value outside 0001-01-01 .. 9999-12-31.
void DecodeDate(TDateTime value, int& year, int& month, int& day);

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time);
// Raises EConvertError for a time that does not exist.
TDateTime EncodeTime(int hour, int minute, int second, int msec);
bool TryDecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
// Raises EConvertError for a value outside the date range.
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);

// A date (whole days) and a time of day (fraction) as one value; before 1899-12-30 the time is
// subtracted, keeping the fraction's absolute value as the time.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

// 1 is Sunday ... 7 is Saturday. Raises EConvertError for a value outside the date range.
int DayOfWeek(TDateTime value);

// The local date and time; the local date at 00:00; the local time of day on day 0.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// Conversions to and from the stored forms, rounded to the millisecond. They refuse (Try: false,
// otherwise EConvertError) values outside 0001-01-01 .. 9999-12-31 and invalid stamps.
bool TryDateTimeToTimeStamp(TDateTime value, TTimeStamp& stamp);
TTimeStamp DateTimeToTimeStamp(TDateTime value);
bool TryTimeStampToDateTime(const TTimeStamp& stamp, TDateTime& value);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
// A timestamp field's value: day number × 86,400,000 + milliseconds.
double TimeStampToMSecs(const TTimeStamp& stamp);
bool TryMSecsToTimeStamp(double msecs, TTimeStamp& stamp);
TTimeStamp MSecsToTimeStamp(double msecs);

}  // namespace koralind::platform

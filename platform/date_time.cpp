/*
 * Converts between calendar dates, clock times, TDateTime values (days as a double, the time of
 * day in the fraction) and TTimeStamp pairs of day number and milliseconds. Decoding goes through
 * TryDateTimeToTimeStamp, which does the range check and the rounding, so date and time parts
 * agree. The Try functions return false and leave their outputs alone on bad input; their
 * counterparts throw EConvertError instead.
 */
#include "platform/date_time.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/convert_error.h"

namespace koralind::platform {
namespace {

constexpr int kMinYear = 1;
constexpr int kMaxYear = 9999;
// Day numbers count 0001-01-01 as 1: DaysFromCivil gives -719,162 for it, and adding this makes 1.
constexpr std::int32_t kDayNumberOf1970 = 719'163;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil calendar algorithms).
std::int32_t DaysFromCivil(int year, int month, int day) {
    // Years are counted from March, which puts the leap day at the very end. For 2000-03-01 the
    // era is 5 and the day of era 0, so the result is 5 * 146,097 - 719,468 = 11,017.
    year -= month <= 2 ? 1 : 0;
    const int era = year / 400;
    const int yearOfEra = year - era * 400;
    // (153 * m + 2) / 5 is the number of days before month m counted from March: 0, 31, 61 and so
    // on.
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + dayOfEra - 719'468;
}

void CivilFromDays(std::int32_t days, int& year, int& month, int& day) {
    days += 719'468;
    // Division truncates toward zero, so negative days are shifted first to round the era down.
    const int era = (days >= 0 ? days : days - 146'096) / 146'097;
    const int dayOfEra = days - era * 146'097;
    // Takes the leap days out before dividing by 365. On the era's last day, 146,096, this is
    // (146,096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400.
    const int yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    // January and February close the shifted year, so they belong to the next civil one.
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

bool IsValidStamp(const TTimeStamp& stamp) {
    return stamp.Date >= kMinDayNumber && stamp.Date <= kMaxDayNumber && stamp.Time >= 0 &&
           stamp.Time < kMSecsPerDay;
}

std::tm LocalNow(int& msec) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    msec = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    // The remainder is negative for a clock set before 1970.
    if (msec < 0) msec += 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

[[noreturn]] void RaiseInvalidDateValue(double value) {
    throw EConvertError("Invalid date value " + std::to_string(value));
}

}  // namespace

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The answer 0 makes TryEncodeDate refuse every day of an invalid month or year.
    if (year < kMinYear || year > kMaxYear || month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
    if (day < 1 || day > DaysInMonth(year, month)) return false;
    date = DaysFromCivil(year, month, day) + kDayNumberOf1970 - kDateDelta;
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime date;
    if (!TryEncodeDate(year, month, day, date)) {
        throw EConvertError("Invalid argument to date encode");
    }
    return date;
}

bool TryDecodeDate(TDateTime value, int& year, int& month, int& day) {
    TTimeStamp stamp;
    if (!TryDateTimeToTimeStamp(value, stamp)) return false;
    CivilFromDays(stamp.Date - kDayNumberOf1970, year, month, day);
    return true;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    if (!TryDecodeDate(value, year, month, day)) RaiseInvalidDateValue(value);
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999) {
        return false;
    }
    // At most 86,399,999, for 23:59:59.999, so it fits 32 bits.
    const std::int32_t total = ((hour * 60 + minute) * 60 + second) * 1000 + msec;
    time = static_cast<double>(total) / kMSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime time;
    if (!TryEncodeTime(hour, minute, second, msec, time)) {
        throw EConvertError("Invalid argument to time encode");
    }
    return time;
}

bool TryDecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
    TTimeStamp stamp;
    if (!TryDateTimeToTimeStamp(value, stamp)) return false;
    std::int32_t rest = stamp.Time;
    msec = rest % 1000;
    rest /= 1000;
    second = rest % 60;
    rest /= 60;
    minute = rest % 60;
    hour = rest / 60;
    return true;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
    if (!TryDecodeTime(value, hour, minute, second, msec)) RaiseInvalidDateValue(value);
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
    const double day = std::trunc(date);
    const double fraction = std::fabs(time - std::trunc(time));
    // The time's magnitude always leads away from zero: date -2 with time 0.25 gives -2.25, which
    // TryDateTimeToTimeStamp reads back as day -2 at a quarter of the day.
    return day < 0 ? day - fraction : day + fraction;
}

int DayOfWeek(TDateTime value) {
    // 1 is Sunday and 7 Saturday: 1970-01-01 has day number 719,163, remainder 4, and gives 5, a
    // Thursday.
    return DateTimeToTimeStamp(value).Date % 7 + 1;
}

TDateTime Now() {
    int msec = 0;
    // Date and time come from one clock reading, so midnight cannot fall between them.
    const std::tm local = LocalNow(msec);
    // tm counts years from 1900 and months from 0. A leap second's 60 becomes 0, as TryEncodeTime
    // refuses anything above 59.
    return ComposeDateTime(EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                           EncodeTime(local.tm_hour, local.tm_min, local.tm_sec % 60, msec));
}

TDateTime Date() {
    int msec = 0;
    const std::tm local = LocalNow(msec);
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

TDateTime Time() {
    int msec = 0;
    const std::tm local = LocalNow(msec);
    return EncodeTime(local.tm_hour, local.tm_min, local.tm_sec % 60, msec);
}

bool TryDateTimeToTimeStamp(TDateTime value, TTimeStamp& stamp) {
    constexpr double kLowest = static_cast<double>(kMinDayNumber - kDateDelta - 1);
    constexpr double kHighest = static_cast<double>(kMaxDayNumber - kDateDelta + 1);
    // Must precede llround, whose result is unspecified for values too large for it; the negated
    // form also refuses NaN. The bounds are a day wide on either side, and IsValidStamp decides
    // exactly after rounding.
    if (!(value > kLowest && value < kHighest)) return false;
    // The millisecond count keeps its sign, so for a negative value the whole days are taken toward
    // zero and the remainder's magnitude is the time of day.
    const auto msecs = static_cast<std::int64_t>(std::llround(value * kMSecsPerDay));
    // For -1.25 this gives day kDateDelta - 1 and a quarter of a day. Both -0.25 and 0.25 give day
    // kDateDelta with the same time, so the sign is lost there.
    const TTimeStamp result{static_cast<std::int32_t>((msecs < 0 ? -msecs : msecs) % kMSecsPerDay),
                            static_cast<std::int32_t>(kDateDelta + msecs / kMSecsPerDay)};
    if (!IsValidStamp(result)) return false;
    stamp = result;
    return true;
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
    TTimeStamp stamp;
    if (!TryDateTimeToTimeStamp(value, stamp)) RaiseInvalidDateValue(value);
    return stamp;
}

bool TryTimeStampToDateTime(const TTimeStamp& stamp, TDateTime& value) {
    if (!IsValidStamp(stamp)) return false;
    const double day = stamp.Date - kDateDelta;
    const double time = static_cast<double>(stamp.Time) / kMSecsPerDay;
    // Mirrors the split above: before day zero the time is subtracted.
    value = day < 0 ? day - time : day + time;
    return true;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
    TDateTime value;
    if (!TryTimeStampToDateTime(stamp, value)) {
        throw EConvertError("Invalid timestamp (day " + std::to_string(stamp.Date) + ", time " +
                            std::to_string(stamp.Time) + ")");
    }
    return value;
}

double TimeStampToMSecs(const TTimeStamp& stamp) {
    // Computed in double because the product outgrows 32 bits.
    return static_cast<double>(stamp.Date) * kMSecsPerDay + stamp.Time;
}

bool TryMSecsToTimeStamp(double msecs, TTimeStamp& stamp) {
    constexpr double kEnd = static_cast<double>(kMaxDayNumber + 1) * kMSecsPerDay;
    constexpr double kStart = static_cast<double>(kMinDayNumber) * kMSecsPerDay;
    if (!(msecs >= kStart && msecs < kEnd)) return false;
    // The fraction is cut, not rounded, so a value just below kEnd stays on the last day.
    const auto whole = static_cast<std::int64_t>(std::trunc(msecs));
    const TTimeStamp result{static_cast<std::int32_t>(whole % kMSecsPerDay),
                            static_cast<std::int32_t>(whole / kMSecsPerDay)};
    stamp = result;
    return true;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
    TTimeStamp stamp;
    if (!TryMSecsToTimeStamp(msecs, stamp)) {
        throw EConvertError("Invalid timestamp value " + std::to_string(msecs));
    }
    return stamp;
}

}  // namespace koralind::platform

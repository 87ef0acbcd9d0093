#pragma once

#include <string>
#include <string_view>

#include "platform/date_time.h"
#include "platform/format_settings.h"

namespace koralind::platform {

// Picture letters, without regard to case:
//   c        short date, then a blank and the long time when the time is not 00:00:00.000
//   d dd     day;  ddd dddd  short, long day name;  ddddd dddddd  short, long date format
//   m mm     month; mmm mmmm  short, long month name; "m" and "mm" right after an hour letter
//            (only separators and literals between) are minutes
//   yy yyyy  two-digit, four-digit year
//   h hh     hour (12-hour clock when an "am/pm", "a/p" or "ampm" follows)
//   n nn     minute;  s ss  second;  z zzz  millisecond
//   t tt     short, long time format
//   am/pm a/p  "am"/"pm" or "a"/"p" as written in the pattern;  ampm  TimeAMString/TimePMString
//   /        DateSeparator;  :  TimeSeparator;  '...' and "..." literal text
// Raises EConvertError for a value outside 0001-01-01 .. 9999-12-31.
std::string FormatDateTime(std::string_view pattern, TDateTime value,
                           const FormatSettings& fs = CurrentFormatSettings());

// ShortDateFormat; LongTimeFormat; the short date, and the long time unless it is 00:00:00.000.
std::string DateToStr(TDateTime value, const FormatSettings& fs = CurrentFormatSettings());
std::string TimeToStr(TDateTime value, const FormatSettings& fs = CurrentFormatSettings());
std::string DateTimeToStr(TDateTime value, const FormatSettings& fs = CurrentFormatSettings());

// Dates: two or three numbers separated by DateSeparator, in the order of d, m and y in
// ShortDateFormat; a missing year is the current one; a year of one or two digits is expanded with
// TwoDigitYearCenturyWindow; one more DateSeparator may end the date ("31.12.2024."). Times: hours,
// optionally TimeSeparator and minutes, optionally TimeSeparator and seconds, optionally
// DecimalSeparator and one to three digits of a second, optionally followed by
// TimeAMString/TimePMString or "AM"/"PM". A date and time is a date, then blanks and a time, or a
// time alone. Leading and trailing blanks are allowed.
bool TryStrToDate(std::string_view text, TDateTime& value,
                  const FormatSettings& fs = CurrentFormatSettings());
bool TryStrToTime(std::string_view text, TDateTime& value,
                  const FormatSettings& fs = CurrentFormatSettings());
bool TryStrToDateTime(std::string_view text, TDateTime& value,
                      const FormatSettings& fs = CurrentFormatSettings());
// Raise EConvertError "'text' is not a valid date" / "time" / "date and time".
TDateTime StrToDate(std::string_view text, const FormatSettings& fs = CurrentFormatSettings());
TDateTime StrToTime(std::string_view text, const FormatSettings& fs = CurrentFormatSettings());
TDateTime StrToDateTime(std::string_view text, const FormatSettings& fs = CurrentFormatSettings());

// A year written with one or two digits, placed in the hundred years that begin at
// currentYear - window; with a window of 0, in the current century.
int ExpandTwoDigitYear(int year, int currentYear, int window);

}  // namespace koralind::platform

#pragma once

#include <array>
#include <string>

namespace koralind::platform {

// The format settings that conversions between text and numbers, currency, dates and times read.
// Separators are strings because in UTF-8 one character may take several bytes (a French thousand
// separator is a narrow no-break space). Formats use the classic picture letters: "yyyy-mm-dd",
// "hh:nn:ss", "ampm" and so on.
struct FormatSettings {
    std::string CurrencyString;
    int CurrencyFormat = 0;          // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    int NegCurrFormat = 0;           // 0 "($1)" ... 15 "(1 $)", the classic sixteen patterns
    std::string ThousandSeparator = ",";
    std::string DecimalSeparator = ".";
    int CurrencyDecimals = 2;
    std::string DateSeparator = "-";
    std::string ShortDateFormat = "yyyy-mm-dd";
    std::string LongDateFormat = "dddd, mmmm dd, yyyy";
    std::string TimeSeparator = ":";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::string ShortTimeFormat = "hh:mm";
    std::string LongTimeFormat = "hh:mm:ss";
    std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",
                                               "May",     "June",     "July",      "August",
                                               "September", "October", "November", "December"};
    std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
    // Two-digit years fall within this many years before the current one (0: the current century).
    int TwoDigitYearCenturyWindow = 50;

    bool operator==(const FormatSettings&) const = default;
};

// The process-wide format settings. The default values are the fixed ones of language 0
// ("ANSI Standard"), so nothing depends on the machine's locale until a language installs its own.
// Code that installs other settings holds the engine's format-settings lock while it does.
FormatSettings& CurrentFormatSettings();

}  // namespace koralind::platform

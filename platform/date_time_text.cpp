/*
 * Writes TDateTime values as text under a picture pattern and reads such texts back. Writing
 * decodes the value once, then walks the pattern from left to right and calls itself for the
 * formats that a letter such as "c" or "t" stands for. Reading moves one position through the
 * text, and a Try function succeeds only when the whole text has been used up. Both directions
 * take separators, names and orders from the FormatSettings passed in, which they hold by
 * reference.
 */
#include "platform/date_time_text.h"

#include <algorithm>

#include "platform/convert_error.h"

namespace koralind::platform {
namespace {

// Short and long date and time formats may name each other ("c" inside a short date format);
// nesting stops at this depth.
constexpr int kMaxFormatNesting = 2;
// Classic date and time texts never have more digits in one number.
constexpr int kMaxNumberDigits = 4;
// ScanFraction refuses a fourth digit instead of rounding it away.
constexpr int kMaxFractionDigits = 3;

// Changes only a to z and ignores the locale, so bytes outside ASCII are compared and copied as
// they are.
char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// An empty prefix never matches, so a marker left empty in the settings counts as absent. pos must
// not be greater than text.size(), because the unsigned subtraction would wrap around.
bool StartsWithNoCase(std::string_view text, size_t pos, std::string_view prefix) {
    if (prefix.empty() || text.size() - pos < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (UpperAscii(text[pos + i]) != UpperAscii(prefix[i])) return false;
    }
    return true;
}

// digits is a minimum width: 5 with two digits gives "05", while 12 with one digit stays "12".
// This is why "d" and "h" can still show two digits.
std::string ZeroPadded(int value, int digits) {
    std::string text = std::to_string(value);
    if (text.size() < static_cast<size_t>(digits)) {
        text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
    }
    return text;
}

// The text of the quoted literal that starts at pos; an unclosed quote runs to the end.
std::string_view QuotedText(std::string_view text, size_t pos) {
    // When the quote is the last character, pos + 1 equals the size; find then reports nothing and
    // substr returns an empty view.
    const size_t close = text.find(text[pos], pos + 1);
    return text.substr(pos + 1, close == std::string_view::npos ? close : close - pos - 1);
}

// Holds the decoded parts of one value and collects the output. An instance is good for one Write,
// which moves the text out.
class DateTimeWriter {
public:
    DateTimeWriter(TDateTime value, const FormatSettings& fs) : fs_(fs) {
        // This check comes before any output, so year_, month_ and day_ hold a real date when
        // Append runs, and month_ - 1 is a valid index into the month names.
        if (!TryDecodeDate(value, year_, month_, day_)) {
            throw EConvertError("Invalid date value " + std::to_string(value));
        }
        TryDecodeTime(value, hour_, minute_, second_, msec_);
        dayOfWeek_ = DayOfWeek(value);
    }

    std::string Write(std::string_view pattern) {
        Append(pattern, 0);
        // out_ is a member, so without std::move the return would copy it.
        return std::move(out_);
    }

private:
    // The outer pattern has depth 0. If ShortDateFormat itself contains "c", FormatDateTime("c")
    // enters it at depths 1 and 2, and the call at depth 3 adds nothing, which ends the recursion.
    void Append(std::string_view pattern, int depth) {
        if (depth > kMaxFormatNesting) return;
        // Remembers the last letter token only. Separators and quoted literals leave it alone, so
        // "hh 'h' mm" still reads "mm" as minutes. It is local, so a nested format starts without
        // the outer pattern's hour.
        char lastToken = ' ';
        for (size_t pos = 0; pos < pattern.size();) {
            const char c = pattern[pos];
            if (c == '\'' || c == '"') {
                const std::string_view literal = QuotedText(pattern, pos);
                out_.append(literal);
                // The 2 stands for both quotes. For an unclosed quote there is only one, and min
                // keeps the position from passing the end.
                pos = std::min(pattern.size(), pos + literal.size() + 2);
                continue;
            }
            // Handled before the runs of equal letters, since a marker like "am/pm" mixes letters
            // and a slash that would otherwise become DateSeparator. An "m" after a marker is a
            // month again, because lastToken is no longer 'H'.
            if (UpperAscii(c) == 'A') {
                lastToken = 'A';
                pos = AppendAmPm(pattern, pos);
                continue;
            }
            if (!IsAsciiLetter(c)) {
                AppendSeparatorOrLiteral(c);
                ++pos;
                continue;
            }
            const size_t count = RunLength(pattern, pos);
            char token = UpperAscii(c);
            // lastToken then becomes 'N', so in "hh:mm mm" the first "mm" is minutes and the
            // second is the month.
            if (token == 'M' && lastToken == 'H') token = 'N';
            lastToken = token;
            AppendToken(token, pattern.substr(pos, count), pattern.substr(pos + count), depth);
            pos += count;
        }
    }

    // Counts equal letters without regard to case, so "yYyY" is a single four-letter token.
    static size_t RunLength(std::string_view pattern, size_t pos) {
        size_t end = pos + 1;
        while (end < pattern.size() && UpperAscii(pattern[end]) == UpperAscii(pattern[pos])) ++end;
        return end - pos;
    }

    void AppendSeparatorOrLiteral(char c) {
        if (c == '/') {
            out_ += fs_.DateSeparator;
        } else if (c == ':') {
            out_ += fs_.TimeSeparator;
        } else {
            out_ += c;
        }
    }

    // run is the letters of one token ("yyyy"); rest is the pattern after it.
    void AppendToken(char token, std::string_view run, std::string_view rest, int depth) {
        const int count = static_cast<int>(run.size());
        switch (token) {
            case 'Y':
                // A single "y" also gives two digits, so 2005 becomes "05"; three or more letters
                // give at least four digits, so year 33 becomes "0033".
                out_ += count <= 2 ? ZeroPadded(year_ % 100, 2) : ZeroPadded(year_, 4);
                break;
            case 'M':
                AppendMonth(count);
                break;
            case 'D':
                AppendDay(count, depth);
                break;
            case 'H':
                // Longer runs are capped at two digits here and for minutes and seconds, so "hhh"
                // prints the same as "hh".
                out_ += ZeroPadded(TwelveHourClockFollows(rest) ? TwelveHour() : hour_,
                                   std::min(count, 2));
                break;
            case 'N':
                out_ += ZeroPadded(minute_, std::min(count, 2));
                break;
            case 'S':
                out_ += ZeroPadded(second_, std::min(count, 2));
                break;
            case 'Z':
                out_ += ZeroPadded(msec_, std::min(count, 3));
                break;
            case 'T':
                // The nested format is one level deeper, which is what lets Append stop formats
                // that refer to each other.
                Append(count == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat, depth + 1);
                break;
            case 'C':
                AppendShortDateAndTime(depth);
                break;
            default:
                // Letters without a meaning are copied as written, with their case and full run
                // length.
                out_.append(run);
        }
    }

    void AppendMonth(int count) {
        if (count <= 2) {
            out_ += ZeroPadded(month_, count);
        } else {
            out_ += (count == 3 ? fs_.ShortMonthNames : fs_.LongMonthNames)[month_ - 1];
        }
    }

    void AppendDay(int count, int depth) {
        if (count <= 2) {
            out_ += ZeroPadded(day_, count);
        } else if (count <= 4) {
            // dayOfWeek_ starts at 1 for Sunday, so the name lists must start with Sunday.
            out_ += (count == 3 ? fs_.ShortDayNames : fs_.LongDayNames)[dayOfWeek_ - 1];
        } else {
            Append(count == 5 ? fs_.ShortDateFormat : fs_.LongDateFormat, depth + 1);
        }
    }

    void AppendShortDateAndTime(int depth) {
        Append(fs_.ShortDateFormat, depth + 1);
        // Midnight is left out altogether. TryStrToDateTime reads a date alone as 00:00, so the
        // shorter text still means the same moment.
        if (hour_ != 0 || minute_ != 0 || second_ != 0 || msec_ != 0) {
            out_ += ' ';
            Append(fs_.LongTimeFormat, depth + 1);
        }
    }

    // "am/pm", "a/p" and "ampm"; any other "a" is a literal letter.
    size_t AppendAmPm(std::string_view pattern, size_t pos) {
        // 12:00 counts as afternoon and 00:00 as morning, which fits TwelveHour showing both as
        // 12.
        const bool afternoon = hour_ >= 12;
        if (StartsWithNoCase(pattern, pos, "am/pm")) {
            out_.append(pattern.substr(afternoon ? pos + 3 : pos, 2));
            return pos + 5;
        }
        if (StartsWithNoCase(pattern, pos, "a/p")) {
            out_ += pattern[afternoon ? pos + 2 : pos];
            return pos + 3;
        }
        if (StartsWithNoCase(pattern, pos, "ampm")) {
            out_ += afternoon ? fs_.TimePMString : fs_.TimeAMString;
            return pos + 4;
        }
        out_ += pattern[pos];
        return pos + 1;
    }

    // The hour is on the 12-hour clock when an am/pm marker comes before the next hour letter.
    static bool TwelveHourClockFollows(std::string_view rest) {
        for (size_t pos = 0; pos < rest.size(); ++pos) {
            const char c = UpperAscii(rest[pos]);
            if (rest[pos] == '\'' || rest[pos] == '"') {
                const size_t close = rest.find(rest[pos], pos + 1);
                if (close == std::string_view::npos) return false;
                // Skips the literal, so an "a" or "h" inside quotes has no effect; the loop's
                // ++pos then steps past the closing quote.
                pos = close;
            } else if (c == 'A') {
                return StartsWithNoCase(rest, pos, "am/pm") || StartsWithNoCase(rest, pos, "a/p") ||
                       StartsWithNoCase(rest, pos, "ampm");
            } else if (c == 'H') {
                return false;
            }
        }
        return false;
    }

    // Hours 0 and 12 both give 12, and 13 gives 1.
    int TwelveHour() const {
        if (hour_ == 0) return 12;
        return hour_ > 12 ? hour_ - 12 : hour_;
    }

    // The settings must outlive the writer; FormatDateTime ensures this by using the writer within
    // one expression.
    const FormatSettings& fs_;
    std::string out_;
    int year_ = 0, month_ = 0, day_ = 0, dayOfWeek_ = 0;
    int hour_ = 0, minute_ = 0, second_ = 0, msec_ = 0;
};

enum class DateOrder { kMDY, kDMY, kYMD };

// The first d, m or y outside quotes decides the order: "dd.mm.yyyy" gives kDMY. A format without
// one of these letters falls back to kMDY.
DateOrder DateOrderOf(std::string_view shortDateFormat) {
    for (size_t pos = 0; pos < shortDateFormat.size(); ++pos) {
        switch (UpperAscii(shortDateFormat[pos])) {
            case 'D':
                return DateOrder::kDMY;
            case 'Y':
                return DateOrder::kYMD;
            case 'M':
                return DateOrder::kMDY;
            case '\'':
            case '"': {
                const size_t close = shortDateFormat.find(shortDateFormat[pos], pos + 1);
                if (close == std::string_view::npos) return DateOrder::kMDY;
                pos = close;
                break;
            }
            default:
                break;
        }
    }
    return DateOrder::kMDY;
}

int CurrentYear() {
    int year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    return year;
}

// Reads date and time texts from left to right; every Scan skips the blanks before what it reads.
class TextScanner {
public:
    // Keeps a view and a reference, so the text and the settings must stay alive while scanning.
    TextScanner(std::string_view text, const FormatSettings& fs) : text_(text), fs_(fs) {}

    bool AtEnd() {
        SkipBlanks();
        return pos_ == text_.size();
    }

    // Needs at least two numbers. On failure the position may already have moved, so a caller that
    // wants another reading must start with a new scanner.
    bool ScanDate(TDateTime& date) {
        int n1 = 0, n2 = 0, n3 = 0, length1 = 0, length3 = 0, ignored = 0;
        if (!ScanNumber(n1, length1) || !ScanText(fs_.DateSeparator) || !ScanNumber(n2, ignored)) {
            return false;
        }
        int year = 0, month = 0, day = 0;
        const DateOrder order = DateOrderOf(fs_.ShortDateFormat);
        // A separator after the second number may also just end the date ("05.03.").
        if (ScanText(fs_.DateSeparator) && ScanNumber(n3, length3)) {
            const bool yearFirst = order == DateOrder::kYMD;
            year = yearFirst ? n1 : n3;
            month = order == DateOrder::kMDY ? n1 : n2;
            day = order == DateOrder::kMDY ? n2 : (order == DateOrder::kDMY ? n1 : n3);
            // The number of digits written decides, not the value: "24" is expanded, while "0024"
            // stays year 24.
            if ((yearFirst ? length1 : length3) <= 2) {
                year = ExpandTwoDigitYear(year, CurrentYear(), fs_.TwoDigitYearCenturyWindow);
            }
        } else {
            year = CurrentYear();
            // Without a year, a year-first format reads as month and day, just like kMDY: "03-05"
            // is 5 March.
            month = order == DateOrder::kDMY ? n2 : n1;
            day = order == DateOrder::kDMY ? n1 : n2;
        }
        // Some date formats end with their separator ("31.12.2024.").
        ScanText(fs_.DateSeparator);
        // Days that do not exist, such as 31 February, are refused here, since the scan checks
        // only the shape of the text.
        return TryEncodeDate(year, month, day, date);
    }

    // The hour alone is enough, so "7 pm" is 19:00. Each smaller part is tried only after the one
    // before it, and a separator must be followed by its number.
    bool ScanTime(TDateTime& time) {
        int hour = 0, minute = 0, second = 0, msec = 0, ignored = 0;
        if (!ScanNumber(hour, ignored)) return false;
        if (ScanText(fs_.TimeSeparator)) {
            if (!ScanNumber(minute, ignored)) return false;
            if (ScanText(fs_.TimeSeparator)) {
                if (!ScanNumber(second, ignored)) return false;
                if (ScanText(fs_.DecimalSeparator) && !ScanFraction(msec)) return false;
            }
        }
        const int baseHour = ScanAmPm();
        if (baseHour >= 0) {
            // With a marker the hour must be 1 to 12. The remainder turns 12 into 0 before the
            // base is added: 12 AM gives 0, 12 PM gives 12 and 1 PM gives 13.
            if (hour == 0 || hour > 12) return false;
            hour = hour % 12 + baseHour;
        }
        return TryEncodeTime(hour, minute, second, msec, time);
    }

private:
    void SkipBlanks() {
        while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
    }

    // Leaves the position unchanged when there is no number of at most kMaxNumberDigits digits.
    bool ScanNumber(int& value, int& digits) {
        // Saved before the blanks are skipped, so a failed scan gives those back too.
        const size_t start = pos_;
        SkipBlanks();
        value = 0;
        digits = 0;
        while (pos_ < text_.size() && IsDigit(text_[pos_])) {
            value = value * 10 + (text_[pos_++] - '0');
            // Stopping at the fifth digit keeps value below 100000, so it cannot overflow, and the
            // number is refused as a whole rather than split.
            if (++digits > kMaxNumberDigits) break;
        }
        if (digits > 0 && digits <= kMaxNumberDigits) return true;
        pos_ = start;
        return false;
    }

    // One to three digits of a second, as milliseconds (".5" is 500).
    bool ScanFraction(int& msec) {
        int digits = 0;
        msec = 0;
        while (pos_ < text_.size() && IsDigit(text_[pos_])) {
            if (++digits > kMaxFractionDigits) return false;
            msec = msec * 10 + (text_[pos_++] - '0');
        }
        // Scales by the digits that are missing: ".5" goes 5, 50, 500, and ".05" goes 5, 50.
        for (int i = digits; i < kMaxFractionDigits; ++i) msec *= 10;
        return digits > 0;
    }

    bool ScanText(std::string_view expected) {
        SkipBlanks();
        // The comparison is exact, including case. A failed match leaves only the blanks skipped.
        if (expected.empty() || !text_.substr(pos_).starts_with(expected)) return false;
        pos_ += expected.size();
        return true;
    }

    bool ScanTextNoCase(std::string_view expected) {
        SkipBlanks();
        if (!StartsWithNoCase(text_, pos_, expected)) return false;
        pos_ += expected.size();
        return true;
    }

    // 0 for a morning marker, 12 for an afternoon one, -1 when there is none.
    int ScanAmPm() {
        // The marker from the settings is tried first, then the English one. ScanTime adds the
        // result to the hour.
        if (ScanTextNoCase(fs_.TimeAMString) || ScanTextNoCase("AM")) return 0;
        if (ScanTextNoCase(fs_.TimePMString) || ScanTextNoCase("PM")) return 12;
        return -1;
    }

    std::string_view text_;
    const FormatSettings& fs_;
    size_t pos_ = 0;
};

}  // namespace

int ExpandTwoDigitYear(int year, int currentYear, int window) {
    // Without a window, 73 in 2024 becomes 2073.
    if (window <= 0) return year + currentYear / 100 * 100;
    // With currentYear 2024 and a window of 50 the range starts at 1974: 74 becomes 1974, while 73
    // gives 1973, falls before the start and moves on to 2073.
    const int firstYear = currentYear - window;
    year += firstYear / 100 * 100;
    return year < firstYear ? year + 100 : year;
}

std::string FormatDateTime(std::string_view pattern, TDateTime value, const FormatSettings& fs) {
    return DateTimeWriter(value, fs).Write(pattern);
}

std::string DateToStr(TDateTime value, const FormatSettings& fs) {
    return FormatDateTime("ddddd", value, fs);
}

std::string TimeToStr(TDateTime value, const FormatSettings& fs) {
    // The writer decodes the date as well, so a value outside the date range raises even though
    // only the time is shown.
    return FormatDateTime("tt", value, fs);
}

std::string DateTimeToStr(TDateTime value, const FormatSettings& fs) {
    return FormatDateTime("c", value, fs);
}

bool TryStrToDate(std::string_view text, TDateTime& value, const FormatSettings& fs) {
    TextScanner scanner(text, fs);
    TDateTime date = 0;
    // AtEnd refuses anything but blanks after the date, and value is left untouched on failure.
    if (!scanner.ScanDate(date) || !scanner.AtEnd()) return false;
    value = date;
    return true;
}

bool TryStrToTime(std::string_view text, TDateTime& value, const FormatSettings& fs) {
    TextScanner scanner(text, fs);
    TDateTime time = 0;
    if (!scanner.ScanTime(time) || !scanner.AtEnd()) return false;
    value = time;
    return true;
}

bool TryStrToDateTime(std::string_view text, TDateTime& value, const FormatSettings& fs) {
    TextScanner scanner(text, fs);
    TDateTime date = 0;
    TDateTime time = 0;
    if (scanner.ScanDate(date) &&
        (scanner.AtEnd() || (scanner.ScanTime(time) && scanner.AtEnd()))) {
        // A plain sum would be wrong before 1899-12-30: date -1 with time 0.25 must give -1.25,
        // not -0.75.
        value = ComposeDateTime(date, time);
        return true;
    }
    // Starts over from the beginning of the text with a new scanner, as ScanDate may have used up
    // part of it.
    return TryStrToTime(text, value, fs);
}

TDateTime StrToDate(std::string_view text, const FormatSettings& fs) {
    TDateTime value = 0;
    if (!TryStrToDate(text, value, fs)) RaiseInvalidText(text, "date");
    return value;
}

TDateTime StrToTime(std::string_view text, const FormatSettings& fs) {
    TDateTime value = 0;
    if (!TryStrToTime(text, value, fs)) RaiseInvalidText(text, "time");
    return value;
}

TDateTime StrToDateTime(std::string_view text, const FormatSettings& fs) {
    TDateTime value = 0;
    if (!TryStrToDateTime(text, value, fs)) RaiseInvalidText(text, "date and time");
    return value;
}

}  // namespace koralind::platform

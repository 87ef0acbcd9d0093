// Date, time and formatting routines of the run-time library.

#include <cmath>
#include <string>

#include "platform/date_time.h"
#include "platform/date_time_text.h"
#include "platform/number_text.h"
#include "script/vbscript/vbs_builtin_args.h"

namespace koralind::script::vbscript {

namespace {

using platform::TDateTime;
using platform::Variant;

// Implements the script's clock, calendar and number-formatting routines on top of the platform's
// day-count dates. An argument becomes a TDateTime through DateArg; Split breaks it into calendar
// fields where those are needed, and DateValue wraps a finished date for the script. Year and
// month arithmetic is done on whole calendar numbers, while days and shorter units are done on the
// day count itself. The number, percent and currency formats share FormatFixed and take their
// defaults through Tristate. Dates that cannot be decoded and unknown interval names raise the
// invalid-call error.
constexpr double kMsPerDay = 86'400'000.0;

TDateTime DateArg(BuiltinCall& call, std::size_t index) {
    return platform::VarToDateTime(NotNull(call, index));
}

struct Parts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
};

// Decodes a date into its fields, or raises the invalid-call error when the value lies outside the
// calendar. Hour, Minute and Second come through here too, so they also need a date that can be
// decoded.
Parts Split(TDateTime value) {
    Parts p;
    if (!platform::TryDecodeDate(value, p.year, p.month, p.day)) RaiseRuntime(kErrInvalidCall);
    platform::DecodeTime(value, p.hour, p.minute, p.second, p.msec);
    return p;
}

// The date of year/month/day where month and day may run over, as DateSerial allows.
TDateTime SerialDate(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Two-digit years are widened before any month is carried: 29 means 2029 and 30 means 1930.
    // The arguments are 64 bits wide so that extreme 32-bit inputs cannot overflow in the sums
    // below.
    if (year >= 0 && year < 30)
        year += 2000;
    else if (year >= 30 && year < 100)
        year += 1900;
    // Months beyond the year carry into it in both directions: month 14 adds one year, month 0
    // takes one away, and so does month -11.
    year += (month - 1) >= 0 ? (month - 1) / 12 : -((12 - month) / 12);
    // Brings the month back to 1 to 12. The added 12 is needed because the remainder of a negative
    // number is negative in C++: month 0 gives -1, then 11, then 12, which is December.
    month = ((month - 1) % 12 + 12) % 12 + 1;
    if (year < 1 || year > 9999) RaiseRuntime(kErrInvalidCall);
    TDateTime first = 0;
    if (!platform::TryEncodeDate(static_cast<int>(year), static_cast<int>(month), 1, first)) {
        RaiseRuntime(kErrInvalidCall);
    }
    // Days are counted on from the first of the month, so they may run over as well: 30 February
    // 2023 becomes 2 March, and day 0 is the last day of the month before.
    const double result = first + static_cast<double>(day - 1);
    int y, m, d;
    // The fields are not used; decoding only proves that the day count has not carried the date
    // out of the calendar.
    if (!platform::TryDecodeDate(result, y, m, d)) RaiseRuntime(kErrInvalidCall);
    return result;
}

// Joins a date and a time of day. The fraction is expected as a magnitude, as AddMonths passes it,
// and ComposeDateTime combines it with the whole days.
TDateTime WithTime(TDateTime date, double dayFraction) {
    return platform::ComposeDateTime(std::trunc(date), dayFraction);
}

Variant DateValue(TDateTime value) {
    return Variant::FromDate(value);
}

Variant Now(BuiltinCall&) {
    return DateValue(platform::Now());
}
Variant Today(BuiltinCall&) {
    return DateValue(platform::Date());
}
Variant TimeOfDay(BuiltinCall&) {
    return DateValue(platform::Time());
}

Variant Year(BuiltinCall& call) {
    // Null is answered before DateArg sees it, because DateArg sends its argument through NotNull.
    // The other field routines follow the same order.
    if (IsNullArg(call, 0)) return Variant::Null();
    return Variant::FromSmallint(static_cast<std::int16_t>(Split(DateArg(call, 0)).year));
}
Variant Month(BuiltinCall& call) {
    if (IsNullArg(call, 0)) return Variant::Null();
    return Variant::FromSmallint(static_cast<std::int16_t>(Split(DateArg(call, 0)).month));
}
Variant Day(BuiltinCall& call) {
    if (IsNullArg(call, 0)) return Variant::Null();
    return Variant::FromSmallint(static_cast<std::int16_t>(Split(DateArg(call, 0)).day));
}
Variant Hour(BuiltinCall& call) {
    if (IsNullArg(call, 0)) return Variant::Null();
    return Variant::FromSmallint(static_cast<std::int16_t>(Split(DateArg(call, 0)).hour));
}
Variant Minute(BuiltinCall& call) {
    if (IsNullArg(call, 0)) return Variant::Null();
    return Variant::FromSmallint(static_cast<std::int16_t>(Split(DateArg(call, 0)).minute));
}
Variant Second(BuiltinCall& call) {
    if (IsNullArg(call, 0)) return Variant::Null();
    return Variant::FromSmallint(static_cast<std::int16_t>(Split(DateArg(call, 0)).second));
}

// 1 .. 7 counted from firstDay (1 = Sunday).
int WeekdayFrom(TDateTime value, int firstDay) {
    const int sundayBased = platform::DayOfWeek(value);
    // Adding 7 keeps the remainder from going negative. With Monday (2) as the first day, a
    // Wednesday (4) gives 2 + 1 = 3 and a Sunday (1) gives 6 + 1 = 7.
    return (sundayBased - firstDay + 7) % 7 + 1;
}

int FirstDayArg(BuiltinCall& call, std::size_t index) {
    const std::int32_t first = IntegerOr(call, index, 1);
    Require(first >= 0 && first <= 7);
    // Zero, the script's vbUseSystemDayOfWeek, is taken as Sunday, as is an omitted argument.
    return first == 0 ? 1 : first;
}

Variant Weekday(BuiltinCall& call) {
    if (IsNullArg(call, 0)) return Variant::Null();
    const TDateTime value = DateArg(call, 0);
    return Variant::FromSmallint(
        static_cast<std::int16_t>(WeekdayFrom(value, FirstDayArg(call, 1))));
}

Variant WeekdayName(BuiltinCall& call) {
    const std::int32_t day = Integer(call, 0);
    Require(day >= 1 && day <= 7);
    const bool abbreviate = Given(call, 1) && platform::VarToBoolean(NotNull(call, 1));
    const int first = FirstDayArg(call, 2);
    // Undoes the count of WeekdayFrom to get a zero-based index that starts at Sunday: day 1
    // counted from Monday (2) gives index 1.
    const int index = (day - 1 + first - 1) % 7;
    const auto& fs = platform::CurrentFormatSettings();
    return TextValue(abbreviate ? fs.ShortDayNames[index] : fs.LongDayNames[index]);
}

Variant MonthName(BuiltinCall& call) {
    const std::int32_t month = Integer(call, 0);
    Require(month >= 1 && month <= 12);
    const bool abbreviate = Given(call, 1) && platform::VarToBoolean(NotNull(call, 1));
    const auto& fs = platform::CurrentFormatSettings();
    return TextValue(abbreviate ? fs.ShortMonthNames[month - 1] : fs.LongMonthNames[month - 1]);
}

Variant DateSerial(BuiltinCall& call) {
    return DateValue(SerialDate(Integer(call, 0), Integer(call, 1), Integer(call, 2)));
}

Variant TimeSerial(BuiltinCall& call) {
    // The sum is made in doubles so that large arguments do not overflow an int. Parts may exceed
    // their usual range: 90 minutes count as an hour and a half.
    const double seconds = static_cast<double>(Integer(call, 0)) * 3600.0 +
                           static_cast<double>(Integer(call, 1)) * 60.0 + Integer(call, 2);
    double days = seconds / 86400.0;
    if (days < 0) days = -1.0 - days + 1.0 + std::floor(days) - std::floor(days);
    return DateValue(seconds / 86400.0);
}

Variant DateValueOf(BuiltinCall& call) {
    if (IsNullArg(call, 0)) return Variant::Null();
    // Cutting toward zero, not down, removes the time on both sides of day zero, because a date
    // before it carries its time as a negative fraction.
    return DateValue(std::trunc(DateArg(call, 0)));
}

Variant TimeValueOf(BuiltinCall& call) {
    if (IsNullArg(call, 0)) return Variant::Null();
    const TDateTime value = DateArg(call, 0);
    // The sign belongs to the day and not to the time, so it is dropped: -1.25 is 06:00 on its
    // day, just as 1.25 is.
    return DateValue(std::fabs(value - std::trunc(value)));
}

std::string IntervalArg(BuiltinCall& call) {
    std::string interval = Text(call, 0);
    // The cast matters: std::tolower is undefined for a negative char, which a byte beyond ASCII
    // can be.
    for (char& c : interval) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return interval;
}

// The date a whole number of months on. No two dates lie 10,000 years apart, so a larger count is
// refused before it becomes an integer.
TDateTime AddMonths(TDateTime value, double months) {
    // The limit also keeps the later cast to an integer defined, and the comparison refuses NaN.
    Require(std::fabs(months) <= 12.0 * 10'000);
    const Parts p = Split(value);
    // Year and month become one count of months from zero, so that a carry needs no special case:
    // January 2023 plus one month is 24276 + 1, which divides back into 2023 and month 2.
    const std::int64_t total =
        static_cast<std::int64_t>(p.year) * 12 + (p.month - 1) + static_cast<std::int64_t>(months);
    const std::int64_t year = total / 12;
    const int month = static_cast<int>(total % 12) + 1;
    if (year < 1 || year > 9999) RaiseRuntime(kErrInvalidCall);
    // The day is cut to the length of the target month: 31 January 2023 plus one month is 28
    // February, and 29 February 2024 plus twelve is 28 February 2025.
    const int day = std::min(p.day, platform::DaysInMonth(static_cast<int>(year), month));
    const TDateTime date = platform::EncodeDate(static_cast<int>(year), month, day);
    return WithTime(date, std::fabs(value - std::trunc(value)));
}

// DateAdd(interval, number, date)
Variant DateAdd(BuiltinCall& call) {
    const std::string interval = IntervalArg(call);
    // A fraction is dropped toward zero in every interval, so 1.9 adds 1 and -1.9 subtracts 1.
    const double number = std::trunc(Number(call, 1));
    const TDateTime value = DateArg(call, 2);
    TDateTime result = 0;
    if (interval == "yyyy") {
        result = AddMonths(value, number * 12);
    } else if (interval == "q") {
        result = AddMonths(value, number * 3);
    } else if (interval == "m") {
        // Years and quarters are turned into months before the call, so all three keep the time of
        // day and share the shortening at a month's end.
        result = AddMonths(value, number);
    } else if (interval == "y" || interval == "d" || interval == "w") {
        result = value + number;
    } else if (interval == "ww") {
        result = value + number * 7;
    } else if (interval == "h" || interval == "n" || interval == "s") {
        const double unit = interval == "h" ? 3600000.0 : interval == "n" ? 60000.0 : 1000.0;
        // The units are in milliseconds and are turned into a fraction of a day: six hours are
        // 21,600,000 / 86,400,000 = 0.25.
        result = value + number * unit / kMsPerDay;
    } else {
        RaiseRuntime(kErrInvalidCall);
    }
    int y, m, d;
    // The branches that add days or less have no range check of their own, so the result is
    // decoded here to refuse one outside the calendar.
    if (!platform::TryDecodeDate(result, y, m, d)) RaiseRuntime(kErrInvalidCall);
    return DateValue(result);
}

std::int64_t TotalMs(TDateTime value) {
    // Rounding to whole milliseconds removes the small binary error of a day fraction. Without it,
    // a time exactly on an hour could fall into the hour before.
    return std::llround(value * kMsPerDay);
}

// Divides and rounds down, where C++ rounds toward zero: -1 by 60000 gives -1 and not 0. This
// keeps units the same length on both sides of zero.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// DateDiff(interval, date1, date2[, firstdayofweek]): boundaries crossed from date1 to date2.
Variant DateDiff(BuiltinCall& call) {
    const std::string interval = IntervalArg(call);
    const TDateTime a = DateArg(call, 1);
    const TDateTime b = DateArg(call, 2);
    // Both dates are decoded for every interval, so one outside the calendar raises the error even
    // where its fields are not used.
    const Parts pa = Split(a);
    const Parts pb = Split(b);
    std::int64_t diff = 0;
    if (interval == "yyyy") {
        // Only the year numbers count, so 31 December to 1 January is one year. When the second
        // date is earlier, the result is negative.
        diff = pb.year - pa.year;
    } else if (interval == "q") {
        diff = (pb.year * 4 + (pb.month - 1) / 3) - (pa.year * 4 + (pa.month - 1) / 3);
    } else if (interval == "m") {
        diff = (pb.year * 12 + pb.month) - (pa.year * 12 + pa.month);
    } else if (interval == "y" || interval == "d") {
        diff = static_cast<std::int64_t>(std::floor(b) - std::floor(a));
    } else if (interval == "w") {
        // Counts full spans of seven days, whereas "ww" counts week starts: from a Saturday to the
        // next day "w" gives 0, and "ww" with weeks from Sunday gives 1.
        diff = static_cast<std::int64_t>(std::floor(b) - std::floor(a)) / 7;
    } else if (interval == "ww") {
        const int first = FirstDayArg(call, 3);
        const auto weekStart = [&](TDateTime v) {
            // Moves a date back to the first day of its week. Two such days lie a multiple of
            // seven apart, so the division below leaves no remainder.
            return std::floor(v) - (WeekdayFrom(v, first) - 1);
        };
        diff = static_cast<std::int64_t>(weekStart(b) - weekStart(a)) / 7;
    } else if (interval == "h" || interval == "n" || interval == "s") {
        const std::int64_t unit = interval == "h" ? 3600000 : interval == "n" ? 60000 : 1000;
        // Each time is reduced to its own unit before the subtraction, so boundaries are counted
        // and not elapsed time: 10:59 to 11:01 is one hour.
        diff = FloorDiv(TotalMs(b), unit) - FloorDiv(TotalMs(a), unit);
    } else {
        RaiseRuntime(kErrInvalidCall);
    }
    // A count beyond a Long is returned as a Double; seconds pass that limit after about 68 years.
    if (diff >= INT32_MIN && diff <= INT32_MAX) return Variant(static_cast<std::int32_t>(diff));
    return Variant(static_cast<double>(diff));
}

// DatePart(interval, date[, firstdayofweek])
Variant DatePart(BuiltinCall& call) {
    const std::string interval = IntervalArg(call);
    const TDateTime value = DateArg(call, 1);
    const Parts p = Split(value);
    std::int32_t part = 0;
    if (interval == "yyyy") {
        part = p.year;
    } else if (interval == "q") {
        part = (p.month - 1) / 3 + 1;
    } else if (interval == "m") {
        part = p.month;
    } else if (interval == "y") {
        // The day of the year counts from 1, so 1 February gives 31 + 1 = 32.
        part =
            static_cast<std::int32_t>(std::floor(value) - platform::EncodeDate(p.year, 1, 1)) + 1;
    } else if (interval == "d") {
        part = p.day;
    } else if (interval == "w") {
        part = WeekdayFrom(value, FirstDayArg(call, 2));
    } else if (interval == "ww") {
        const int first = FirstDayArg(call, 2);
        const TDateTime jan1 = platform::EncodeDate(p.year, 1, 1);
        // Week 1 is the week that holds 1 January, and may begin in the year before. For 2023 with
        // weeks from Monday it begins on 26 December, so 2 January is already in week 2.
        const double firstWeekStart = jan1 - (WeekdayFrom(jan1, first) - 1);
        part = static_cast<std::int32_t>((std::floor(value) - firstWeekStart) / 7) + 1;
    } else if (interval == "h") {
        part = p.hour;
    } else if (interval == "n") {
        part = p.minute;
    } else if (interval == "s") {
        part = p.second;
    } else {
        RaiseRuntime(kErrInvalidCall);
    }
    return Variant(part);
}

// --- formats ---

// A Tristate argument: vbTrue (-1), vbFalse (0) or vbUseDefault (-2, the given default).
bool Tristate(BuiltinCall& call, std::size_t index, bool fallback) {
    const std::int32_t value = IntegerOr(call, index, -2);
    return value == -2 ? fallback : value != 0;
}

std::string FormatFixed(double value, std::int32_t digits, bool leadingZero, bool parens,
                        bool group) {
    std::string pattern = group ? "#," : "";
    // With grouping, a leading zero and two digits the pattern is "#,##0.00", which shows 1234.5
    // as 1,234.50.
    pattern += leadingZero ? "##0" : "###";
    if (digits > 0) pattern += "." + std::string(static_cast<std::size_t>(digits), '0');
    // The magnitude is formatted alone, so that the sign can be decided from the digits that are
    // really shown.
    std::string text = platform::FormatFloat(pattern, std::fabs(value));
    if (!leadingZero && text.rfind("0.", 0) == 0) text.erase(0, 1);
    // With no decimals and no leading zero, the pattern can show nothing at all for zero.
    if (text.empty()) text = "0";
    // A negative number that rounds to zero gets no sign: -0.001 with two digits is shown as 0.00.
    const bool negative = value < 0 && text.find_first_not_of("0.,") != std::string::npos;
    if (!negative) return text;
    return parens ? "(" + text + ")" : "-" + text;
}

Variant FormatNumber(BuiltinCall& call) {
    if (IsNullArg(call, 0)) RaiseRuntime(kErrTypeMismatch);
    const double value = Number(call, 0);
    std::int32_t digits = IntegerOr(call, 1, -1);
    // -1 asks for the default of two digits, whether the argument was left out or given as -1.
    if (digits == -1) digits = 2;
    Require(digits >= 0 && digits <= 99);
    return TextValue(FormatFixed(value, digits, Tristate(call, 2, true), Tristate(call, 3, false),
                                 Tristate(call, 4, true)));
}

Variant FormatPercent(BuiltinCall& call) {
    const double value = Number(call, 0) * 100.0;
    std::int32_t digits = IntegerOr(call, 1, -1);
    if (digits == -1) digits = 2;
    Require(digits >= 0 && digits <= 99);
    // The percent sign follows whatever FormatFixed returns, so -0.5 in the parenthesis style
    // gives (50.00)%.
    return TextValue(FormatFixed(value, digits, Tristate(call, 2, true), Tristate(call, 3, false),
                                 Tristate(call, 4, true)) +
                     "%");
}

Variant FormatCurrency(BuiltinCall& call) {
    const auto& fs = platform::CurrentFormatSettings();
    const double value = Number(call, 0);
    std::int32_t digits = IntegerOr(call, 1, -1);
    if (digits == -1) digits = fs.CurrencyDecimals;
    Require(digits >= 0 && digits <= 99);
    // When the script does not choose, parentheses follow the locale's negative currency format,
    // where 0 is the style that uses them.
    const bool parens = Tristate(call, 3, fs.NegCurrFormat == 0);
    // FormatFixed gets the magnitude and no parentheses, because the sign has to go outside the
    // symbol: -5 becomes -$5.00 or ($5.00), not $-5.00.
    std::string amount = FormatFixed(std::fabs(value), digits, Tristate(call, 2, true), false,
                                     Tristate(call, 4, true));
    const std::string& symbol = fs.CurrencyString;
    // The locale's format places the symbol: 1 after the amount, 2 before it with a space, 3 after
    // it with a space, and any other value directly before it.
    switch (fs.CurrencyFormat) {
        case 1:
            amount += symbol;
            break;
        case 2:
            amount = symbol + " " + amount;
            break;
        case 3:
            amount += " " + symbol;
            break;
        default:
            amount = symbol + amount;
            break;
    }
    if (value < 0) amount = parens ? "(" + amount + ")" : "-" + amount;
    return TextValue(std::move(amount));
}

// FormatDateTime(date[, vbGeneralDate | vbLongDate | vbShortDate | vbLongTime | vbShortTime])
Variant FormatDateTime(BuiltinCall& call) {
    const TDateTime value = DateArg(call, 0);
    const std::int32_t format = IntegerOr(call, 1, 0);
    const auto& fs = platform::CurrentFormatSettings();
    switch (format) {
        case 0:
            return TextValue(platform::VarToStr(Variant::FromDate(value)));
        case 1:
            return TextValue(platform::FormatDateTime(fs.LongDateFormat, value));
        case 2:
            return TextValue(platform::DateToStr(value));
        case 3:
            return TextValue(platform::TimeToStr(value));
        case 4:
            // In the platform's patterns "nn" means minutes; "mm" also serves for months.
            return TextValue(platform::FormatDateTime("hh:nn", value));
        default:
            RaiseRuntime(kErrInvalidCall);
    }
}

}  // namespace

// Some script names differ from the functions behind them: Date is Today, Time is TimeOfDay, and
// DateValue and TimeValue are DateValueOf and TimeValueOf. The C++ DateValue only wraps a result
// and is not registered.
void AddDateBuiltins(void (*add)(BuiltinInfo info)) {
    add({"Now", Now, 0, 0, {}});
    add({"Date", Today, 0, 0, {}});
    add({"Time", TimeOfDay, 0, 0, {}});
    add({"Year", Year, 1, 1, {}});
    add({"Month", Month, 1, 1, {}});
    add({"Day", Day, 1, 1, {}});
    add({"Hour", Hour, 1, 1, {}});
    add({"Minute", Minute, 1, 1, {}});
    add({"Second", Second, 1, 1, {}});
    add({"Weekday", Weekday, 1, 2, {}});
    add({"WeekdayName", WeekdayName, 1, 3, {}});
    add({"MonthName", MonthName, 1, 2, {}});
    add({"DateSerial", DateSerial, 3, 3, {}});
    add({"TimeSerial", TimeSerial, 3, 3, {}});
    add({"DateValue", DateValueOf, 1, 1, {}});
    add({"TimeValue", TimeValueOf, 1, 1, {}});
    add({"DateAdd", DateAdd, 3, 3, {}});
    add({"DateDiff", DateDiff, 3, 5, {}});
    add({"DatePart", DatePart, 2, 4, {}});
    add({"FormatNumber", FormatNumber, 1, 5, {}});
    add({"FormatPercent", FormatPercent, 1, 5, {}});
    add({"FormatCurrency", FormatCurrency, 1, 5, {}});
    add({"FormatDateTime", FormatDateTime, 1, 2, {}});
}

}  // namespace koralind::script::vbscript

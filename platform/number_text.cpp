/*
 * Converts integers, floats and scaled currency to text and back, and between the float and
 * integer forms. Float and currency text passes through DecimalDigits in both directions: a parse
 * fills one and then checks the range, a format makes one from the value and hands it to
 * GeneralText or, with a picture, to FormatDecimal. The Try functions return false for refused
 * input, and the raising forms wrap them. Format settings come in as a parameter, and nothing is
 * kept between calls.
 */
#include "platform/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "platform/convert_error.h"
#include "platform/decimal_digits.h"
#include "platform/number_picture.h"

namespace koralind::platform {
namespace {

// Fifteen significant decimal digits survive a trip through a double, so noise such as 0.1 + 0.2 =
// 0.30000000000000004 does not show.
constexpr int kFloatDigits = 15;
// In fixed form a float with more integer digits than this is shown in general format.
constexpr int kMaxFixedIntegerDigits = 18;
// A double holds 2^63 exactly but not the largest int64, 2^63 - 1, so the range test is a strict
// "below".
constexpr double kTwoTo63 = 9223372036854775808.0;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the integer syntax into a magnitude no larger than limit (decimal) or hexLimit
// (hexadecimal, whose value is then taken as two's complement).
bool ScanInteger(std::string_view text, std::uint64_t limitPositive, std::uint64_t hexLimit,
                 bool& negative, bool& hex, std::uint64_t& magnitude) {
    size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    hex = false;
    if (pos < text.size() && text[pos] == '$') {
        hex = true;
        ++pos;
    } else if (pos + 1 < text.size() && text[pos] == '0' &&
               (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        hex = true;
        pos += 2;
    }
    if (pos == text.size()) return false;
    const unsigned base = hex ? 16 : 10;
    // A negative decimal may go one further: -2147483648 fits an int32, 2147483648 does not.
    const std::uint64_t limit = hex ? hexLimit : limitPositive + (negative ? 1 : 0);
    // magnitude * base + digit stays within limit exactly when magnitude is below limit / base,
    // or equal to it with a digit no larger than limit's last: two divisions a number, not one a
    // digit (a search's filter holds a hundred thousand numbers).
    const std::uint64_t cutoff = limit / base;
    const auto lastDigit = static_cast<unsigned>(limit % base);
    magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = HexDigitValue(text[pos]);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) return false;
        // For the int32 limit 2147483647 cutoff is 214748364 and lastDigit 7, so a final 8 after
        // 214748364 is refused before the multiplication.
        if (magnitude > cutoff || (magnitude == cutoff && static_cast<unsigned>(digit) > lastDigit))
            return false;
        magnitude = magnitude * base + static_cast<unsigned>(digit);
    }
    return true;
}

template <typename Int>
bool TryStrToSigned(std::string_view text, Int& value) {
    using Unsigned = std::make_unsigned_t<Int>;
    bool negative = false;
    bool hex = false;
    std::uint64_t magnitude = 0;
    if (!ScanInteger(text, static_cast<std::uint64_t>(std::numeric_limits<Int>::max()),
                     std::numeric_limits<Unsigned>::max(), negative, hex, magnitude)) {
        return false;
    }
    Unsigned bits = static_cast<Unsigned>(magnitude);
    // Negating unsigned cannot overflow, even for the magnitude of the smallest Int.
    if (negative) bits = static_cast<Unsigned>(Unsigned{0} - bits);
    value = static_cast<Int>(bits);
    return true;
}

// Half to even, whatever the floating-point environment's rounding mode.
double RoundHalfEven(double value) {
    // std::round takes ties away from zero; an odd result of a tie then steps back: 2.5 goes to 3
    // and then 2, 3.5 stays at 4, -2.5 ends at -2. Not-a-number and infinities pass through
    // unchanged.
    const double rounded = std::round(value);
    if (std::fabs(rounded - value) == 0.5 && std::fmod(rounded, 2.0) != 0.0) {
        return rounded - std::copysign(1.0, value);
    }
    return rounded;
}

bool TryDoubleToInt64(double whole, std::int64_t& result) {
    // Written as a negated test so that not-a-number, for which both comparisons are false, is
    // refused too. The cast of a value out of range would be undefined.
    if (!(whole >= -kTwoTo63 && whole < kTwoTo63)) return false;
    result = static_cast<std::int64_t>(whole);
    return true;
}

std::string SpecialFloatText(double value) {
    if (std::isnan(value)) return "NAN";
    return value < 0 ? "-INF" : "INF";
}

// The value is 0.digits times ten to the exponent, so a positive exponent counts the integer
// digits. Digits "1" with exponent 16 give "1E15", "15" with -4 give "1.5E-5", and "1" with -3 is
// still written out as "0.0001".
std::string GeneralText(const DecimalDigits& number, const FormatSettings& fs) {
    if (number.IsZero()) return "0";
    std::string text = number.negative ? "-" : "";
    const std::string& digits = number.digits;
    const int exponent = number.exponent;
    if (exponent > kFloatDigits || exponent < -3) {
        text += digits[0];
        if (digits.size() > 1) text.append(fs.DecimalSeparator).append(digits, 1);
        text += 'E';
        text += std::to_string(exponent - 1);
    } else if (exponent <= 0) {
        text.append("0").append(fs.DecimalSeparator).append(static_cast<size_t>(-exponent), '0');
        text += digits;
    } else {
        const size_t integerDigits = static_cast<size_t>(exponent);
        text.append(digits, 0, integerDigits);
        if (digits.size() < integerDigits) text.append(integerDigits - digits.size(), '0');
        if (digits.size() > integerDigits) {
            text.append(fs.DecimalSeparator).append(digits, integerDigits);
        }
    }
    return text;
}

// FormatDecimal gives no text when the integer part is too long; the number as it came in, not
// rounded for the picture, is then shown.
std::string FormatPicture(std::string_view pattern, const DecimalDigits& number,
                          int maxFixedIntegerDigits, const FormatSettings& fs) {
    if (pattern.empty()) return GeneralText(number, fs);
    std::optional<std::string> text = FormatDecimal(pattern, number, maxFixedIntegerDigits, fs);
    return text ? std::move(*text) : GeneralText(number, fs);
}

bool TryScaledCurrency(const DecimalDigits& number, std::int64_t& scaled) {
    std::uint64_t magnitude = 0;
    if (!number.TryToScaledInteger(4, magnitude)) return false;
    // The magnitude of the smallest int64 is one more than that of the largest, so negative
    // amounts get one more.
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) +
        (number.negative ? 1 : 0);
    if (magnitude > limit) return false;
    scaled = number.negative ? static_cast<std::int64_t>(std::uint64_t{0} - magnitude)
                             : static_cast<std::int64_t>(magnitude);
    return true;
}

}  // namespace

// The longest value, -9223372036854775808, takes 20 characters. to_chars writes no terminator, so
// the length comes from result.ptr.
std::string IntToStr(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

bool TryStrToInt(std::string_view text, std::int32_t& value) {
    return TryStrToSigned(text, value);
}

bool TryStrToInt64(std::string_view text, std::int64_t& value) {
    return TryStrToSigned(text, value);
}

std::int32_t StrToInt(std::string_view text) {
    std::int32_t value = 0;
    if (!TryStrToInt(text, value)) RaiseInvalidText(text, "integer value");
    return value;
}

std::int64_t StrToInt64(std::string_view text) {
    std::int64_t value = 0;
    if (!TryStrToInt64(text, value)) RaiseInvalidText(text, "integer value");
    return value;
}

std::string FloatToStr(double value, const FormatSettings& fs) {
    if (!std::isfinite(value)) return SpecialFloatText(value);
    return GeneralText(DecimalDigits::FromDouble(value, kFloatDigits), fs);
}

bool TryStrToFloat(std::string_view text, double& value, const FormatSettings& fs) {
    DecimalDigits number;
    if (!DecimalDigits::TryParse(text, fs.DecimalSeparator, number)) return false;
    return number.TryToDouble(value);
}

double StrToFloat(std::string_view text, const FormatSettings& fs) {
    double value = 0;
    if (!TryStrToFloat(text, value, fs)) RaiseInvalidText(text, "floating point value");
    return value;
}

std::string CurrToStr(std::int64_t scaled, const FormatSettings& fs) {
    return GeneralText(DecimalDigits::FromScaled(scaled, 4), fs);
}

// No double comes between: the largest amount, 922337203685477.5807, has 19 digits, more than a
// double keeps.
bool TryStrToCurr(std::string_view text, std::int64_t& scaled, const FormatSettings& fs) {
    DecimalDigits number;
    if (!DecimalDigits::TryParse(text, fs.DecimalSeparator, number)) return false;
    return TryScaledCurrency(number, scaled);
}

std::int64_t StrToCurr(std::string_view text, const FormatSettings& fs) {
    std::int64_t scaled = 0;
    if (!TryStrToCurr(text, scaled, fs)) RaiseInvalidText(text, "floating point value");
    return scaled;
}

// The product is computed in double, so a tie is judged on it and not on the decimal text of
// value. Infinities and not-a-number reach the range check and fail there.
bool TryFloatToCurr(double value, std::int64_t& scaled) {
    return TryDoubleToInt64(RoundHalfEven(value * kCurrencyScale), scaled);
}

std::int64_t FloatToCurr(double value) {
    std::int64_t scaled = 0;
    if (!TryFloatToCurr(value, scaled)) RaiseInvalidText(FloatToStr(value), "currency value");
    return scaled;
}

double CurrToFloat(std::int64_t scaled) {
    return static_cast<double>(scaled) / kCurrencyScale;
}

bool TryRoundToInt64(double value, std::int64_t& result) {
    return TryDoubleToInt64(RoundHalfEven(value), result);
}

bool TryTruncToInt64(double value, std::int64_t& result) {
    return TryDoubleToInt64(std::trunc(value), result);
}

std::string FormatFloat(std::string_view pattern, double value, const FormatSettings& fs) {
    if (!std::isfinite(value)) return SpecialFloatText(value);
    // Taking 15 digits first makes ties decimal: 1.005, held as slightly less, becomes 1.005 again
    // and shows as 1.01 with "0.00".
    const DecimalDigits number = DecimalDigits::FromDouble(value, kFloatDigits);
    return FormatPicture(pattern, number, kMaxFixedIntegerDigits, fs);
}

std::string FormatCurr(std::string_view pattern, std::int64_t scaled, const FormatSettings& fs) {
    const DecimalDigits number = DecimalDigits::FromScaled(scaled, 4);
    // No currency value comes near this limit, so the picture is used at any size.
    return FormatPicture(pattern, number, std::numeric_limits<int>::max(), fs);
}

}  // namespace koralind::platform

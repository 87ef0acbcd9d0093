/*
 * Builds the texts that numeric fields show, in general, fixed and currency form. The fixed and
 * currency forms make a digit pattern and leave the rounding and separators to FormatFloat; the
 * currency form then places the sign and currency string around the result. The general form
 * rewrites the output of std::to_chars in the platform's style.
 */
#include "platform/db/field_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/number_text.h"

namespace koralind::platform::db {
namespace {

// Two digits give "0.00", or "#,##0.00" with thousands; zero digits give no decimal point.
std::string DecimalPattern(int digits, bool thousands) {
    std::string pattern = thousands ? "#,##0" : "0";
    if (digits > 0) pattern += "." + std::string(static_cast<std::size_t>(digits), '0');
    return pattern;
}

// The sixteen negative currency patterns; "$" stands for the currency string, "1" for the
// number.
constexpr std::string_view kNegativeCurrency[16] = {
    "($1)", "-$1",  "$-1",  "$1-",  "(1$)", "-1$",  "1-$",   "1$-",
    "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)",
};
constexpr std::string_view kPositiveCurrency[4] = {"$1", "1$", "$ 1", "1 $"};

std::string FillCurrency(std::string_view pattern, const std::string& number,
                         const std::string& currency) {
    std::string result;
    // One pass over the pattern, so a '$' or '1' inside the currency string or the number is not
    // replaced again.
    for (char c : pattern) {
        if (c == '$') {
            result += currency;
        } else if (c == '1') {
            result += number;
        } else {
            result += c;
        }
    }
    return result;
}

}  // namespace

std::string FloatToTextGeneral(double value, int precision, const FormatSettings& fs) {
    precision = std::clamp(precision, 1, 18);
    if (precision == 15 || !std::isfinite(value)) return FloatToStr(value, fs);
    char buffer[64];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    std::string result;
    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    const std::size_t point = mantissa.find('.');
    if (point != std::string::npos) mantissa.replace(point, 1, fs.DecimalSeparator);
    result = mantissa;
    if (e != std::string::npos) {
        int exponent = 0;
        // to_chars writes at least two exponent digits and a sign, and from_chars does not accept
        // a '+', so that is skipped. 12345678 with precision 7 arrives as "1.234568e+07" and
        // leaves as "1.234568E7".
        std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0),
                        text.data() + text.size(), exponent);
        result += "E" + std::to_string(exponent);
    }
    return result;
}

std::string FloatToTextFixed(double value, int digits, const FormatSettings& fs) {
    return FormatFloat(DecimalPattern(digits, false), value, fs);
}

std::string FloatToTextCurrency(double value, int digits, const FormatSettings& fs) {
    const std::string number = FormatFloat(DecimalPattern(digits, true), std::fabs(value), fs);
    // The sign is judged on the rounded text: -0.001 with two digits becomes "0.00", has no digit
    // from 1 to 9 and takes the positive pattern, so no negative zero is shown.
    const bool negative = value < 0 && number.find_first_of("123456789") != std::string::npos;
    if (negative) {
        return FillCurrency(kNegativeCurrency[std::clamp(fs.NegCurrFormat, 0, 15)], number,
                            fs.CurrencyString);
    }
    return FillCurrency(kPositiveCurrency[std::clamp(fs.CurrencyFormat, 0, 3)], number,
                        fs.CurrencyString);
}

}  // namespace koralind::platform::db

/*
 * Carries numbers between doubles, scaled integers and text by way of a digit string and an
 * exponent. FromDouble, FromScaled and TryParse build that form and finish in Normalize, which
 * strips trailing zeros and gives zero a single shape. The two public rounding methods turn their
 * argument into a count of digits to keep and pass it to RoundAt. TryToDouble and
 * TryToScaledInteger read the digits back without changing them and rely on the first digit being
 * nonzero.
 */
#include "platform/decimal_digits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace koralind::platform {
namespace {

// Exponents beyond this are overflow or underflow for every type read from the digits, so capping
// them keeps the arithmetic in range without changing any result.
constexpr long long kExponentCap = 1'000'000;
// The largest 64-bit value, 18446744073709551615, has 20 digits.
constexpr int kMaxUint64Digits = 20;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

long long CapExponent(long long exponent) {
    return std::clamp(exponent, -kExponentCap, kExponentCap);
}

}  // namespace

DecimalDigits DecimalDigits::FromDouble(double value, int significantDigits) {
    // Scientific form with significantDigits digits: "d.ddde+XX".
    char buffer[64];
    // Without the sign the text starts with a digit. For 1234.5 and 3 digits it is "1.23e+03",
    // which becomes digits "123" and exponent 4, that is 0.123 × 10^4.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific, significantDigits - 1);
    DecimalDigits number;
    number.negative = value < 0;
    const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    const size_t exponentMark = text.find('e');
    for (char c : text.substr(0, exponentMark)) {
        if (IsDigit(c)) number.digits += c;
    }
    int exponent = 0;
    std::string_view exponentText = text.substr(exponentMark + 1);
    // std::from_chars accepts a minus sign but no plus sign.
    if (!exponentText.empty() && exponentText[0] == '+') exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    number.exponent = exponent + 1;
    number.Normalize();
    return number;
}

DecimalDigits DecimalDigits::FromScaled(std::int64_t scaled, int decimals) {
    DecimalDigits number;
    number.negative = scaled < 0;
    // Negating in unsigned arithmetic also covers the smallest int64, whose magnitude has no
    // signed counterpart.
    const std::uint64_t magnitude = scaled < 0
                                        ? std::uint64_t{0} - static_cast<std::uint64_t>(scaled)
                                        : static_cast<std::uint64_t>(scaled);
    number.digits = std::to_string(magnitude);
    // For scaled -12500 with 4 decimals the exponent is 5 - 4 = 1, and Normalize leaves "125":
    // -0.125 × 10 = -1.25.
    number.exponent = static_cast<int>(number.digits.size()) - decimals;
    number.Normalize();
    return number;
}

bool DecimalDigits::TryParse(std::string_view text, std::string_view decimalSeparator,
                             DecimalDigits& number) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    DecimalDigits parsed;
    size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        parsed.negative = text[pos] == '-';
        ++pos;
    }
    std::string mantissa;
    // Stays -1 until a separator is met, so a second separator ends the loop.
    long long integerDigits = -1;
    for (; pos < text.size(); ++pos) {
        if (IsDigit(text[pos])) {
            mantissa += text[pos];
        } else if (integerDigits < 0 && !decimalSeparator.empty() &&
                   text.substr(pos).starts_with(decimalSeparator)) {
            integerDigits = static_cast<long long>(mantissa.size());
            // The loop's own ++pos steps over the last byte of the separator, which may be several
            // bytes long.
            pos += decimalSeparator.size() - 1;
        } else {
            break;
        }
    }
    if (mantissa.empty()) return false;
    if (integerDigits < 0) integerDigits = static_cast<long long>(mantissa.size());
    long long exponent = 0;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        bool negativeExponent = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            negativeExponent = text[pos] == '-';
            ++pos;
        }
        if (pos == text.size() || !IsDigit(text[pos])) return false;
        for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
            // Capping after each digit keeps the product in range however long the exponent text
            // is.
            exponent = CapExponent(exponent * 10 + (text[pos] - '0'));
        }
        if (negativeExponent) exponent = -exponent;
    }
    if (pos != text.size()) return false;
    // A mantissa of zeros only gives npos; std::min turns that into its length, because substr
    // throws when the start lies past the end.
    const size_t leadingZeros = std::min(mantissa.find_first_not_of('0'), mantissa.size());
    parsed.digits = mantissa.substr(leadingZeros);
    // "0012.50" has mantissa "001250", integerDigits 4 and leadingZeros 2, so the exponent is 2
    // and the value 0.125 × 10^2.
    parsed.exponent = static_cast<int>(
        CapExponent(integerDigits - static_cast<long long>(leadingZeros) + exponent));
    parsed.Normalize();
    // Assigned only here, so a failed parse leaves the caller's number as it was.
    number = std::move(parsed);
    return true;
}

void DecimalDigits::RoundToDecimals(int decimals) {
    // The exponent counts the digits before the decimal point: 12.345 (exponent 2) to 2 decimals
    // keeps 4 digits and gives 12.35.
    RoundAt(static_cast<long long>(exponent) + decimals);
}

void DecimalDigits::RoundToSignificant(int count) {
    RoundAt(count);
}

void DecimalDigits::RoundAt(long long keep) {
    if (keep >= static_cast<long long>(digits.size())) return;
    if (keep < 0) {
        digits.clear();
        return;
    }
    const bool roundUp = digits[static_cast<size_t>(keep)] >= '5';
    digits.resize(static_cast<size_t>(keep));
    if (roundUp) {
        auto it = digits.rbegin();
        for (; it != digits.rend() && *it == '9'; ++it) *it = '0';
        // The carry ran through every kept digit, or none was kept. 9.96 to 1 decimal goes from
        // "99" to "00" to "100" with exponent 2, which Normalize shortens to "1": 0.1 × 10^2 = 10.
        if (it == digits.rend()) {
            digits.insert(digits.begin(), '1');
            ++exponent;
        } else {
            ++*it;
        }
    }
    Normalize();
}

void DecimalDigits::Normalize() {
    const size_t last = digits.find_last_not_of('0');
    digits.resize(last == std::string::npos ? 0 : last + 1);
    if (digits.empty()) {
        negative = false;
        exponent = 0;
    }
}

bool DecimalDigits::TryToDouble(double& value) const {
    if (IsZero()) {
        value = 0;
        return true;
    }
    const std::string text = "0." + digits + "e" + std::to_string(exponent);
    double result = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (error == std::errc::result_out_of_range) {
        // The same error reports overflow and underflow. As the first digit is nonzero, a positive
        // exponent means a value of at least 1, so it can only be overflow.
        if (exponent > 0) return false;
        result = 0;
    } else if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(result)) {
        return false;
    }
    value = negative ? -result : result;
    return true;
}

bool DecimalDigits::TryToScaledInteger(int decimals, std::uint64_t& magnitude) const {
    magnitude = 0;
    if (IsZero()) return true;
    const long long length = static_cast<long long>(digits.size());
    const long long keep = static_cast<long long>(exponent) + decimals;
    // With a nonzero first digit, more than 20 integer digits cannot fit.
    if (keep > kMaxUint64Digits) return false;
    std::uint64_t result = 0;
    for (long long i = 0; i < keep; ++i) {
        // Positions past the stored digits count as zeros: 1.2 with 4 decimals keeps 5 digits and
        // gives 12000.
        const unsigned digit = i < length ? static_cast<unsigned>(digits[i] - '0') : 0;
        if (__builtin_mul_overflow(result, 10u, &result) ||
            __builtin_add_overflow(result, digit, &result)) {
            return false;
        }
    }
    if (keep < length && keep >= 0) {
        // Trailing zeros are never stored, so a dropped part of exactly "5" is a tie.
        const char first = digits[static_cast<size_t>(keep)];
        const bool tie = first == '5' && keep + 1 == length;
        // With 0 decimals, 2.5 stays at 2 and 3.5 becomes 4, while 2.51 is no tie and becomes 3.
        const bool roundUp = tie ? result % 2 != 0 : first >= '5';
        if (roundUp && __builtin_add_overflow(result, 1u, &result)) return false;
    }
    magnitude = result;
    return true;
}

}  // namespace koralind::platform

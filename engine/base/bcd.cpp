#include "engine/base/bcd.h"

#include <cmath>
#include <string>
#include <string_view>

#include "engine/base/numeric_helpers.h"
#include "platform/convert_error.h"
#include "platform/number_text.h"

namespace koralind::engine {

namespace {

// The stored form goes through text with "." as separator, whatever the current settings say: the
// separator is removed again, so only the digits matter.
const platform::FormatSettings& FixedSettings() {
    static const platform::FormatSettings settings{};
    return settings;
}

// "##############0" and, with decimals, "." and that many zeros: at least one integer digit,
// exactly the given decimals, no thousand separators.
std::string FixedPattern(int decimals) {
    std::string pattern = "##############0";
    if (decimals > 0) pattern.append(".").append(static_cast<size_t>(decimals), '0');
    return pattern;
}

bool AllDigits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// "[-]digits[.decimals]" as the fixed pattern writes it, to the stored form at the given scale.
// Anything else (the general format of a value too large for the pattern, "NAN", "INF") is
// refused, as is a value whose digits do not fit 64 bits.
bool StoredFromFixedText(std::string_view text, int decimals, std::int64_t& bcd) {
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    const size_t dot = text.find('.');
    const std::string_view integer = text.substr(0, dot);
    std::string fraction(dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1));
    if (integer.empty() || !AllDigits(integer) || !AllDigits(fraction)) return false;
    if (fraction.size() > static_cast<size_t>(decimals)) return false;
    fraction.append(static_cast<size_t>(decimals) - fraction.size(), '0');
    std::string digits = std::string(integer) + fraction;
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    std::string stored = negative && !zero ? "-" : "";
    stored.append(digits).push_back(static_cast<char>('0' + decimals));
    return platform::TryStrToInt64(stored, bcd);
}

// The stored value as "[-]digits[.decimals]" with at least one integer digit.
std::string FixedTextOf(std::int64_t bcd) {
    std::string digits = platform::IntToStr(bcd);
    const bool negative = digits.front() == '-';
    if (negative) digits.erase(0, 1);
    const size_t scale = static_cast<size_t>(digits.back() - '0');
    digits.pop_back();
    if (digits.size() < scale) digits.insert(0, scale - digits.size(), '0');
    std::string integer = digits.substr(0, digits.size() - scale);
    if (integer.empty()) integer = "0";
    std::string text = negative ? "-" : "";
    text.append(integer);
    if (scale > 0) text.append(".").append(digits.substr(digits.size() - scale));
    return text;
}

bool ValidScale(int decimals) {
    return decimals >= 0 && decimals <= kMaxBCDScale;
}

}  // namespace

bool TryFloatToBCD(int decimals, double x, std::int64_t& bcd) {
    bcd = 0;
    if (!ValidScale(decimals) || !std::isfinite(x)) return false;
    const double rounded = RoundToScale(decimals, x);
    const std::string text =
        platform::FormatFloat(FixedPattern(decimals), rounded, FixedSettings());
    if (StoredFromFixedText(text, decimals, bcd)) return true;
    bcd = 0;
    return false;
}

bool TryCurrencyToBCD(int decimals, std::int64_t currency, std::int64_t& bcd) {
    bcd = 0;
    if (!ValidScale(decimals)) return false;
    const std::int64_t rounded = RoundCurrency(decimals, currency);
    const std::string text = platform::FormatCurr(FixedPattern(decimals), rounded, FixedSettings());
    if (StoredFromFixedText(text, decimals, bcd)) return true;
    bcd = 0;
    return false;
}

bool TryBCDToCurrency(std::int64_t bcd, std::int64_t& currency) {
    if (platform::TryStrToCurr(FixedTextOf(bcd), currency, FixedSettings())) return true;
    currency = 0;
    return false;
}

std::int64_t FloatToBCD(int decimals, double x) {
    std::int64_t bcd;
    if (!TryFloatToBCD(decimals, x, bcd))
        platform::RaiseInvalidText(platform::FloatToStr(x, FixedSettings()), "BCD value");
    return bcd;
}

std::int64_t CurrencyToBCD(int decimals, std::int64_t currency) {
    std::int64_t bcd;
    if (!TryCurrencyToBCD(decimals, currency, bcd))
        platform::RaiseInvalidText(platform::CurrToStr(currency, FixedSettings()), "BCD value");
    return bcd;
}

std::int64_t BCDToCurrency(std::int64_t bcd) {
    std::int64_t currency;
    if (!TryBCDToCurrency(bcd, currency))
        platform::RaiseInvalidText(FixedTextOf(bcd), "currency value");
    return currency;
}

double BCDToFloat(std::int64_t bcd) {
    double value = 0.0;
    platform::TryStrToFloat(FixedTextOf(bcd), value, FixedSettings());
    return value;
}

}  // namespace koralind::engine

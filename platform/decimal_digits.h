#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace koralind::platform {

// A decimal number as a sign, its significant digits and an exponent:
// value = 0.digits × 10^exponent. digits has no leading or trailing zeros and is empty for zero.
// The text conversions round and format in this form so that no step depends on binary rounding.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;

    bool IsZero() const { return digits.empty(); }

    // The double correctly rounded to at most significantDigits digits (value must be finite).
    static DecimalDigits FromDouble(double value, int significantDigits);
    // An integer scaled by 10^decimals, exactly.
    static DecimalDigits FromScaled(std::int64_t scaled, int decimals);
    // Leading and trailing blanks, an optional sign, digits with at most one decimalSeparator (at
    // least one digit), an optional exponent ("E" or "e", optional sign, digits).
    static bool TryParse(std::string_view text, std::string_view decimalSeparator,
                         DecimalDigits& number);

    // Half away from zero, to the given number of decimals or significant digits.
    void RoundToDecimals(int decimals);
    void RoundToSignificant(int count);

    // The nearest double; false when it overflows (values too small become zero).
    bool TryToDouble(double& value) const;
    // The magnitude × 10^decimals rounded half to even; false when it does not fit 64 bits.
    bool TryToScaledInteger(int decimals, std::uint64_t& magnitude) const;

private:
    void RoundAt(long long keep);
    void Normalize();
};

}  // namespace koralind::platform

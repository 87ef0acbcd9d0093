#pragma once

#include <cstdint>

namespace koralind::engine {

// The stored BCD form: a signed 64-bit integer, sign × (digits × 10 + scale), where digits are the
// value's decimal digits without a separator and scale (0..9) is the number of decimals among
// them. 12.5 at scale 2 is 1250 × 10 + 2 = 12502; -12.5 at scale 1 is -1251.

// The highest scale one digit of the stored form can hold.
inline constexpr int kMaxBCDScale = 9;

// x rounded with RoundToScale to decimals places and stored at that scale. False (and 0) for a
// scale outside 0..9, for not-a-number and infinities, and when the digits do not fit the form.
bool TryFloatToBCD(int decimals, double x, std::int64_t& bcd);
// A currency value (scaled by 10,000) rounded with RoundCurrency and stored at decimals places.
bool TryCurrencyToBCD(int decimals, std::int64_t currency, std::int64_t& bcd);
// The stored value read as a currency, rounded half to even at the fourth decimal; false when it
// lies outside the currency range.
bool TryBCDToCurrency(std::int64_t bcd, std::int64_t& currency);

// As the Try forms; raise the platform's EConvertError where those answer false.
std::int64_t FloatToBCD(int decimals, double x);
std::int64_t CurrencyToBCD(int decimals, std::int64_t currency);
std::int64_t BCDToCurrency(std::int64_t bcd);
// Every stored value has a float value (the nearest double to its decimal form).
double BCDToFloat(std::int64_t bcd);

}  // namespace koralind::engine

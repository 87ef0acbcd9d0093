// The operator steps of expression evaluation: unary operators, comparisons, AND and OR,
// arithmetic over numbers, dates, times and strings, and the numeric conversions.
//
// Integers (smallint, integer, word) compute in 32 bits and wrap as the stored width does.
// BCD values compute as currency (four decimals) held in 128 bits, so products and quotients
// never overflow; a BCD result that its stored form cannot hold is NULL, like a division by zero.

#include <cmath>
#include <limits>
#include <string_view>

#include "engine/base/bcd.h"
#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/expr/expression_evaluator.h"
#include "engine/expr/expression_types.h"
#include "engine/format/field_types.h"
#include "engine/lang/language_support.h"

namespace koralind::engine {

namespace {

using Int128 = __int128;

// A currency value counts ten-thousandths, so 2.5 is held as 25,000. This must stay ten to the
// power of kCurrencyDecimals, because the conversions below use both.
constexpr std::int64_t kCurrencyUnit = 10'000;
constexpr int kCurrencyDecimals = 4;
// Held as a double so that a day count times it is computed in floating point; in 32-bit integers
// the milliseconds would overflow after 24 days.
constexpr double kMSecsPerDay = kMillisecondsPerDay;
// Comparison outcome of values that have no order (a NaN float, types that never meet).
constexpr int kUnordered = 2;

// Zero or a negative n gives 1, so callers subtract the scales in the order that leaves n at zero
// or above. 10^38 is the largest power that fits.
Int128 PowerOfTen(int n) {
    Int128 result = 1;
    for (int i = 0; i < n; ++i) result *= 10;
    return result;
}

// Quotient rounded half away from zero.
Int128 DivideRounded(Int128 dividend, Int128 divisor) {
    // Integer division truncates, so the sign is set aside and half the divisor is added to the
    // magnitude: 25 / 10 gives (25 + 5) / 10 = 3, and -25 / 10 gives -3. The divisor must not be
    // zero.
    const bool negative = (dividend < 0) != (divisor < 0);
    const Int128 a = dividend < 0 ? -dividend : dividend;
    const Int128 b = divisor < 0 ? -divisor : divisor;
    const Int128 quotient = (a + b / 2) / b;
    return negative ? -quotient : quotient;
}

// The exact currency value (scaled by 10,000) of a stored BCD; more than four decimals round.
Int128 BcdToCurrency128(std::int64_t bcd) {
    const bool negative = bcd < 0;
    // Widened before the negation, because the smallest 64-bit value has no positive counterpart
    // in 64 bits.
    const Int128 magnitude = negative ? -Int128{bcd} : Int128{bcd};
    // The last decimal digit of the stored form is the scale and the rest are the digits. 123452
    // is 12345 at scale 2, or 123.45, which becomes 12345 * 100 = 1,234,500 in currency.
    const int scale = static_cast<int>(magnitude % 10);
    const Int128 digits = magnitude / 10;
    const Int128 currency = scale <= kCurrencyDecimals
                                ? digits * PowerOfTen(kCurrencyDecimals - scale)
                                : DivideRounded(digits, PowerOfTen(scale - kCurrencyDecimals));
    return negative ? -currency : currency;
}

// The stored BCD of a currency value at the given scale (rounded half away from zero); false
// when the stored form cannot hold it.
bool Currency128ToBcd(Int128 currency, int scale, std::int64_t& bcd) {
    // The scale ends up as the last digit of the stored form, so it is checked before anything is
    // built from it. On false, bcd keeps its old value.
    if (scale < 0 || scale > kMaxBCDScale) return false;
    const bool negative = currency < 0;
    Int128 magnitude = negative ? -currency : currency;
    // The reverse of BcdToCurrency128: 1,234,500 at scale 2 becomes 12,345, stored as 123452. A
    // scale below four drops decimals here, so this is where results get rounded to their column's
    // precision.
    magnitude = scale <= kCurrencyDecimals
                    ? DivideRounded(magnitude, PowerOfTen(kCurrencyDecimals - scale))
                    : magnitude * PowerOfTen(scale - kCurrencyDecimals);
    const Int128 stored = magnitude * 10 + scale;
    // The sign is still set aside, so one comparison covers both directions, and the narrowing
    // below cannot lose digits.
    if (stored > std::numeric_limits<std::int64_t>::max()) return false;
    bcd = static_cast<std::int64_t>(negative ? -stored : stored);
    return true;
}

// A word must be read unsigned, or 65,535 would come back as -1. Types not listed are read as 32
// bits, so callers have to deal with floats and BCD values first. The 64-bit return value holds
// every case without loss.
std::int64_t ReadInteger(const TExpToken& value) {
    switch (value.Type) {
        case fldSmallInt:
        case fldBoolean:
            return value.Read<std::int16_t>();
        case fldWord:
            return value.Read<std::uint16_t>();
        default:
            return value.Read<std::int32_t>();
    }
}

// A BCD is converted directly and not by way of currency, which would round it to four decimals
// first.
double ReadFloat(const TExpToken& value) {
    switch (value.Type) {
        case fldFloat:
        case fldTimestamp:
            return value.Read<double>();
        case fldBCD:
            return BCDToFloat(value.Read<std::int64_t>());
        default:
            return static_cast<double>(ReadInteger(value));
    }
}

// Integers are scaled up to match: 7 becomes 70,000. A float must not get here, since its bytes
// would be read as an integer.
Int128 ReadCurrency(const TExpToken& value) {
    if (value.Type == fldBCD) return BcdToCurrency128(value.Read<std::int64_t>());
    return Int128{ReadInteger(value)} * kCurrencyUnit;
}

// A NaN is neither less than, greater than nor equal to anything, so it fails all three tests and
// comes out as kUnordered.
template <class T>
int Order(T a, T b) {
    if (a < b) return -1;
    if (b < a) return 1;
    return a == b ? 0 : kUnordered;
}

// A date meeting a timestamp compares as the milliseconds of its midnight.
double ReadMoment(const TExpToken& value) {
    // The multiplication runs in double because kMSecsPerDay is one; day 2 becomes 172,800,000.
    if (value.Type == fldDate) return value.Read<std::int32_t>() * kMSecsPerDay;
    return value.Read<double>();
}

// A BCD or integer value scaled to the highest BCD scale: exact for every stored value, where
// a currency value would round away the decimals beyond the fourth.
Int128 ReadExactDecimal(const TExpToken& value) {
    // Both operands of a comparison are brought to the same scale, so their digits compare
    // directly: 12.5 stored as 1251 and 12.50 stored as 12502 give the same number here.
    if (value.Type != fldBCD) return Int128{ReadInteger(value)} * PowerOfTen(kMaxBCDScale);
    const std::int64_t bcd = value.Read<std::int64_t>();
    const Int128 magnitude = bcd < 0 ? -Int128{bcd} : Int128{bcd};
    const int scale = static_cast<int>(magnitude % 10);
    const Int128 scaled = magnitude / 10 * PowerOfTen(kMaxBCDScale - scale);
    return bcd < 0 ? -scaled : scaled;
}

// The widest kind decides: one float makes both sides floats, otherwise one BCD makes both exact
// decimals. The float test must come first, as ReadExactDecimal cannot read a float. Integers
// compare in 64 bits, so a word of 65,535 is greater than a smallint of -1.
int CompareNumbers(const TExpToken& left, const TExpToken& right) {
    if (left.Type == fldFloat || right.Type == fldFloat) {
        return Order(ReadFloat(left), ReadFloat(right));
    }
    if (left.Type == fldBCD || right.Type == fldBCD) {
        return Order(ReadExactDecimal(left), ReadExactDecimal(right));
    }
    return Order(ReadInteger(left), ReadInteger(right));
}

// -1, 0 or 1 by the operand types, kUnordered for values that have no order.
int CompareValues(const TExpToken& left, const TExpToken& right, std::uint16_t language,
                  std::uint16_t sort) {
    const auto isText = [](const TExpToken& v) { return v.Type == fldString || v.Type == fldBlob; };
    // The false and 0 stand where EvaluateStringComparison passes its case flag and prefix length.
    // OrderHolds tests for exactly -1, 0 and 1, so the result has to be one of these.
    if (isText(left) && isText(right)) {
        return CompareStringsByLanguage(language, sort, left.String(), false, 0, right.String());
    }
    if (IsNumericType(left.Type) && IsNumericType(right.Type)) return CompareNumbers(left, right);
    // Booleans compare by truth and not by stored number, so 1 and -1 are equal. True and false
    // have no order: <> holds between them, but neither < nor > does.
    if (left.Type == fldBoolean && right.Type == fldBoolean) {
        return (left.Read<std::int16_t>() == 0) == (right.Read<std::int16_t>() == 0) ? 0
                                                                                     : kUnordered;
    }
    if (left.Type == right.Type && (left.Type == fldDate || left.Type == fldTime)) {
        return Order(left.Read<std::int32_t>(), right.Read<std::int32_t>());
    }
    // Two dates were handled above, so a timestamp is involved from here on. A time meeting a date
    // or a timestamp falls through to kUnordered.
    const auto isMoment = [](const TExpToken& v) {
        return v.Type == fldDate || v.Type == fldTimestamp;
    };
    if (isMoment(left) && isMoment(right)) return Order(ReadMoment(left), ReadMoment(right));
    return kUnordered;
}

// kUnordered is 2, so the tests name exact outcomes; order > 0 would make unordered values count
// as greater. For such values <> holds and the other five operators do not.
bool OrderHolds(std::uint8_t op, int order) {
    switch (op) {
        case opEqual:
            return order == 0;
        case opNotEqual:
            return order != 0;
        case opGreater:
            return order == 1;
        case opLess:
            return order == -1;
        case opGreaterEqual:
            return order == 1 || order == 0;
        case opLessEqual:
            return order == -1 || order == 0;
        default:
            return false;
    }
}

// Writes a 32-bit integer computation into result, in the width of its type.
void WriteInteger(TExpToken& result, std::uint32_t value) {
    result.IsNull = false;
    // The width follows result.Type, which must be set before the call. A 16-bit type keeps the
    // low bits: 70,000 is stored as 4,464, and 32,768 reads back from a smallint as -32,768.
    switch (result.Type) {
        case fldWord:
        case fldSmallInt:
        case fldBoolean:
            result.Write<std::uint16_t>(static_cast<std::uint16_t>(value));
            break;
        default:
            result.Write<std::uint32_t>(value);
            break;
    }
}

void WriteFloat(TExpToken& result, double value) {
    result.IsNull = false;
    result.Write<double>(value);
}

void WriteCurrency(TExpToken& result, Int128 currency, int scale) {
    std::int64_t bcd = 0;
    if (!Currency128ToBcd(currency, scale, bcd)) {
        SetNullResult(result);
        return;
    }
    result.IsNull = false;
    result.Write<std::int64_t>(bcd);
}

// Conversion to unsigned is defined modulo 2^32, so later sums and products wrap predictably,
// where signed overflow would be undefined.
std::uint32_t Wrap(std::int64_t value) {
    return static_cast<std::uint32_t>(value);
}

bool IsZero(const TExpToken& value) {
    switch (value.Type) {
        case fldFloat:
            return value.Read<double>() == 0.0;
        // Tested after rounding to currency, since that is the value CurrencyArithmetic divides
        // by. 0.00004 at scale 5 rounds to 0 there and has to count as zero here, or DivideRounded
        // would divide by zero.
        case fldBCD:
            return BcdToCurrency128(value.Read<std::int64_t>()) == 0;
        default:
            return ReadInteger(value) == 0;
    }
}

void Concatenate(const TExpToken& left, const TExpToken& right, TExpToken& result) {
    // Checked before the text is built, so that the length fits the 32-bit cast below.
    CheckTextLength(left.String().size() + right.String().size());
    const std::string text = std::string(left.String()).append(right.String());
    const auto length = static_cast<std::int32_t>(text.size());
    result.StoreValue(text.data(), length);
    // Each Size includes a terminating zero, and the result needs only one: sizes 11 and 6 give
    // 16. The actual length plus one is the lower bound when the declared sizes are smaller.
    result.Size = std::max(left.Size + right.Size - 1, length + 1);
    result.IsNull = false;
}

// Dates, times and timestamps with each other and with day or millisecond counts.
void MomentArithmetic(std::uint8_t op, const TExpToken& left, const TExpToken& right,
                      TExpToken& result) {
    const bool add = op == opAdd;
    const std::int64_t sign = add ? 1 : -1;
    if (left.Type == fldTimestamp || (add && right.Type == fldTimestamp)) {
        const TExpToken& stamp = left.Type == fldTimestamp ? left : right;
        const TExpToken& other = left.Type == fldTimestamp ? right : left;
        const double msecs = stamp.Read<double>();
        if (other.Type == fldTimestamp) return WriteFloat(result, msecs - other.Read<double>());
        // Rounded down, not toward zero, so a moment before day 0 belongs to the earlier day: -1
        // ms is day -1, with 86,399,999 ms as its time of day.
        const double whole = std::floor(msecs / kMSecsPerDay);
        // A stored timestamp far outside the calendar (or not a number) has no day to count from.
        if (!(std::fabs(whole) <= std::numeric_limits<std::int32_t>::max())) {
            return SetNullResult(result);
        }
        if (other.Type == fldDate) {
            return WriteInteger(
                result, Wrap(static_cast<std::int64_t>(whole) - other.Read<std::int32_t>()));
        }
        if (other.Type == fldTime) {
            const double timeOfDay = msecs - whole * kMSecsPerDay;
            return WriteInteger(
                result, Wrap(static_cast<std::int64_t>(timeOfDay) - other.Read<std::int32_t>()));
        }
        // The count is a number of days, signed by the operator, and is turned into milliseconds
        // to match the timestamp.
        const double days = static_cast<double>(ReadInteger(other)) * static_cast<double>(sign);
        return WriteFloat(result, msecs + days * kMSecsPerDay);
    }
    // date or time with a count of days or milliseconds, or with its own kind.
    const TExpToken& moment = IsDateTimeType(left.Type) ? left : right;
    const TExpToken& other = IsDateTimeType(left.Type) ? right : left;
    const std::int64_t base = moment.Read<std::int32_t>();
    const std::int64_t count =
        other.Type == moment.Type ? other.Read<std::int32_t>() : ReadInteger(other);
    // Summed in 64 bits, where two 32-bit values cannot overflow, and wrapped afterwards. Day 100
    // less 30 is 100 + (-1 * 30) = 70.
    WriteInteger(result, Wrap(base + sign * count));
}

void IntegerArithmetic(std::uint8_t op, const TExpToken& left, const TExpToken& right,
                       TExpToken& result) {
    // Unsigned operands make overflow wrap: 2,147,483,647 + 1 reads back as -2,147,483,648. The
    // default below multiplies, so a division relies on ResultType to give a float or BCD type and
    // so take another path.
    const auto a = Wrap(ReadInteger(left));
    const auto b = Wrap(ReadInteger(right));
    switch (op) {
        case opAdd:
            return WriteInteger(result, a + b);
        case opSubtract:
            return WriteInteger(result, a - b);
        default:
            return WriteInteger(result, a * b);
    }
}

void FloatArithmetic(std::uint8_t op, double a, double b, TExpToken& result) {
    switch (op) {
        case opAdd:
            return WriteFloat(result, a + b);
        case opSubtract:
            return WriteFloat(result, a - b);
        case opMultiply:
            return WriteFloat(result, a * b);
        // Arithmetic has already turned a zero divisor into NULL. A result too large for a double
        // is stored as infinity, not as NULL.
        default:
            return WriteFloat(result, a / b);
    }
}

void CurrencyArithmetic(std::uint8_t op, const TExpToken& left, const TExpToken& right,
                        TExpToken& result) {
    // The left operand's scale wins when both are BCD, and the result is rounded to it: 1.25 at
    // scale 2 times 1.5 is 1.875, stored as 1.88.
    const int scale = left.Type == fldBCD ? left.Scale : right.Scale;
    const Int128 a = ReadCurrency(left);
    const Int128 b = ReadCurrency(right);
    switch (op) {
        case opAdd:
            return WriteCurrency(result, a + b, scale);
        case opSubtract:
            return WriteCurrency(result, a - b, scale);
        case opMultiply: {
            Int128 product = 0;
            // The product carries the factor 10,000 twice, so one is divided out afterwards:
            // 12,500 * 15,000 / 10,000 = 18,750. A product beyond 128 bits becomes NULL.
            if (__builtin_mul_overflow(a, b, &product)) return SetNullResult(result);
            return WriteCurrency(result, DivideRounded(product, kCurrencyUnit), scale);
        }
        default:
            // Dividing cancels the factor 10,000, so the dividend gets it once more beforehand: 1
            // / 3 is 10,000 * 10,000 / 30,000 = 3,333, or 0.3333.
            return WriteCurrency(result, DivideRounded(a * kCurrencyUnit, b), scale);
    }
}

void Arithmetic(std::uint8_t op, const TExpToken& left, const TExpToken& right, TExpToken& result) {
    const bool text = (left.Type == fldString || left.Type == fldBlob) &&
                      (right.Type == fldString || right.Type == fldBlob);
    // Placed before the NULL test, so joining texts gives a text even when an operand is NULL.
    if (text && op == opAdd) return Concatenate(left, right, result);
    if (left.IsNull || right.IsNull) return SetNullResult(result);
    if (op == opDivide && IsZero(right)) return SetNullResult(result);
    // The type is set before any value is written, because the writers choose their width by it.
    // With fldUnknown the type the caller gave the result stays.
    const std::uint8_t type = ResultType(op, left.Type, right.Type);
    if (type != fldUnknown) result.Type = type;
    // Decided by the operands, ahead of the switch, because a result involving dates or times may
    // itself have a plain numeric type.
    if (IsDateTimeType(left.Type) || IsDateTimeType(right.Type)) {
        return MomentArithmetic(op, left, right, result);
    }
    switch (result.Type) {
        case fldFloat:
            return FloatArithmetic(op, ReadFloat(left), ReadFloat(right), result);
        case fldBCD:
            return CurrencyArithmetic(op, left, right, result);
        default:
            return IntegerArithmetic(op, left, right, result);
    }
}

}  // namespace

void SetBooleanResult(TExpToken& result, bool value) {
    result.IsNull = false;
    result.Write<std::int16_t>(NormalizeBoolean(value ? 1 : 0));
}

// The value is cleared along with setting the flag because NOT, AND and OR read the value without
// looking at IsNull.
void SetNullResult(TExpToken& result) {
    result.IsNull = true;
    result.ClearValue();
}

// The zero byte after the text must fit as well.
void CheckTextLength(std::size_t length) {
    if (length >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        RaiseEngineError(errOutOfMemory);
}

void EvaluateUnary(std::uint8_t op, const TExpToken& operand, TExpToken& result) {
    // Handled before the NULL test, so NOT always yields a Boolean that is not NULL.
    if (op == opNot) return SetBooleanResult(result, operand.Read<std::int16_t>() == 0);
    if (operand.IsNull) return SetNullResult(result);
    result.Type = operand.Type;
    result.CopyValue(operand);
    result.IsNull = false;
    // Any other operator leaves the copied operand as the result.
    if (op != opNegate) return;
    switch (operand.Type) {
        case fldFloat:
        case fldTimestamp:
            return WriteFloat(result, -operand.Read<double>());
        case fldBCD:
            return WriteCurrency(result, -ReadCurrency(operand), operand.Scale);
        case fldDate:
        case fldTime:
            // Subtracting from an unsigned zero wraps, so the smallest 32-bit value negates to
            // itself without undefined behaviour.
            return WriteInteger(result, 0u - Wrap(operand.Read<std::int32_t>()));
        default:
            return WriteInteger(result, 0u - Wrap(ReadInteger(operand)));
    }
}

void EvaluateBinary(std::uint8_t op, const TExpToken& left, const TExpToken& right,
                    std::uint16_t language, std::uint16_t sort, TExpToken& result) {
    switch (op) {
        case opEqual:
        case opNotEqual:
            // Equality treats NULL as a value: NULL = NULL is true, NULL = 5 is false and NULL <>
            // 5 is true. The ordering operators enter below this test and compare the stored
            // values.
            if (left.IsNull || right.IsNull) {
                const bool same = left.IsNull == right.IsNull;
                return SetBooleanResult(result, op == opEqual ? same : !same);
            }
            [[fallthrough]];
        case opGreater:
        case opLess:
        case opGreaterEqual:
        case opLessEqual:
            return SetBooleanResult(result,
                                    OrderHolds(op, CompareValues(left, right, language, sort)));
        case opAnd:
            return SetBooleanResult(
                result, left.Read<std::int16_t>() != 0 && right.Read<std::int16_t>() != 0);
        case opOr:
            return SetBooleanResult(
                result, left.Read<std::int16_t>() != 0 || right.Read<std::int16_t>() != 0);
        default:
            return Arithmetic(op, left, right, result);
    }
}

// The result comes before the operands and right comes before left, unlike in EvaluateBinary. Both
// operands have the same type, so the compiler does not notice a swap.
void EvaluateStringComparison(std::uint8_t op, std::int32_t prefixLength, bool caseInsensitive,
                              std::uint16_t language, std::uint16_t sort, TExpToken& result,
                              const TExpToken& right, const TExpToken& left) {
    if (left.IsNull || right.IsNull) {
        const bool same = left.IsNull == right.IsNull;
        return SetBooleanResult(result, op == opEqual ? same : !same);
    }
    // A negative prefix length is raised to 0, since the cast to an unsigned size would turn it
    // into a huge one.
    const int order = CompareStringsByLanguage(language, sort, left.String(), caseInsensitive,
                                               static_cast<std::size_t>(std::max(prefixLength, 0)),
                                               right.String());
    // Every operator other than opEqual is taken as "not equal", here and in the NULL case above.
    SetBooleanResult(result, op == opEqual ? order == 0 : order != 0);
}

namespace {

// Whole units of a float or BCD, truncated toward zero; false outside the target's range.
bool TruncateToInteger(const TExpToken& value, std::uint8_t to, std::int64_t& units) {
    const std::int64_t low = to == fldInteger ? std::numeric_limits<std::int32_t>::min()
                             : to == fldWord  ? 0
                                              : std::numeric_limits<std::int16_t>::min();
    const std::int64_t high = to == fldInteger ? std::numeric_limits<std::int32_t>::max()
                              : to == fldWord  ? std::numeric_limits<std::uint16_t>::max()
                                               : std::numeric_limits<std::int16_t>::max();
    if (value.Type == fldBCD) {
        const Int128 whole = ReadCurrency(value) / kCurrencyUnit;
        // Checked while still in 128 bits, before the narrowing could drop high digits.
        if (whole < low || whole > high) return false;
        units = static_cast<std::int64_t>(whole);
        return true;
    }
    const double whole = std::trunc(value.Read<double>());
    // Written as a negated range test so that a NaN, which fails every comparison, is refused too.
    // Casting a NaN or an out-of-range double to an integer would be undefined.
    if (!(whole >= static_cast<double>(low) && whole <= static_cast<double>(high))) return false;
    units = static_cast<std::int64_t>(whole);
    return true;
}

// Takes the target type as an argument because value.Type still names the source type at this
// point.
void WriteInWidth(TExpToken& value, std::uint8_t to, std::int64_t number) {
    if (to == fldInteger) {
        value.Write<std::uint32_t>(static_cast<std::uint32_t>(number));
    } else {
        value.Write<std::uint16_t>(static_cast<std::uint16_t>(number));
    }
}

}  // namespace

bool ConvertNumericValue(TExpToken& value, std::uint8_t fromType, const TExpToken& target) {
    const std::uint8_t to = target.Type;
    const std::uint8_t originalType = value.Type;
    // The readers below go by value.Type, so it has to name the type the bytes are in now. A
    // failed conversion puts the old type back and has not written to the value.
    value.Type = fromType;
    bool converted = true;
    if (fromType == fldTimestamp && to == fldDate) {
        const double day = std::floor(value.Read<double>() / kMSecsPerDay);
        // A NaN fails this comparison as well, so it is refused before the cast.
        converted = std::fabs(day) <= std::numeric_limits<std::int32_t>::max();
        if (converted) value.Write<std::int32_t>(static_cast<std::int32_t>(day));
    } else if (fromType == fldDate && to == fldTimestamp) {
        value.Write<double>(value.Read<std::int32_t>() * kMSecsPerDay);
    } else if (IsIntegerType(fromType) && IsIntegerType(to)) {
        // Integers change width without a range check and wrap: 70,000 becomes 4,464 as a
        // smallint. A float or BCD outside the range fails instead.
        WriteInWidth(value, to, ReadInteger(value));
    } else if ((fromType == fldFloat || fromType == fldBCD) && IsIntegerType(to)) {
        std::int64_t units = 0;
        converted = TruncateToInteger(value, to, units);
        if (converted) WriteInWidth(value, to, units);
    } else if ((IsIntegerType(fromType) || fromType == fldBCD) && to == fldFloat) {
        value.Write<double>(ReadFloat(value));
    } else if ((IsIntegerType(fromType) || fromType == fldFloat) && to == fldBCD) {
        std::int64_t bcd = 0;
        // The target's scale shapes the stored form: the integer 7 at scale 2 becomes 70,000 in
        // currency and is stored as 7002.
        converted = fromType == fldFloat ? TryFloatToBCD(target.Scale, value.Read<double>(), bcd)
                                         : Currency128ToBcd(ReadCurrency(value), target.Scale, bcd);
        if (converted) value.Write<std::int64_t>(bcd);
    } else {
        // Equal types keep their bytes and only take over the target's description below; any
        // other pair fails.
        converted = fromType == to;
    }
    if (!converted) {
        value.Type = originalType;
        return false;
    }
    value.Type = to;
    value.Subtype = target.Subtype;
    value.Size = target.Size;
    value.Scale = target.Scale;
    return true;
}

}  // namespace koralind::engine

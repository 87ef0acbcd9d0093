/*
 * Carries out arithmetic, division, power, negation and concatenation on Variants. Each operator
 * first wraps its operands in VarOperand and, except in VarCat, passes their types through
 * ArithmeticType, which refuses unsuitable ones; a Null result is settled before any value is
 * converted. Addition, subtraction and multiplication then choose a result type from the two
 * operand types and let Compute work in it. The Fit and Checked helpers judge the finished value
 * last, either moving it to a wider type or raising an overflow. No state is kept between calls.
 */
#include "platform/variant_ops.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/number_text.h"
#include "platform/variant_convert.h"
#include "platform/variant_operand.h"

namespace koralind::platform {

namespace {

// Both bounds are exclusive: Compute keeps the Date type only for a result strictly between them.
constexpr double kArithmeticDateBelowMin = -693594.0;
constexpr double kArithmeticDateAboveMax = 2958466.0;

using Op = variant_ops_detail::ArithmeticOp;

// Takes the raw Variant type, where the two text types are still distinct; types that have been
// through ArithmeticType are compared with varString alone.
bool IsTextOperand(TVarType t) {
    return t == varString || t == varOleStr;
}

// The type an operand takes part in arithmetic as: Boolean as Smallint, both texts as varString.
// Raises for values that take no part in arithmetic.
TVarType ArithmeticType(TVarType t) {
    // Empty and Null come back unchanged, so that callers can still tell them from a real zero and
    // handle them before choosing a result type.
    switch (t) {
        case varEmpty:
        case varNull:
        case varSmallint:
        case varInteger:
        case varSingle:
        case varDouble:
        case varCurrency:
        case varDate:
        case varByte:
            return t;
        case varBoolean:
            return varSmallint;
        case varString:
        case varOleStr:
            return varString;
        default:
            RaiseVariantError(VariantErrorKind::InvalidOperation);
    }
}

bool Either(TVarType x, TVarType y, TVarType t) {
    return x == t || y == t;
}

// The first wider type, Byte to Smallint to Integer to Double, that holds value.
Variant FitInteger(std::int64_t value, TVarType type) {
    // type is the narrowest type allowed, so a small value never shrinks below it: Integer 1 stays
    // Integer. Byte 200 + 100 = 300 fails this test and becomes a Smallint, and so does Byte 2 - 5
    // = -3.
    if (type == varByte && value >= 0 && value <= 255) {
        return Variant::FromByte(static_cast<std::uint8_t>(value));
    }
    if ((type == varByte || type == varSmallint) && value >= INT16_MIN && value <= INT16_MAX) {
        return Variant::FromSmallint(static_cast<std::int16_t>(value));
    }
    if (value >= INT32_MIN && value <= INT32_MAX) return Variant(static_cast<std::int32_t>(value));
    // A product of two Integers can need up to 62 bits, more than a Double holds exactly, so very
    // large results may be rounded here.
    return Variant(static_cast<double>(value));
}

Variant FitSingle(double value) {
    // Converting a finite double beyond float's range is undefined in C++, so the test must come
    // before the cast. Infinity and NaN exist as floats and stay Single; 3e38 + 3e38 = 6e38
    // becomes a Double.
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
        return Variant(value);
    }
    return Variant(static_cast<float>(value));
}

using variant_ops_detail::CheckedDouble;

Variant CheckedCurrency(__int128 scaled) {
    // The value is still scaled here. It arrives in 128 bits so that this comparison sees the true
    // result rather than one already wrapped to 64 bits.
    if (scaled < INT64_MIN || scaled > INT64_MAX) RaiseVariantError(VariantErrorKind::Overflow);
    return Variant::FromCurrency(static_cast<std::int64_t>(scaled));
}

// Rounds numerator / kCurrencyScale half to even.
__int128 DivideScaleHalfEven(__int128 numerator) {
    // Division truncates toward zero and the remainder keeps the numerator's sign, so the
    // correction below moves away from zero on either side. With a scale of 10000, 5000 gives
    // quotient 0 and an exact half, and stays 0 because 0 is even; 15000 gives quotient 1, which
    // is odd, and becomes 2.
    __int128 quotient = numerator / kCurrencyScale;
    const __int128 rest = numerator % kCurrencyScale;
    const __int128 magnitude = rest < 0 ? -rest : rest;
    const __int128 half = kCurrencyScale / 2;
    if (magnitude > half || (magnitude == half && quotient % 2 != 0)) quotient += rest < 0 ? -1 : 1;
    return quotient;
}

// A date operand beside text: the text may be a number or a date.
double DateOperand(const Variant& v, const FormatSettings& fs) {
    // The number reading is tried first, so the text "2" beside a date means two days; only text
    // that fails as a number is parsed as a date.
    double number = 0;
    if (IsTextOperand(v.VarType()) && TryVarTextToDouble(v.StringValue(), number, fs))
        return number;
    return v.VarType() == varDate || IsTextOperand(v.VarType()) ? VarToDateTime(v, fs)
                                                                : VarToDouble(v, fs);
}

// The tests run from the strongest type to the weakest, so their order is the rule. Callers must
// have replaced Empty and ruled out Null, since either would fall through to the final Byte.
TVarType AdditiveType(TVarType x, TVarType y, Op op) {
    // The difference of two dates is a count of days, not a date, so this must be tested before
    // the general Date rule.
    if (x == varDate && y == varDate && op == Op::Sub) return varDouble;
    if (Either(x, y, varDate)) return varDate;
    if (Either(x, y, varCurrency)) return varCurrency;
    if (Either(x, y, varDouble) || Either(x, y, varString)) return varDouble;
    // A float has 24 significant bits and cannot hold every 32-bit Integer (16777217 is the first
    // to fail), hence Double for that pair.
    if (Either(x, y, varSingle)) return Either(x, y, varInteger) ? varDouble : varSingle;
    if (Either(x, y, varInteger)) return varInteger;
    if (Either(x, y, varSmallint)) return varSmallint;
    return varByte;
}

// Unlike in AdditiveType, Double, Date and text come before Currency here: Currency times Double
// is a Double, while Currency plus Double stays Currency.
TVarType MultiplicativeType(TVarType x, TVarType y) {
    if (Either(x, y, varDouble) || Either(x, y, varDate) || Either(x, y, varString)) {
        return varDouble;
    }
    if (Either(x, y, varCurrency)) return varCurrency;
    if (Either(x, y, varSingle)) return Either(x, y, varInteger) ? varDouble : varSingle;
    if (Either(x, y, varInteger)) return varInteger;
    if (Either(x, y, varSmallint)) return varSmallint;
    return varByte;
}

// Returns 64 bits so that Compute can add, subtract or multiply two 32-bit values without
// overflow; the largest product, 2^31 times 2^31, is 2^62.
std::int64_t IntegerOperand(const Variant& v, const FormatSettings& fs) {
    return v.VarType() == varByte ? v.ByteValue() : VarToInteger(v, fs);
}

double Apply(Op op, double x, double y) {
    switch (op) {
        case Op::Add:
            return x + y;
        case Op::Sub:
            return x - y;
        case Op::Mul:
            return x * y;
    }
    return 0;
}

// type must come from AdditiveType or MultiplicativeType. It decides how both operands are read,
// whatever their own types are, and the result may still end up wider than it.
Variant Compute(Op op, TVarType type, const Variant& a, const Variant& b,
                const FormatSettings& fs) {
    switch (type) {
        case varByte:
        case varSmallint:
        case varInteger: {
            const std::int64_t x = IntegerOperand(a, fs);
            const std::int64_t y = IntegerOperand(b, fs);
            return FitInteger(op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y, type);
        }
        case varSingle:
            // The sum or product is formed in double and narrowed once at the end, so a result too
            // large for Single is still intact when FitSingle tests it.
            return FitSingle(Apply(op, VarToSingle(a, fs), VarToSingle(b, fs)));
        case varCurrency: {
            // Scaled values are multiplied in 128 bits because the product of two 64-bit ones can
            // need nearly twice their width.
            const __int128 x = VarToCurrency(a, fs);
            const __int128 y = VarToCurrency(b, fs);
            // A product carries the scale twice, so one factor is divided out: 1.5 * 2 is 15000 *
            // 20000 = 300000000, then 30000, which is 3. Sums and differences carry it once and
            // stay exact.
            if (op == Op::Mul) return CheckedCurrency(DivideScaleHalfEven(x * y));
            return CheckedCurrency(op == Op::Add ? x + y : x - y);
        }
        case varDate: {
            const double x = DateOperand(a, fs);
            const double y = DateOperand(b, fs);
            const double sum = Apply(op, x, y);
            // NaN fails both comparisons and so falls to CheckedDouble, as does any result outside
            // the range.
            if (sum > kArithmeticDateBelowMin && sum < kArithmeticDateAboveMax)
                return Variant::FromDate(sum);
            return CheckedDouble(sum, x, y);
        }
        default: {
            const double x = VarToDouble(a, fs);
            const double y = VarToDouble(b, fs);
            return CheckedDouble(Apply(op, x, y), x, y);
        }
    }
}

Variant Concatenate(const Variant& a, const Variant& b) {
    // When one operand is Empty the conditional yields a temporary string; binding it to a const
    // reference keeps it alive until the end of the function.
    const std::string& x = a.VarType() == varEmpty ? std::string() : a.StringValue();
    const std::string& y = b.VarType() == varEmpty ? std::string() : b.StringValue();
    std::string joined = x + y;
    // Looks at the raw types, because ArithmeticType folds both text types into varString and
    // would hide an OleStr.
    if (Either(a.VarType(), b.VarType(), varOleStr)) return Variant::FromOleStr(std::move(joined));
    return Variant(std::move(joined));
}

// The types that may share a Single quotient in VarDiv. Integer is left out, as in the other
// operators. It expects raw types, which is why Boolean is listed.
bool IsSmallOperand(TVarType t) {
    return t == varSingle || t == varByte || t == varSmallint || t == varBoolean || t == varEmpty;
}

// Both operands for div and mod, and the result type; false when either is Null.
bool IntegerDivisionOperands(const VarOperand& a, const VarOperand& b, const FormatSettings& fs,
                             std::int64_t& x, std::int64_t& y, TVarType& type) {
    const TVarType ta = ArithmeticType(a.Type());
    const TVarType tb = ArithmeticType(b.Type());
    if (ta == varNull || tb == varNull) return false;
    // Conversion comes before the zero test, so the test sees the rounded divisor: 5 div 0.5
    // raises because 0.5 rounds to 0. Null was answered earlier, so Null div 0 is Null.
    x = VarToInteger(*a, fs);
    y = VarToInteger(*b, fs);
    if (y == 0) RaiseVariantError(VariantErrorKind::DivisionByZero);
    const auto narrow = [](TVarType t) {
        return t == varByte || t == varSmallint || t == varEmpty;
    };
    // Boolean already counts as Smallint here. Byte with Empty gives Smallint, and a Single, text
    // or other wider operand gives Integer even though its value was rounded.
    if (ta == varByte && tb == varByte) {
        type = varByte;
    } else {
        type = narrow(ta) && narrow(tb) ? varSmallint : varInteger;
    }
    return true;
}

}  // namespace

Variant variant_ops_detail::CheckedDouble(double value, double x, double y) {
    // Only a result that became infinite or NaN during the operation is an error: 1e308 * 10
    // raises, while infinity + 1 passes through as infinity.
    if (!std::isfinite(value) && std::isfinite(x) && std::isfinite(y)) {
        RaiseVariantError(VariantErrorKind::Overflow);
    }
    return Variant(value);
}

Variant variant_ops_detail::Arithmetic(Op op, const Variant& left, const Variant& right,
                                       const FormatSettings& fs) {
    // Each operand is resolved once, left before right, so an object's default value is fetched a
    // single time. The VarOperands own any fetched value and must outlive the references taken
    // from them below.
    const VarOperand a(left);
    const VarOperand b(right);
    // Both types are checked before Null is considered, so Null plus an array raises instead of
    // giving Null.
    TVarType x = ArithmeticType(a.Type());
    TVarType y = ArithmeticType(b.Type());
    if (x == varNull || y == varNull) return Variant::Null();
    if (x == varEmpty && y == varEmpty) return Variant::FromSmallint(0);
    // Two Empties have already returned, so at least one operand is text here. This must precede
    // the Empty shortcuts below, which would hand back the text without going through Concatenate.
    if (op == Op::Add && (x == varString || x == varEmpty) && (y == varString || y == varEmpty)) {
        return Concatenate(*a, *b);
    }
    // Adding Empty returns the other operand as it is, without arithmetic; only a Boolean is
    // converted, because it counts as a Smallint.
    if (op == Op::Add && x == varEmpty)
        return b.Type() == varBoolean ? VarAsType(*b, varSmallint) : *b;
    if (op == Op::Add && y == varEmpty)
        return a.Type() == varBoolean ? VarAsType(*a, varSmallint) : *a;
    // At most one operand is still Empty. It borrows the other's type so that it does not affect
    // the choice: Empty - Byte 5 is worked as Byte, and -5 then moves to Smallint.
    if (x == varEmpty) x = y;
    if (y == varEmpty) y = x;
    const TVarType type = op == Op::Mul ? MultiplicativeType(x, y) : AdditiveType(x, y, op);
    return Compute(op, type, *a, *b, fs);
}

Variant VarDiv(const Variant& left, const Variant& right, const FormatSettings& fs) {
    const VarOperand a(left);
    const VarOperand b(right);
    const TVarType x = ArithmeticType(a.Type());
    const TVarType y = ArithmeticType(b.Type());
    if (x == varNull || y == varNull) return Variant::Null();
    const double dividend = VarToDouble(*a, fs);
    const double divisor = VarToDouble(*b, fs);
    if (divisor == 0) {
        // The divisor is known to be zero, so the dividend alone picks the error.
        RaiseVariantError(dividend == 0 ? VariantErrorKind::Overflow
                                        : VariantErrorKind::DivisionByZero);
    }
    const double quotient = dividend / divisor;
    // Needs a Single on one side and nothing wider on the other: Single / Byte is Single, but
    // Single / Integer is Double. Two Bytes fail the first part and give Double.
    if ((x == varSingle || y == varSingle) && IsSmallOperand(a.Type()) &&
        IsSmallOperand(b.Type())) {
        return FitSingle(quotient);
    }
    return CheckedDouble(quotient, dividend, divisor);
}

Variant VarIntDiv(const Variant& left, const Variant& right, const FormatSettings& fs) {
    const VarOperand a(left);
    const VarOperand b(right);
    std::int64_t x = 0;
    std::int64_t y = 0;
    TVarType type = varInteger;
    if (!IntegerDivisionOperands(a, b, fs, x, y, type)) return Variant::Null();
    // C++ division truncates toward zero, so -7 div 2 is -3. In 64 bits -2147483648 div -1 is a
    // plain 2147483648, which FitInteger returns as a Double.
    return FitInteger(x / y, type);
}

Variant VarMod(const Variant& left, const Variant& right, const FormatSettings& fs) {
    const VarOperand a(left);
    const VarOperand b(right);
    std::int64_t x = 0;
    std::int64_t y = 0;
    TVarType type = varInteger;
    if (!IntegerDivisionOperands(a, b, fs, x, y, type)) return Variant::Null();
    // A remainder takes the dividend's sign and never exceeds it in size, so it always fits type
    // and is not widened here.
    return FitInteger(x % y, type);
}

Variant VarPower(const Variant& left, const Variant& right, const FormatSettings& fs) {
    const VarOperand a(left);
    const VarOperand b(right);
    if (ArithmeticType(a.Type()) == varNull || ArithmeticType(b.Type()) == varNull) {
        return Variant::Null();
    }
    const double base = VarToDouble(*a, fs);
    const double exponent = VarToDouble(*b, fs);
    // Tested before pow, which would return infinity and have CheckedDouble report an overflow
    // instead.
    if (base == 0 && exponent < 0) RaiseVariantError(VariantErrorKind::DivisionByZero);
    const double result = std::pow(base, exponent);
    // A NaN born from ordinary operands means there is no real result, as with -8 to the power
    // 0.5. A NaN operand is passed on instead.
    if (std::isnan(result) && !std::isnan(base) && !std::isnan(exponent)) {
        RaiseVariantError(VariantErrorKind::InvalidOperation);
    }
    return CheckedDouble(result, base, exponent);
}

Variant VarNeg(const Variant& value, const FormatSettings& fs) {
    const VarOperand a(value);
    switch (ArithmeticType(a.Type())) {
        case varNull:
            return Variant::Null();
        case varEmpty:
            return Variant::FromSmallint(0);
        case varByte:
        case varSmallint:
            // Boolean arrives here as Smallint too, hence the general conversion. Widening before
            // the minus lets -32768 become 32768, which FitInteger returns as an Integer. Starting
            // from Smallint keeps even a negated Byte 0 from being a Byte.
            return FitInteger(-std::int64_t{VarToInteger(*a, fs)}, varSmallint);
        case varInteger:
            return FitInteger(-std::int64_t{a->IntegerValue()}, varInteger);
        case varSingle:
            return Variant(-a->SingleValue());
        case varCurrency:
            // Negated in 128 bits, since the lowest 64-bit value has no positive counterpart;
            // CheckedCurrency then raises for it.
            return CheckedCurrency(-__int128{a->CurrencyValue()});
        case varDate:
            return Variant::FromDate(-a->DateValue());
        default:
            // Double and text end here; text must read as a number.
            return Variant(-VarToDouble(*a, fs));
    }
}

Variant VarCat(const Variant& left, const Variant& right, const FormatSettings& fs) {
    const VarOperand a(left);
    const VarOperand b(right);
    // Only a pair of Nulls gives Null. The types are not passed through ArithmeticType, so what
    // can be joined is up to VarToStr.
    if (a.Type() == varNull && b.Type() == varNull) return Variant::Null();
    std::string joined = VarToStr(*a, fs) + VarToStr(*b, fs);
    if (Either(a.Type(), b.Type(), varOleStr)) return Variant::FromOleStr(std::move(joined));
    return Variant(std::move(joined));
}

}  // namespace koralind::platform

#pragma once

#include <cmath>
#include <cstdint>

#include "platform/format_settings.h"
#include "platform/variant.h"

namespace koralind::platform {

// Operators on Variants, following OLE Automation's variant arithmetic (VBScript's operators,
// and DelphiScript's where the virtual machine leaves its integer fast path). Operands are read
// through by-reference Variants and objects through their default values; text operands are read
// as numbers under fs. Arrays, Error values and objects without a default value raise "Invalid
// variant operation". Null as an operand gives Null (see variant_logic.h for the logical ones).
//
// Result types of + and -:
// - Empty and Empty give the Smallint 0; Empty and another value give that value's type (Empty
//   counts as 0, or as "" beside text); Boolean counts as Smallint.
// - + of two texts (or a text and Empty) concatenates them.
// - Otherwise the first that applies: Date (Date - Date gives Double), Currency, Double, Double
//   for text, Single (Double beside an Integer), Integer, Smallint, Byte.
// - An integer result that does not fit its type moves to the next wider one: Byte, Smallint,
//   Integer, Double. A Single result too large moves to Double, a Date result outside the date
//   range to Double. Currency arithmetic is exact and raises "Variant overflow" beyond its
//   range; so does a Double result that is no longer finite.
// * as + and -, except the order: Double (also for Date and text), Currency, Single, Integer,
//   Smallint, Byte. Currency products are rounded half to even at the fourth decimal.
// / gives Double, or Single when one operand is Single and the other Single, Byte, Smallint,
//   Boolean or Empty. Division by zero raises "Division by zero", zero by zero "Variant
//   overflow".
// div and mod (VBScript's \ and Mod) first round both operands half to even to Integer; the
//   result is Byte for two Bytes, Smallint when neither is wider than Smallint, else Integer.
//   A zero divisor raises "Division by zero"; mod takes the sign of the dividend.
namespace variant_ops_detail {

enum class ArithmeticOp { Add, Sub, Mul };

// The general rules, for every pair of operands.
Variant Arithmetic(ArithmeticOp op, const Variant& a, const Variant& b, const FormatSettings& fs);
// A Double result that is no longer finite: an overflow unless an operand was not finite either.
Variant CheckedDouble(double result, double x, double y);

// Integer with Integer and Double with Double or Integer, the loops' usual pairs, without the
// general machinery; false for any other pair. The results are the general rules' own.
inline bool QuickArithmetic(ArithmeticOp op, const Variant& a, const Variant& b, Variant& result) {
    const TVarType ta = a.VarType();
    const TVarType tb = b.VarType();
    if (ta == varInteger && tb == varInteger) {
        const std::int64_t x = a.IntegerValue();
        const std::int64_t y = b.IntegerValue();
        const std::int64_t r = op == ArithmeticOp::Add   ? x + y
                               : op == ArithmeticOp::Sub ? x - y
                                                         : x * y;
        // Beyond Integer's range the result moves to Double.
        if (r >= INT32_MIN && r <= INT32_MAX) {
            result = Variant(static_cast<std::int32_t>(r));
        } else {
            result = Variant(static_cast<double>(r));
        }
        return true;
    }
    if ((ta != varDouble && ta != varInteger) || (tb != varDouble && tb != varInteger))
        return false;
    const double x = ta == varDouble ? a.DoubleValue() : a.IntegerValue();
    const double y = tb == varDouble ? b.DoubleValue() : b.IntegerValue();
    const double r = op == ArithmeticOp::Add ? x + y : op == ArithmeticOp::Sub ? x - y : x * y;
    result = std::isfinite(r) ? Variant(r) : CheckedDouble(r, x, y);
    return true;
}

inline Variant ArithmeticOf(ArithmeticOp op, const Variant& a, const Variant& b,
                            const FormatSettings& fs) {
    Variant result;
    if (QuickArithmetic(op, a, b, result)) return result;
    return Arithmetic(op, a, b, fs);
}

}  // namespace variant_ops_detail

inline Variant VarAdd(const Variant& a, const Variant& b,
                      const FormatSettings& fs = CurrentFormatSettings()) {
    return variant_ops_detail::ArithmeticOf(variant_ops_detail::ArithmeticOp::Add, a, b, fs);
}
inline Variant VarSub(const Variant& a, const Variant& b,
                      const FormatSettings& fs = CurrentFormatSettings()) {
    return variant_ops_detail::ArithmeticOf(variant_ops_detail::ArithmeticOp::Sub, a, b, fs);
}
inline Variant VarMul(const Variant& a, const Variant& b,
                      const FormatSettings& fs = CurrentFormatSettings()) {
    return variant_ops_detail::ArithmeticOf(variant_ops_detail::ArithmeticOp::Mul, a, b, fs);
}
Variant VarDiv(const Variant& a, const Variant& b,
               const FormatSettings& fs = CurrentFormatSettings());
Variant VarIntDiv(const Variant& a, const Variant& b,
                  const FormatSettings& fs = CurrentFormatSettings());
Variant VarMod(const Variant& a, const Variant& b,
               const FormatSettings& fs = CurrentFormatSettings());
// a raised to b, a Double. A result that is not a number raises "Invalid variant operation", zero
// to a negative power "Division by zero", an infinite one "Variant overflow".
Variant VarPower(const Variant& a, const Variant& b,
                 const FormatSettings& fs = CurrentFormatSettings());
// -a: Byte and Boolean give Smallint; the one value of a type whose negation does not fit moves
// to the next wider type (Smallint to Integer, Integer to Double); Currency raises "Variant
// overflow" there. Empty gives the Smallint 0.
Variant VarNeg(const Variant& a, const FormatSettings& fs = CurrentFormatSettings());

// Concatenation (VBScript's &): the two texts joined, Null and Empty counting as "". Null & Null
// is Null. The result is an OleStr when either operand is one, else a String.
Variant VarCat(const Variant& a, const Variant& b,
               const FormatSettings& fs = CurrentFormatSettings());

}  // namespace koralind::platform

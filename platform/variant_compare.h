#pragma once

#include <cmath>

#include "platform/variant.h"

namespace koralind::platform {

enum class TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

// Comparison by value:
// - Null equals Null and is vrNotEqual to anything else; Empty equals Empty.
// - Two texts compare byte by byte (so by code point), or, with ignoreCase, by case-folded code
//   points; Empty beside a text counts as "".
// - A text beside a number (Boolean, Date, Currency and Empty count as numbers) is the greater.
// - Numbers compare by value (Boolean True is -1); a NaN is vrNotEqual to everything.
// - Two objects without default values are vrEqual when they are the same object, else
//   vrNotEqual; two Error values when their codes are equal. Arrays and other pairs raise
//   "Invalid variant operation".
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b, bool ignoreCase = false);

enum class VarCompareOp { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };

namespace variant_compare_detail {

// The general rules, for every pair of operands.
Variant Compare(VarCompareOp op, const Variant& a, const Variant& b, bool ignoreCase);

template <typename T>
TVariantRelationship Order(T x, T y) {
    if (x < y) return TVariantRelationship::vrLessThan;
    if (y < x) return TVariantRelationship::vrGreaterThan;
    return TVariantRelationship::vrEqual;
}

// Two Integers, or Doubles and Integers, the loops' usual pairs, without the general machinery;
// false for any other pair.
inline bool QuickRelationship(const Variant& a, const Variant& b, TVariantRelationship& r) {
    const TVarType ta = a.VarType();
    const TVarType tb = b.VarType();
    if (ta == varInteger && tb == varInteger) {
        r = Order(a.IntegerValue(), b.IntegerValue());
        return true;
    }
    if ((ta != varDouble && ta != varInteger) || (tb != varDouble && tb != varInteger))
        return false;
    const double x = ta == varDouble ? a.DoubleValue() : a.IntegerValue();
    const double y = tb == varDouble ? b.DoubleValue() : b.IntegerValue();
    r = std::isnan(x) || std::isnan(y) ? TVariantRelationship::vrNotEqual : Order(x, y);
    return true;
}

inline bool Holds(VarCompareOp op, TVariantRelationship r) {
    switch (op) {
        case VarCompareOp::Equal:
            return r == TVariantRelationship::vrEqual;
        case VarCompareOp::NotEqual:
            return r != TVariantRelationship::vrEqual;
        case VarCompareOp::Less:
            return r == TVariantRelationship::vrLessThan;
        case VarCompareOp::LessOrEqual:
            return r == TVariantRelationship::vrLessThan || r == TVariantRelationship::vrEqual;
        case VarCompareOp::Greater:
            return r == TVariantRelationship::vrGreaterThan;
        case VarCompareOp::GreaterOrEqual:
            return r == TVariantRelationship::vrGreaterThan || r == TVariantRelationship::vrEqual;
    }
    return false;
}

}  // namespace variant_compare_detail

// A comparison operator as VBScript has it: Null when either operand is Null, else the Boolean
// outcome of VarCompareValue (vrNotEqual makes only NotEqual true).
inline Variant VarCompare(VarCompareOp op, const Variant& a, const Variant& b,
                          bool ignoreCase = false) {
    TVariantRelationship r{};
    if (variant_compare_detail::QuickRelationship(a, b, r)) {
        return Variant(variant_compare_detail::Holds(op, r));
    }
    return variant_compare_detail::Compare(op, a, b, ignoreCase);
}

}  // namespace koralind::platform

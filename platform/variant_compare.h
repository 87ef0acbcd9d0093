#pragma once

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

// A comparison operator as VBScript has it: Null when either operand is Null, else the Boolean
// outcome of VarCompareValue (vrNotEqual makes only NotEqual true).
Variant VarCompare(VarCompareOp op, const Variant& a, const Variant& b, bool ignoreCase = false);

}  // namespace koralind::platform

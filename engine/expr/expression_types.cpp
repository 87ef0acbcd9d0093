/*
 * Decides which operand types an operator or CAST accepts and what type and subtype come out. The
 * functions keep no state and work on type numbers alone, so a caller may ask them in any order.
 * Acceptance and result are separate questions: TypesCompatible picks the rule by operator and
 * shares the comparison rules, while ResultType picks a table for each kind of arithmetic.
 * ResultType sees no subtypes, so only TypesCompatible can tell a memo from another BLOB. A change
 * to one operator's accepted pairs must therefore be made in both.
 */
#include "engine/expr/expression_types.h"

#include <initializer_list>

#include "engine/expr/exp_token.h"
#include "engine/format/field_types.h"

namespace koralind::engine {

namespace {

bool OneOf(std::uint8_t type, std::initializer_list<std::uint8_t> types) {
    for (std::uint8_t t : types) {
        if (t == type) return true;
    }
    return false;
}

bool IsMemo(std::uint8_t type, std::uint8_t subtype) {
    return type == fldBlob && subtype == fldstMemo;
}

// Equality takes what ordering takes, plus a NULL on the right and Boolean pairs. The right
// operand's subtype comes before its type here, and since the parameters share one type, swapped
// arguments would still compile.
bool EqualityCompatible(std::uint8_t left, std::uint8_t leftSubtype, std::uint8_t rightSubtype,
                        std::uint8_t right) {
    // Only the right side may be NULL: a Boolean column = NULL passes, but NULL = a Boolean column
    // falls through to the ordering rules and is refused.
    if (right == fldUnknown && left != fldUnknown && left != fldBytes) return true;
    if (IsStringOrMemo(left, leftSubtype)) return IsStringOrMemo(right, rightSubtype);
    if (left == fldBoolean) return right == fldBoolean;
    return OrderingCompatibleTypes(left, leftSubtype, rightSubtype, right);
}

}  // namespace

bool IsStringOrMemo(std::uint8_t type, std::uint8_t subtype) {
    return type == fldString || IsMemo(type, subtype);
}

bool IsNumericType(std::uint8_t type) {
    return OneOf(type, {fldSmallInt, fldInteger, fldFloat, fldBCD, fldWord});
}

bool IsIntegerType(std::uint8_t type) {
    return OneOf(type, {fldSmallInt, fldInteger, fldWord});
}

bool IsDateTimeType(std::uint8_t type) {
    return OneOf(type, {fldDate, fldTime, fldTimestamp});
}

// Relies on the six comparison operators having consecutive numbers from opEqual to opLessEqual.
// An operator numbered between them would count as a comparison.
bool IsComparisonOperator(std::uint8_t op) {
    return op >= opEqual && op <= opLessEqual;
}

bool OrderingCompatibleTypes(std::uint8_t left, std::uint8_t leftSubtype, std::uint8_t rightSubtype,
                             std::uint8_t right) {
    if (IsStringOrMemo(left, leftSubtype)) return IsStringOrMemo(right, rightSubtype);
    // Date and timestamp compare with each other, but time compares only with time, so timestamp <
    // time is refused.
    if (left == fldDate || left == fldTimestamp) return right == fldDate || right == fldTimestamp;
    if (IsNumericType(left)) return IsNumericType(right);
    if (left == fldTime) return right == fldTime;
    return false;
}

bool TypesCompatible(std::uint8_t op, std::uint8_t leftType, std::uint8_t leftSubtype,
                     std::uint8_t rightSubtype, std::uint8_t rightType) {
    switch (op) {
        case opEqual:
        case opNotEqual:
            return EqualityCompatible(leftType, leftSubtype, rightSubtype, rightType);
        case opGreater:
        case opLess:
        case opGreaterEqual:
        case opLessEqual:
            return OrderingCompatibleTypes(leftType, leftSubtype, rightSubtype, rightType);
        case opAnd:
        case opOr:
            return leftType == fldBoolean && rightType == fldBoolean;
        case opAdd:
            if (IsStringOrMemo(leftType, leftSubtype))
                return IsStringOrMemo(rightType, rightSubtype);
            // A date or time moves by whole units only: date + integer passes, date + float and
            // date + date do not.
            if (IsDateTimeType(leftType)) return IsIntegerType(rightType);
            if (IsIntegerType(leftType))
                return IsDateTimeType(rightType) || IsNumericType(rightType);
            // Only float and BCD on the left can still pass here. Unlike an integer, they refuse a
            // date on the right.
            return (leftType == fldFloat || leftType == fldBCD) && IsNumericType(rightType);
        case opSubtract:
            // Subtraction is not symmetric: timestamp - date is accepted further down, date -
            // timestamp is refused here. An integer minus a date fails too, although integer +
            // date is allowed.
            if (leftType == fldDate) return rightType == fldDate || IsIntegerType(rightType);
            if (leftType == fldTime) return rightType == fldTime || IsIntegerType(rightType);
            if (leftType == fldTimestamp) {
                return IsDateTimeType(rightType) || IsIntegerType(rightType);
            }
            return IsNumericType(leftType) && IsNumericType(rightType);
        case opMultiply:
        case opDivide:
            return IsNumericType(leftType) && IsNumericType(rightType);
        default:
            return false;
    }
}

namespace {

// Gives a nonzero type for each pair the opAdd case of TypesCompatible accepts, and 0 where
// addition has no result. Text joined with a BLOB on either side becomes a BLOB.
std::uint8_t AddResult(std::uint8_t left, std::uint8_t right) {
    if (left == fldString) return right == fldString ? fldString : right == fldBlob ? fldBlob : 0;
    if (left == fldBlob) return right == fldString || right == fldBlob ? fldBlob : 0;
    if (IsIntegerType(left)) {
        if (IsIntegerType(right)) return fldInteger;
        // The integer gives way to the other operand's type: smallint + BCD is BCD, and integer +
        // date is a date.
        return OneOf(right, {fldDate, fldFloat, fldBCD, fldTime, fldTimestamp}) ? right : 0;
    }
    if (left == fldFloat) return IsNumericType(right) ? fldFloat : 0;
    if (left == fldBCD) {
        if (right == fldFloat) return fldFloat;
        return IsNumericType(right) ? fldBCD : 0;
    }
    if (IsDateTimeType(left)) return IsIntegerType(right) ? left : 0;
    return 0;
}

// The difference of two moments is a number, not a moment: date - date gives integer, timestamp -
// timestamp gives float. Taking an integer away keeps the left type.
std::uint8_t SubtractResult(std::uint8_t left, std::uint8_t right) {
    switch (left) {
        case fldDate:
            if (right == fldDate) return fldInteger;
            return IsIntegerType(right) ? fldDate : 0;
        case fldTime:
            if (right == fldTime) return fldInteger;
            return IsIntegerType(right) ? fldTime : 0;
        case fldTimestamp:
            if (right == fldDate || right == fldTime) return fldInteger;
            if (right == fldTimestamp) return fldFloat;
            return IsIntegerType(right) ? fldTimestamp : 0;
        // Word needs its own case ahead of the general integer test, which would also match it and
        // give integer instead of word.
        case fldWord:
            if (IsIntegerType(right)) return fldWord;
            return right == fldFloat || right == fldBCD ? right : 0;
        default:
            break;
    }
    if (IsIntegerType(left)) {
        if (IsIntegerType(right)) return fldInteger;
        return right == fldFloat || right == fldBCD ? right : 0;
    }
    if (left == fldFloat) return IsNumericType(right) ? fldFloat : 0;
    if (left == fldBCD) {
        if (right == fldFloat) return fldFloat;
        return IsNumericType(right) ? fldBCD : 0;
    }
    return 0;
}

// Float outranks BCD, and BCD outranks the integers. The operator matters only for two integers: 7
// * 2 is an integer, 7 / 2 a float.
std::uint8_t MultiplyDivideResult(std::uint8_t op, std::uint8_t left, std::uint8_t right) {
    if (!IsNumericType(left) || !IsNumericType(right)) return 0;
    if (left == fldFloat || right == fldFloat) return fldFloat;
    if (left == fldBCD || right == fldBCD) return fldBCD;
    return op == opMultiply ? fldInteger : fldFloat;
}

}  // namespace

std::uint8_t ResultType(std::uint8_t op, std::uint8_t leftType, std::uint8_t rightType) {
    switch (op) {
        case opAdd:
            return AddResult(leftType, rightType);
        case opSubtract:
            return SubtractResult(leftType, rightType);
        case opMultiply:
        case opDivide:
            return MultiplyDivideResult(op, leftType, rightType);
        default:
            // Comparisons, AND and OR give Boolean without a look at the operands, so this answer
            // does not show that the operands were acceptable.
            return fldBoolean;
    }
}

std::uint8_t ResultSubtype(std::uint8_t op, std::uint8_t leftType, std::uint8_t leftSubtype,
                           std::uint8_t rightType, std::uint8_t rightSubtype) {
    if (op == opAdd && ((leftType == fldString && rightType == fldBlob) || leftType == fldBlob)) {
        return fldstMemo;
    }
    // Money on the right carries over only for + and *, and only when the left has no subtype: 3 *
    // price is money, 100 / price is not.
    if ((op == opAdd || op == opMultiply) && leftSubtype == 0 && rightSubtype == fldstMoney) {
        return fldstMoney;
    }
    // Money on the left survives all four operators with a numeric right side, so money + money,
    // which the test above passes over, is money as well.
    if (OneOf(op, {opAdd, opSubtract, opMultiply, opDivide}) && leftSubtype == fldstMoney &&
        IsNumericType(rightType)) {
        return fldstMoney;
    }
    return 0;
}

bool UnaryOperandAllowed(std::uint8_t op, std::uint8_t operandType) {
    switch (op) {
        case opNot:
            return operandType == fldBoolean;
        // Plus accepts everything minus accepts, and word besides; the fall-through shares the
        // list.
        case opPlusSign:
            if (operandType == fldWord) return true;
            [[fallthrough]];
        case opNegate:
            return OneOf(operandType, {fldDate, fldSmallInt, fldInteger, fldFloat, fldBCD, fldTime,
                                       fldTimestamp});
        default:
            return false;
    }
}

std::uint8_t UnaryResultType(std::uint8_t op, std::uint8_t operandType) {
    return op == opNot ? std::uint8_t{fldBoolean} : operandType;
}

std::uint8_t UnaryResultSubtype(std::uint8_t op, std::uint8_t operandSubtype) {
    return op == opNot ? 0 : operandSubtype;
}

// The target comes first, the source second. The table is not symmetric: smallint accepts a
// Boolean, while integer, float and BCD do not.
bool ConversionAllowed(std::uint8_t target, std::uint8_t source) {
    switch (target) {
        case fldString:
        case fldBytes:
            return source != fldBlob;
        case fldDate:
            return OneOf(source, {fldString, fldDate, fldBytes, fldTimestamp});
        case fldBlob:
            return source == fldBlob;
        case fldBoolean:
            return OneOf(source, {fldString, fldBoolean, fldSmallInt, fldInteger, fldBCD, fldBytes,
                                  fldWord});
        case fldSmallInt:
        case fldWord:
            return OneOf(source, {fldString, fldBoolean, fldSmallInt, fldInteger, fldFloat, fldBCD,
                                  fldBytes, fldWord});
        case fldInteger:
        case fldFloat:
        case fldBCD:
            return OneOf(source,
                         {fldString, fldSmallInt, fldInteger, fldFloat, fldBCD, fldBytes, fldWord});
        case fldTime:
            return OneOf(source, {fldString, fldBytes, fldTime, fldTimestamp});
        case fldTimestamp:
            return OneOf(source, {fldString, fldDate, fldBytes, fldTime, fldTimestamp});
        default:
            return false;
    }
}

}  // namespace koralind::engine

/*
 * Executes one operator on two cells: a storing opcode leaves its result in the first cell and
 * returns false, while a skip opcode stores nothing and returns whether its comparison holds.
 * OperatorStep is the general entry; it settles opNot itself, sends two integers to IntegerStep
 * and every other pair to VariantStep. IntegerStep works on 32-bit copies of the operands, and
 * VariantStep leaves the work to the relation, equality and Variant helpers.
 */
#pragma once

#include <cstdint>

#include "platform/variant_ops.h"
#include "script/delphi/cell.h"
#include "script/delphi/delphi_host.h"
#include "script/delphi/opcodes.h"
#include "script/delphi/vm_values.h"

namespace koralind::script::delphi {

// The step of opcodes 1..24: what the run loop does and what constant folding does at compile
// time, so that a folded expression gives what the program would.

inline std::int32_t WrapAdd(std::int32_t x, std::int32_t y) {
    // Signed overflow is undefined in C++, so the sum is formed unsigned, where it wraps modulo
    // 2^32: 2147483647 + 1 gives -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(y));
}
inline std::int32_t WrapSub(std::int32_t x, std::int32_t y) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) - static_cast<std::uint32_t>(y));
}
inline std::int32_t WrapMul(std::int32_t x, std::int32_t y) {
    // The low 32 bits of the product are kept: 65536 * 65536 gives 0.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) * static_cast<std::uint32_t>(y));
}

// The integer fast path of opcodes 1..24 (and opAddTo, opSubFrom as opAdd, opSub): a and b are
// 32-bit integers. Answers for the skips whether to skip; stores into a for the others.
[[gnu::always_inline]] inline bool IntegerStep(std::int32_t opcode, Cell& a, std::int32_t x,
                                               std::int32_t y) {
    switch (opcode) {
        case opAdd:
            a.SetIntegerUnboxed(WrapAdd(x, y));
            return false;
        case opSub:
            a.SetIntegerUnboxed(WrapSub(x, y));
            return false;
        case opMul:
            a.SetIntegerUnboxed(WrapMul(x, y));
            return false;
        case opIntDiv:
            // IntegerDiv raises before the store, so a keeps its old value when y is 0.
            a.SetIntegerUnboxed(IntegerDiv(x, y));
            return false;
        case opMod:
            a.SetIntegerUnboxed(IntegerMod(x, y));
            return false;
        case opShl:
            // C++ leaves a shift by 32 or more undefined, so the low five bits of y count: 33
            // shifts by 1, and -1 by 31.
            a.SetIntegerUnboxed(
                static_cast<std::int32_t>(static_cast<std::uint32_t>(x) << (y & 31)));
            return false;
        case opShr:
            // The unsigned shift brings in zeros at the top, not copies of the sign: -1 shr 1
            // gives 2147483647.
            a.SetIntegerUnboxed(
                static_cast<std::int32_t>(static_cast<std::uint32_t>(x) >> (y & 31)));
            return false;
        case opOr:
            a.SetIntegerUnboxed(x | y);
            return false;
        case opXor:
            a.SetIntegerUnboxed(x ^ y);
            return false;
        case opAnd:
            a.SetIntegerUnboxed(x & y);
            return false;
        case opDivide:
            // A quotient such as 7 / 2 is no integer, so the type of this result is left to
            // VarDiv.
            a.SetVariant(platform::VarDiv(platform::Variant(x), platform::Variant(y)));
            return false;
        case opGe:
            a.SetBooleanUnboxed(x >= y);
            return false;
        case opEq:
            a.SetBooleanUnboxed(x == y);
            return false;
        case opLe:
            a.SetBooleanUnboxed(x <= y);
            return false;
        case opNe:
            a.SetBooleanUnboxed(x != y);
            return false;
        case opGt:
            a.SetBooleanUnboxed(x > y);
            return false;
        case opLt:
            a.SetBooleanUnboxed(x < y);
            return false;
        case opSkipLe:
            return x <= y;
        case opSkipGe:
            return x >= y;
        case opSkipEq:
            return x == y;
        case opSkipNe:
            return x != y;
        case opSkipGt:
            return x > y;
        case opSkipLt:
            return x < y;
        default:
            // opAddTo and opSubFrom have no case, so a caller has to pass opAdd or opSub for them;
            // otherwise a stays unchanged.
            return false;
    }
}

// Opcodes 1..24 when either operand is no integer.
inline bool VariantStep(std::int32_t opcode, Cell& a, const Cell& b, const DelphiHost* host) {
    switch (opcode) {
        case opGe:
            // Each ordering is asked for by itself, not as the negation of its opposite: with a
            // NaN operand both >= and < are False.
            a.SetBoolean(VariantRelation(Relation::Ge, a, b));
            return false;
        case opLe:
            a.SetBoolean(VariantRelation(Relation::Le, a, b));
            return false;
        case opGt:
            a.SetBoolean(VariantRelation(Relation::Gt, a, b));
            return false;
        case opLt:
            a.SetBoolean(VariantRelation(Relation::Lt, a, b));
            return false;
        case opEq:
            a.SetBoolean(EqualByRule(a, b, host));
            return false;
        case opNe:
            a.SetBoolean(!EqualByRule(a, b, host));
            return false;
        case opSkipLe:
            return VariantRelation(Relation::Le, a, b);
        case opSkipGe:
            return VariantRelation(Relation::Ge, a, b);
        case opSkipEq:
            return EqualByRule(a, b, host);
        case opSkipNe:
            return !EqualByRule(a, b, host);
        case opSkipGt:
            return VariantRelation(Relation::Gt, a, b);
        case opSkipLt:
            return VariantRelation(Relation::Lt, a, b);
        case opNot:
            VariantUnary(opNot, a);
            return false;
        default:
            // The arithmetic and logical opcodes end here; one that VariantBinary does not know
            // raises a script error.
            VariantBinary(opcode, a, b);
            return false;
    }
}

// Any operand types: answers for the skips whether to skip, stores into a for the others.
inline bool OperatorStep(std::int32_t opcode, Cell& a, const Cell& b, const DelphiHost* host) {
    if (opcode == opNot) {
        if (a.IsInteger()) {
            // On an integer this flips the bits, so not 5 gives -6; a Boolean gets its logical
            // opposite in VariantUnary.
            a.SetIntegerUnboxed(~a.Integer());
        } else {
            VariantUnary(opNot, a);
        }
        return false;
    }
    return a.IsInteger() && b.IsInteger() ? IntegerStep(opcode, a, a.Integer(), b.Integer())
                                          : VariantStep(opcode, a, b, host);
}

}  // namespace koralind::script::delphi

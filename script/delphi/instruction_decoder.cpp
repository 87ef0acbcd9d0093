#include "script/delphi/instruction_decoder.h"

#include <cstddef>

namespace koralind::script::delphi {

std::uint8_t DenseOpcode(std::int32_t opcode) {
    switch (opcode) {
#define KORALIND_OPERATOR_CASES(name, number) \
    case op##name:                            \
        return op##name;                      \
    case kConstOperandBase + op##name:        \
        return DenseConstantForm(op##name);
#define KORALIND_PLAIN_CASE(name, number) \
    case op##name:                        \
        return op##name;
#define KORALIND_IMMEDIATE_CASE(name, number) \
    case op##name:                            \
        return kOp##name;
        KORALIND_DELPHI_OPCODES(KORALIND_OPERATOR_CASES, KORALIND_PLAIN_CASE,
                                KORALIND_IMMEDIATE_CASE)
#undef KORALIND_OPERATOR_CASES
#undef KORALIND_PLAIN_CASE
#undef KORALIND_IMMEDIATE_CASE
        // opNot takes no b, so its constant form is opNot itself.
        case kConstOperandBase + opNot:
            return opNot;
        default:
            return kOpInvalid;
    }
}

std::uint8_t OutcomesOf(std::uint8_t op) {
    std::int32_t relation = op;
    if (op >= kOpConstFirst && op <= kOpConstLast) relation = op - kOpConstFirst + 1;
    switch (relation) {
        case opLt:
        case opSkipLt:
        case kOpSkipLtImm:
            return kOutcomeBelow;
        case opLe:
        case opSkipLe:
        case kOpSkipLeImm:
            return kOutcomeBelow | kOutcomeEqual;
        case opEq:
        case opSkipEq:
            return kOutcomeEqual;
        case opNe:
        case opSkipNe:
            return kOutcomeBelow | kOutcomeAbove;
        case opGe:
        case opSkipGe:
        case kOpSkipGeImm:
            return kOutcomeEqual | kOutcomeAbove;
        case opGt:
        case opSkipGt:
        case kOpSkipGtImm:
            return kOutcomeAbove;
        default:
            return 0;
    }
}

bool IsSkip(std::uint8_t op) {
    constexpr int kConstSkipFirst = DenseConstantForm(opSkipLe);
    constexpr int kConstSkipLast = DenseConstantForm(opSkipLt);
    return (op >= opSkipLe && op <= opSkipLt) || (op >= kOpSkipLeImm && op <= kOpSkipLtImm) ||
           (op >= kConstSkipFirst && op <= kConstSkipLast);
}

namespace {

bool IsComparison(std::int32_t opcode) {
    return opcode >= opGe && opcode <= opLt;
}

// The operators whose integer step cannot fail, so that a fused form never raises halfway.
bool IsTotalIntegerOperator(std::int32_t opcode) {
    switch (opcode) {
        case opAdd:
        case opSub:
        case opMul:
        case opShl:
        case opShr:
        case opOr:
        case opXor:
        case opAnd:
            return true;
        default:
            return false;
    }
}

bool IsCallOfRoutine(const Instruction& call, const std::vector<Instruction>& code) {
    return call.opcode == opCall && call.a >= 0 && static_cast<std::size_t>(call.a) < code.size() &&
           code[static_cast<std::size_t>(call.a)].opcode == opEnter;
}

// The plain opcode of an image opcode 1 .. 24 or its constant form; -1 for any other.
std::int32_t PlainOperator(std::int32_t opcode) {
    if (opcode >= opAdd && opcode <= opSkipLt) return opcode;
    if (opcode > kConstOperandBase && opcode <= kConstOperandBase + opSkipLt) {
        return opcode - kConstOperandBase;
    }
    return -1;
}

// A temporary the compiler moves a value into and then works on, t := x; t := t op y: the fused
// form reads y before it writes t, which gives what the two instructions give as long as y is
// not t. y is then a constant, or a cell named directly (a slot or a global) other than t: a
// cell that holds a reference to t is no integer, and the fused form leaves it to the
// instructions. Cell codes of by-reference parameters, which are followed to what they refer to,
// are left to the instructions too.
bool IsWorkSlot(const Instruction& move, const Instruction& operation) {
    if (move.a >= kRefCellBase) return false;
    if (operation.opcode > kConstOperandBase) return true;
    const bool followsReference = operation.b >= kRefCellBase && operation.b < kGlobalCellBase;
    return !followsReference && operation.b != move.a;
}

// Whether the instruction at k is s := s + t for the work slot t and a cell s named directly
// (a slot or a global) other than t: the sum a fused form of t's computation may add up too.
bool AddsWorkSlot(const std::vector<Instruction>& code, std::size_t k, std::int32_t t) {
    if (k >= code.size()) return false;
    const Instruction& add = code[k];
    const bool direct = add.a < kRefCellBase || add.a >= kGlobalCellBase;
    return add.opcode == opAdd && add.b == t && add.a != t && direct;
}

}  // namespace

std::vector<DecodedInstruction> DecodeCode(const std::vector<Instruction>& code,
                                           const TIdentList* symbols) {
    std::vector<DecodedInstruction> decoded;
    decoded.resize(code.size() + 1);
    for (std::size_t k = 0; k < code.size(); ++k) {
        const std::uint8_t op = DenseOpcode(code[k].opcode);
        decoded[k] = {code[k].a, code[k].b, 0, 0, op, 0, OutcomesOf(op)};
        // A frame's parameter count, from the routine's symbol (b), is known from now on.
        if (code[k].opcode == opEnter && code[k].b >= 0 && symbols != nullptr) {
            if (const TIdentListItem* routine = symbols->At(code[k].b)) {
                decoded[k].c = routine->ParamCount();
            }
        }
    }
    // A skip followed by a goto (every loop test and the conditions of if statements) runs as
    // one step; the goto keeps its own entry for whatever jumps to it.
    for (std::size_t k = 0; k + 1 < code.size(); ++k) {
        if (code[k + 1].opcode == opGoto && IsSkip(decoded[k].op)) {
            decoded[k].skip = decoded[k].op;
            decoded[k].op = kOpSkipThenGoto;
            decoded[k].target = code[k + 1].a;
        }
    }
    // The shapes the compiler emits for conditions, the and operator, for loops and calls run as
    // one step each. Only the first instruction's entry changes: a jump into the middle of a
    // shape runs the instructions one by one, as does the shape itself whenever its operands are
    // no integers.
    for (std::size_t k = 0; k < code.size(); ++k) {
        const Instruction& first = code[k];
        DecodedInstruction& fused = decoded[k];
        if (first.opcode == opMove && k + 2 < code.size()) {
            const Instruction& operation = code[k + 1];
            const Instruction& jump = code[k + 2];
            const std::int32_t plain = PlainOperator(operation.opcode);
            // t := x; t := t <relation> y; if not t then goto L
            if (IsComparison(plain) && operation.a == first.a && jump.opcode == opJumpIfNot &&
                jump.a == first.a && IsWorkSlot(first, operation)) {
                fused.op = kOpMoveCompareJump;
                fused.skip = DenseOpcode(operation.opcode);
                fused.outcomes = OutcomesOf(fused.skip);
                fused.c = operation.b;
                fused.target = jump.b;
                continue;
            }
            // t := x; if t is False then goto past; t := t and y (the and operator)
            const Instruction& andOperation = code[k + 2];
            if (operation.opcode == opJumpIfFalse && operation.a == first.a &&
                operation.b == static_cast<std::int32_t>(k) + 3 &&
                PlainOperator(andOperation.opcode) == opAnd && andOperation.a == first.a &&
                IsWorkSlot(first, andOperation)) {
                fused.op = kOpMoveAnd;
                fused.skip = DenseOpcode(andOperation.opcode);
                fused.c = andOperation.b;
                if (AddsWorkSlot(code, k + 3, first.a)) {
                    fused.op = kOpMoveAndAdd;
                    fused.target = code[k + 3].a;
                }
                continue;
            }
            // t := x; t := t op y
            if (IsTotalIntegerOperator(plain) && operation.a == first.a &&
                IsWorkSlot(first, operation)) {
                fused.op = kOpMoveOperate;
                fused.skip = DenseOpcode(operation.opcode);
                fused.c = operation.b;
                if (AddsWorkSlot(code, k + 2, first.a)) {
                    fused.op = kOpMoveOperateAdd;
                    fused.target = code[k + 2].a;
                }
                continue;
            }
        }
        if (first.opcode == opMove && k + 2 < code.size() && first.a < kRefCellBase) {
            // t := x; t := container[t]
            const Instruction& index = code[k + 1];
            if (index.opcode == opIndexN && index.a == 1 && code[k + 2].opcode == first.a &&
                index.b != first.a) {
                fused.op = kOpMoveIndex;
                continue;
            }
        }
        // t := x; v := a Boolean or integer; container[t] := v
        if (first.opcode == opMove && k + 3 < code.size() && first.a < kRefCellBase) {
            const Instruction& load = code[k + 1];
            const Instruction& store = code[k + 2];
            if ((load.opcode == opLoadBool || load.opcode == opLoadInt) && load.a < kRefCellBase &&
                load.a != first.a && store.opcode == opIndexStore && store.a == first.a &&
                code[k + 3].opcode == load.a) {
                fused.op = kOpMoveLoadStore;
                fused.c = load.b;
                fused.skip = static_cast<std::uint8_t>(load.opcode);
                continue;
            }
        }
        // a step of a while loop's variable, then back to its test
        if ((PlainOperator(first.opcode) == opAdd || PlainOperator(first.opcode) == opSub) &&
            k + 1 < code.size() && code[k + 1].opcode == opJump) {
            fused.op = kOpOperateJump;
            fused.skip = DenseOpcode(first.opcode);
            fused.target = code[k + 1].a;
            continue;
        }
        // a function's result, then its end
        if (first.opcode == opMove && k + 1 < code.size() && code[k + 1].opcode == opReturn) {
            fused.op = kOpMoveReturn;
            // Whether the caller pops the result is known only when the routine returns.
            if (first.a < 0) fused.op = kOpMoveReturnPop;
            continue;
        }
        // a member of a global name, t := n.member
        if (first.opcode == opGetName && k + 1 < code.size() && code[k + 1].opcode == opGetMember &&
            code[k + 1].a == first.a) {
            fused.op = kOpGetNamedMember;
            fused.c = code[k + 1].b;
            continue;
        }
        // i := i + 1 before the loop's test
        if (first.opcode == opInc && k + 1 < code.size() && decoded[k + 1].op == kOpSkipThenGoto) {
            const DecodedInstruction& test = decoded[k + 1];
            if (code[k + 1].a != first.a) {
                fused.op = kOpIncThenLoop;
                continue;
            }
            // The loop's variable against its limit: a number, a constant or a cell.
            fused.op = kOpIncLoopCell;
            fused.skip = test.skip;
            fused.outcomes = test.outcomes;
            fused.c = test.b;
            fused.target = test.target;
            // A number: the loop ends past it, above (i > c, or i > c - 1 for i >= c) or below
            // (i < c, or i < c + 1 for i <= c). (i >= the least integer and i <= the greatest
            // always hold: those run as the step and the skip.)
            if (test.skip == kOpSkipGtImm || test.skip == kOpSkipLtImm) {
                fused.op = kOpIncLoopImm;
            } else if (test.skip == kOpSkipGeImm && test.b != INT32_MIN) {
                fused.op = kOpIncLoopImm;
                fused.skip = kOpSkipGtImm;
                fused.c = test.b - 1;
            } else if (test.skip == kOpSkipLeImm && test.b != INT32_MAX) {
                fused.op = kOpIncLoopImm;
                fused.skip = kOpSkipLtImm;
                fused.c = test.b + 1;
            } else if (test.skip >= kOpSkipLeImm && test.skip <= kOpSkipLtImm) {
                fused.op = kOpIncThenLoop;
            }
            continue;
        }
        // if not t then ...
        if (first.opcode == opNot && k + 1 < code.size() && first.a < kRefCellBase &&
            code[k + 1].opcode == opJumpIfNot && code[k + 1].a == first.a) {
            fused.op = kOpNotJump;
            fused.target = code[k + 1].b;
            continue;
        }
        // a call of a routine, whose first instruction makes its frame
        if (IsCallOfRoutine(first, code)) {
            fused.op = kOpCallEnter;
            continue;
        }
        // its last argument pushed just before it
        if (first.opcode == opPush && k + 1 < code.size() && IsCallOfRoutine(code[k + 1], code)) {
            fused.op = kOpPushCall;
        }
    }
    // f(x op y): the result's slot, the argument's work, its push and the call. (After the
    // fused forms above, which this one's instructions keep for a jump into their middle.)
    for (std::size_t k = 0; k + 4 < code.size(); ++k) {
        const Instruction& push = code[k + 3];
        if (code[k].opcode == opReserve && decoded[k + 1].op == kOpMoveOperate &&
            decoded[k + 3].op == kOpPushCall && push.a == code[k + 1].a) {
            decoded[k].op = kOpReserveCall;
        }
    }
    // The step at the end of a while loop's body goes on with the loop's test.
    for (std::size_t k = 0; k < code.size(); ++k) {
        DecodedInstruction& step = decoded[k];
        if (step.op != kOpOperateJump) continue;
        const auto test = static_cast<std::uint32_t>(step.target);
        if (test < code.size() && decoded[test].op == kOpMoveCompareJump) {
            step.op = kOpStepThenTest;
        }
    }
    // Running off the end of the code meets this instead of reading past it.
    decoded[code.size()] = {0, 0, 0, 0, kOpEndOfCode, 0, 0};
    return decoded;
}

}  // namespace koralind::script::delphi

#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "script/delphi/ident_list.h"
#include "script/delphi/opcodes.h"

namespace koralind::script::delphi {

// The run loop's opcodes: one dense range, so that its dispatch is one table jump. The plain and
// operator opcodes keep their image numbers; the immediate skips, the constant forms of the
// operators and the fused forms follow them.
inline constexpr std::int32_t kPlainOpcodeEnd = [] {
    std::int32_t end = 0;
#define KORALIND_PLAIN_NUMBER(name, number) end = std::max(end, number + 1);
#define KORALIND_NOT_PLAIN(name, number)
    KORALIND_DELPHI_OPCODES(KORALIND_PLAIN_NUMBER, KORALIND_PLAIN_NUMBER, KORALIND_NOT_PLAIN)
#undef KORALIND_PLAIN_NUMBER
    return end;
}();
inline constexpr std::int32_t kOperatorEnd = [] {
    std::int32_t end = 0;
#define KORALIND_OPERATOR_NUMBER(name, number) end = std::max(end, number + 1);
    KORALIND_DELPHI_OPCODES(KORALIND_OPERATOR_NUMBER, KORALIND_NOT_PLAIN, KORALIND_NOT_PLAIN)
#undef KORALIND_OPERATOR_NUMBER
#undef KORALIND_NOT_PLAIN
    return end;
}();

// Fused forms, made when the program is loaded (DecodeCode), each standing for the instructions
// noted; they run as those would. One row each: FUSED(name, the run loop's label for it, the
// label that runs its first instruction alone, as under a debugger).
#define KORALIND_DELPHI_FUSED_FORMS(FUSED)                                         \
    /* a skip; opGoto (every loop test and the conditions of if statements) */     \
    FUSED(SkipThenGoto, skipThenGoto, skipThenGoto)                                \
    /* opMove t, x; comparison t, y; opJumpIfNot t, target */                      \
    FUSED(MoveCompareJump, moveCompareJump, opMove)                                \
    /* opMove t, x; opJumpIfFalse t, +3; opAnd t, y */                             \
    FUSED(MoveAnd, moveAnd, opMove)                                                \
    /* opInc; a skip and its goto (kOpSkipThenGoto) */                             \
    FUSED(IncThenLoop, incThenLoop, opInc)                                         \
    /* opCall to an opEnter */                                                     \
    FUSED(CallEnter, callEnter, opCall)                                            \
    /* opMove t, x; t := t op y for op +, -, *, and, or, xor, shl, shr */          \
    FUSED(MoveOperate, moveOperate, opMove)                                        \
    /* opPush x; opCall to an opEnter (kOpCallEnter) */                            \
    FUSED(PushCall, pushCall, opPush)                                              \
    /* opInc i; an immediate skip on i and its goto, the skip made kOpSkipGtImm */ \
    /* or kOpSkipLtImm (c the number to pass) */                                   \
    FUSED(IncLoopImm, incLoopImm, opInc)                                           \
    /* opNot t; opJumpIfNot t, target */                                           \
    FUSED(NotJump, notJump, opNot)                                                 \
    /* opMove t, x; opIndexN 1, container with data cell t */                      \
    FUSED(MoveIndex, moveIndex, opMove)                                            \
    /* opMove t, x; opLoadBool or opLoadInt v; opIndexStore t, container */        \
    /* with data cell v */                                                         \
    FUSED(MoveLoadStore, moveLoadStore, opMove)                                    \
    /* opAdd or opSub (either form); opJump */                                     \
    FUSED(OperateJump, operateJump, operationOfOperateJump)                        \
    /* opGetName t, n; opGetMember t, member (member in c) */                      \
    FUSED(GetNamedMember, getNamedMember, nameOfGetNamedMember)                    \
    /* kOpMoveAnd's instructions; opAdd s, t (s in target) */                      \
    FUSED(MoveAndAdd, moveAnd, opMove)                                             \
    /* kOpMoveOperate's instructions; opAdd s, t (s in target) */                  \
    FUSED(MoveOperateAdd, moveOperate, opMove)                                     \
    /* opMove; opReturn (a function's result, then its end) */                     \
    FUSED(MoveReturn, moveReturn, opMove)                                          \
    /* kOpOperateJump whose jump leads to a kOpMoveCompareJump (the step of */     \
    /* a while loop, then its test) */                                             \
    FUSED(StepThenTest, stepThenTest, operationOfOperateJump)                      \
    /* opInc i; a skip on i against a cell or constant and its goto */             \
    FUSED(IncLoopCell, incLoopCell, opInc)                                         \
    /* opReserve; kOpMoveOperate's t := x op y; opPush t; opCall to an opEnter: */ \
    /* a function called with one argument worked out */                           \
    FUSED(ReserveCall, reserveCall, opReserve)                                     \
    /* kOpMoveReturn whose routine is a function, its result taken by the */       \
    /* caller's opPop when it returns there */                                     \
    FUSED(MoveReturnPop, moveReturnPop, opMove)

enum DenseOp : std::uint8_t {
    kOpLastPlain = kPlainOpcodeEnd - 1,
#define KORALIND_NO_DENSE_NUMBER(name, number)
#define KORALIND_IMMEDIATE_DENSE(name, number) kOp##name,
    KORALIND_DELPHI_OPCODES(KORALIND_NO_DENSE_NUMBER, KORALIND_NO_DENSE_NUMBER,
                            KORALIND_IMMEDIATE_DENSE)
#undef KORALIND_NO_DENSE_NUMBER
#undef KORALIND_IMMEDIATE_DENSE
    // kConstOperandBase + 1 .. kConstOperandBase + kOperatorEnd - 1: operator n with B = K[b]
    kOpConstFirst,
    kOpConstLast = kOpConstFirst + kOperatorEnd - 2,
    kOpInvalid,    // every number that is no opcode, 67 included
    kOpEndOfCode,  // the sentinel past the last instruction
#define KORALIND_FUSED_DENSE(name, runLabel, aloneLabel) kOp##name,
    KORALIND_DELPHI_FUSED_FORMS(KORALIND_FUSED_DENSE)
#undef KORALIND_FUSED_DENSE
    kOpDenseCount
};
static_assert(kOpDenseCount <= 256, "a dense opcode is one byte");

// One instruction prepared for dispatch. A fused form keeps the a and b of the first instruction
// it stands for, so that the run loop can always fall back to running that instruction alone.
struct DecodedInstruction {
    std::int32_t a;
    std::int32_t b;
    std::int32_t target;  // the destination of the fused form's jump
    // the fused form's last operand (a cell code, or a constant number); opEnter: the routine's
    // parameter count
    std::int32_t c;
    std::uint8_t op;
    std::uint8_t skip;  // the dense opcode of the fused form's skip, comparison or operator
    // The outcomes of an integer comparison (kOutcomeBelow ...) for which the comparison, the
    // skip or the fused form's relation holds.
    std::uint8_t outcomes;
};

// The image's code prepared for the run loop: one entry per instruction, and past the last one
// a kOpEndOfCode that running off the end meets. symbols (may be null) gives the parameter counts
// of the routines whose frames opEnter makes.
std::vector<DecodedInstruction> DecodeCode(const std::vector<Instruction>& code,
                                           const TIdentList* symbols);

// The outcomes of comparing two integers x and y, one bit each, so that a relation known only
// when the program is loaded is tested without a branch on which relation it is.
inline constexpr std::uint8_t kOutcomeBelow = 1;  // x < y
inline constexpr std::uint8_t kOutcomeEqual = 2;  // x = y
inline constexpr std::uint8_t kOutcomeAbove = 4;  // x > y

// Whether the outcome of comparing x with y is one of outcomes.
[[gnu::always_inline]] inline bool OutcomeIn(std::uint8_t outcomes, std::int32_t x,
                                             std::int32_t y) {
    const int outcome = int{x > y} - int{x < y} + 1;
    return ((outcomes >> outcome) & 1) != 0;
}

// The dense opcode of opcode's form whose b is a constant (image opcode
// kConstOperandBase + opcode), for opcode 1 .. kOperatorEnd - 1.
constexpr std::uint8_t DenseConstantForm(std::int32_t opcode) {
    return static_cast<std::uint8_t>(kOpConstFirst + opcode - 1);
}

// The dense opcode of an image opcode; kOpInvalid for a number that is none.
std::uint8_t DenseOpcode(std::int32_t opcode);
// The outcomes (kOutcomeBelow ...) for which a comparison holds or a skip skips, for the dense
// opcodes of the comparisons, the skips and their constant and immediate forms; 0 for others.
std::uint8_t OutcomesOf(std::uint8_t denseOpcode);
// The skips: opSkipLe .. opSkipLt, their constant forms and the immediate ones.
bool IsSkip(std::uint8_t denseOpcode);

}  // namespace koralind::script::delphi

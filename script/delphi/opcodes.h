#pragma once

#include <cstdint>

namespace koralind::script::delphi {

// One instruction of a DelphiScript program image: five little-endian int32 words, 20 bytes.
//
//   +0  a       a cell code, or a raw number for the opcodes that say so
//   +4  b       a cell code, a constant number (2001..2024), or a raw number (46..71, >= 1000)
//   +8  opcode
//   +12 line    source line (from 0) of the code, for error reports and the debugger
//   +16 column  source column (from 0), the same use
//
// Cell codes: c >= 0x200000 is global c - 0x200000; 0x100000 <= c < 0x200000 is the variable that
// the slot FrameBase - (c - 0x100000) refers to (a by-reference parameter); anything smaller is
// the local slot FrameBase + c (parameters lie below the frame base, negative slots).
//
// Data words: an instruction that needs more operands takes them from the instructions after it,
// three per instruction, in the order opcode field, a field, b field. Those instructions are
// never executed.
inline constexpr std::int32_t kGlobalCellBase = 0x200000;
inline constexpr std::int32_t kRefCellBase = 0x100000;
inline constexpr std::int32_t kConstOperandBase = 2000;

// The image's opcodes, one row each with what it does to the cells and the stack. Every other list
// of opcodes is generated from this one: the enum below, the run loop's dense numbers and its
// dispatch table, and the decoder's mapping from the one to the other (instruction_decoder.h).
//   OPERATOR(name, n)   opcode n, and its form whose B is a constant, K[b]: image opcode
//                       kConstOperandBase + n;
//   PLAIN(name, n)      opcode n, which the run loop dispatches by its own number;
//   IMMEDIATE(name, n)  opcode n, a skip on an integer A against the number b, which the run loop
//                       dispatches by a number of its own past the plain ones.
#define KORALIND_DELPHI_OPCODES(OPERATOR, PLAIN, IMMEDIATE)                           \
    PLAIN(Nop, 0)              /* nothing                                          */ \
    OPERATOR(Add, 1)           /* A := A + B                                       */ \
    OPERATOR(Sub, 2)           /* A := A - B                                       */ \
    OPERATOR(Mul, 3)           /* A := A * B                                       */ \
    OPERATOR(IntDiv, 4)        /* A := A div B (toward zero)                       */ \
    OPERATOR(Mod, 5)           /* A := A mod B (sign of A)                         */ \
    OPERATOR(Shl, 6)           /* A := A shl B (count mod 32)                      */ \
    OPERATOR(Shr, 7)           /* A := A shr B (logical, count mod 32)             */ \
    PLAIN(Not, 8)              /* A := not A (bitwise on integers, logical on      */ \
                               /* Booleans); takes no B: 2008 is opNot itself      */ \
    OPERATOR(Or, 9)            /* A := A or B                                      */ \
    OPERATOR(Xor, 10)          /* A := A xor B                                     */ \
    OPERATOR(And, 11)          /* A := A and B                                     */ \
    OPERATOR(Divide, 12)       /* A := A / B (always real division)                */ \
    OPERATOR(Ge, 13)           /* A := A >= B                                      */ \
    OPERATOR(Eq, 14)           /* A := A = B (equality rule)                       */ \
    OPERATOR(Le, 15)           /* A := A <= B                                      */ \
    OPERATOR(Ne, 16)           /* A := A <> B (equality rule)                      */ \
    OPERATOR(Gt, 17)           /* A := A > B                                       */ \
    OPERATOR(Lt, 18)           /* A := A < B                                       */ \
    OPERATOR(SkipLe, 19)       /* if A <= B then skip the next instruction         */ \
    OPERATOR(SkipGe, 20)       /* if A >= B then skip                              */ \
    OPERATOR(SkipEq, 21)       /* if A = B then skip (equality rule)               */ \
    OPERATOR(SkipNe, 22)       /* if A <> B then skip (equality rule)              */ \
    OPERATOR(SkipGt, 23)       /* if A > B then skip                               */ \
    OPERATOR(SkipLt, 24)       /* if A < B then skip                               */ \
    PLAIN(JumpIfNot, 25)       /* if not A then IP := b (only Boolean True, or a   */ \
                               /* value whose not is False, stays)                 */ \
    PLAIN(LoadConst, 26)       /* A := K[b]                                        */ \
    PLAIN(Move, 27)            /* A := B                                           */ \
    PLAIN(Return, 28)          /* run pending finally blocks, leave the frame,     */ \
                               /* IP := pop CallStack                              */ \
    PLAIN(Enter, 29)           /* new frame of a locals for routine symbol b       */ \
                               /* (-1: none)                                       */ \
    PLAIN(NewOpenArray, 30)    /* A := array[0..b-1] of Empty                      */ \
    PLAIN(ArrayInit, 31)       /* (slot of data word 1)[a] := B                    */ \
    PLAIN(CallName, 32)        /* slot a := call of global name (data: name,       */ \
                               /* b argument slots)                                */ \
    PLAIN(GetName, 33)         /* slot a := get of global name b                   */ \
    PLAIN(CallMember, 34)      /* slot a := call of a member of the chain top      */ \
                               /* (data as opCallName)                             */ \
    PLAIN(GetMember, 35)       /* slot a := get of member b of the chain top       */ \
    PLAIN(PutMember, 36)       /* member a of the chain top := last of b           */ \
                               /* data-word slots                                  */ \
    PLAIN(PushObj, 37)         /* push the object of A onto the object chain       */ \
    PLAIN(Try, 38)             /* open a try block, handler at a; b = 1 except,    */ \
                               /* 0 finally                                        */ \
    PLAIN(Index, 39)           /* A := B[A]                                        */ \
    PLAIN(IndexN, 40)          /* first data cell := B[data cells 1..a]            */ \
    PLAIN(IndexStore, 41)      /* B[A] := cell of data word 1                      */ \
    PLAIN(IndexStoreN, 42)     /* B[data cells 1..a] := data cell a + 1            */ \
    PLAIN(JumpIfTrue, 43)      /* if A is True (or the integer -1) then IP := b    */ \
    PLAIN(JumpIfFalse, 44)     /* if A is False (or the integer 0) then IP := b    */ \
    PLAIN(MakeRef, 45)         /* A := reference to cell B                         */ \
    PLAIN(Neg, 46)             /* A := -A                                          */ \
    PLAIN(Jump, 47)            /* IP := a, through the finally blocks it leaves    */ \
    PLAIN(Goto, 48)            /* IP := a (the run loop itself)                    */ \
    PLAIN(LoadInt, 49)         /* A := integer b                                   */ \
    PLAIN(LoadBool, 50)        /* A := Boolean(low 16 bits of b <> 0)              */ \
    PLAIN(Halt, 51)            /* leave the frame and end the run                  */ \
    PLAIN(Inc, 52)             /* A := A + 1                                       */ \
    PLAIN(Dec, 53)             /* A := A - 1                                       */ \
    PLAIN(Call, 54)            /* push IP onto CallStack; IP := a                  */ \
    PLAIN(PopObj, 55)          /* pop the object chain                             */ \
    PLAIN(EndFinally, 56)      /* continue the pending jump, return or exception   */ \
    PLAIN(ClearPending, 57)    /* PendingState := none                             */ \
    PLAIN(EndTry, 58)          /* close the innermost try block                    */ \
    PLAIN(Raise, 59)           /* raise A as a message (a = -1: raise the          */ \
                               /* current one again)                               */ \
    PLAIN(WithPush, 60)        /* push the object of A onto the with-list          */ \
    PLAIN(WithPop, 61)         /* pop the with-list                                */ \
    PLAIN(Reserve, 62)         /* push one slot                                    */ \
    PLAIN(Push, 63)            /* push a copy of A                                 */ \
    PLAIN(Pop, 64)             /* A := pop                                         */ \
    PLAIN(PushRef, 65)         /* push a reference to A                            */ \
    PLAIN(PushConst, 66)       /* push a copy of K[a]                              */ \
                               /* 67 is not an opcode.                             */ \
    PLAIN(Evaluate, 68)        /* A := the runner's evaluation of the text of A    */ \
    PLAIN(UseUnit, 69)         /* load the script unit named by A                  */ \
    PLAIN(UnloadUnit, 70)      /* unload the script unit named by A                */ \
    PLAIN(Break, 71)           /* ask an attached debugger to break                */ \
    PLAIN(NewArray, 72)        /* A := array of Variants, b dimensions (data: low, */ \
                               /* high per dimension)                              */ \
    PLAIN(AddTo, 73)           /* A := A + B                                       */ \
    PLAIN(SubFrom, 74)         /* A := A - B                                       */ \
    PLAIN(CallExternal, 75)    /* top slot := external routine A (data: b          */ \
                               /* argument slots)                                  */ \
    IMMEDIATE(SkipLeImm, 1019) /* if A is an integer and A <= b then skip          */ \
    IMMEDIATE(SkipGeImm, 1020) /* if A is an integer and A >= b then skip          */ \
    IMMEDIATE(SkipGtImm, 1023) /* if A is an integer and A > b then skip           */ \
    IMMEDIATE(SkipLtImm, 1024) /* if A is an integer and A < b then skip           */

enum Opcode : std::int32_t {
#define KORALIND_OPCODE_ENUMERATOR(name, number) op##name = number,
    KORALIND_DELPHI_OPCODES(KORALIND_OPCODE_ENUMERATOR, KORALIND_OPCODE_ENUMERATOR,
                            KORALIND_OPCODE_ENUMERATOR)
#undef KORALIND_OPCODE_ENUMERATOR
};

// The shape of one instruction as the image stores it.
struct Instruction {
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t opcode = 0;
    std::int32_t line = 0;
    std::int32_t column = 0;

    bool operator==(const Instruction&) const = default;
};

inline constexpr std::size_t kInstructionSize = 5 * 4;

}  // namespace koralind::script::delphi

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

enum Opcode : std::int32_t {
    opNop = 0,      // nothing
    opAdd = 1,      // A := A + B
    opSub = 2,      // A := A - B
    opMul = 3,      // A := A * B
    opIntDiv = 4,   // A := A div B (toward zero)
    opMod = 5,      // A := A mod B (sign of A)
    opShl = 6,      // A := A shl B (count mod 32)
    opShr = 7,      // A := A shr B (logical, count mod 32)
    opNot = 8,      // A := not A (bitwise on integers, logical on Booleans)
    opOr = 9,       // A := A or B
    opXor = 10,     // A := A xor B
    opAnd = 11,     // A := A and B
    opDivide = 12,  // A := A / B (always real division)
    opGe = 13,      // A := A >= B
    opEq = 14,      // A := A = B (equality rule)
    opLe = 15,      // A := A <= B
    opNe = 16,      // A := A <> B (equality rule)
    opGt = 17,      // A := A > B
    opLt = 18,      // A := A < B
    opSkipLe = 19,  // if A <= B then skip the next instruction
    opSkipGe = 20,  // if A >= B then skip
    opSkipEq = 21,  // if A = B then skip (equality rule)
    opSkipNe = 22,  // if A <> B then skip (equality rule)
    opSkipGt = 23,  // if A > B then skip
    opSkipLt = 24,  // if A < B then skip
    opJumpIfNot =
        25,  // if not A then IP := b (only Boolean True or a value whose not is False stays)
    opLoadConst = 26,     // A := K[b]
    opMove = 27,          // A := B
    opReturn = 28,        // run pending finally blocks, leave the frame, IP := pop CallStack
    opEnter = 29,         // new frame of a locals for routine symbol b (-1: none)
    opNewOpenArray = 30,  // A := array[0..b-1] of Empty
    opArrayInit = 31,     // (slot of data word 1)[a] := B
    opCallName = 32,      // slot a := call of global name (data: name, b argument slots)
    opGetName = 33,       // slot a := get of global name b
    opCallMember = 34,    // slot a := call of a member of the chain top (data as opCallName)
    opGetMember = 35,     // slot a := get of member b of the chain top
    opPutMember = 36,     // member a of the chain top := last of b data-word slots
    opPushObj = 37,       // push the object of A onto the object chain
    opTry = 38,           // open a try block, handler at a; b = 1 except, 0 finally
    opIndex = 39,         // A := B[A]
    opIndexN = 40,        // first data cell := B[data cells 1..a]
    opIndexStore = 41,    // B[A] := cell of data word 1
    opIndexStoreN = 42,   // B[data cells 1..a] := data cell a + 1
    opJumpIfTrue = 43,    // if A is True (or the integer -1) then IP := b
    opJumpIfFalse = 44,   // if A is False (or the integer 0) then IP := b
    opMakeRef = 45,       // A := reference to cell B
    opNeg = 46,           // A := -A
    opJump = 47,          // IP := a, through the finally blocks it leaves
    opGoto = 48,          // IP := a (the run loop itself)
    opLoadInt = 49,       // A := integer b
    opLoadBool = 50,      // A := Boolean(low 16 bits of b <> 0)
    opHalt = 51,          // leave the frame and end the run
    opInc = 52,           // A := A + 1
    opDec = 53,           // A := A - 1
    opCall = 54,          // push IP onto CallStack; IP := a
    opPopObj = 55,        // pop the object chain
    opEndFinally = 56,    // continue the pending jump, return or exception
    opClearPending = 57,  // PendingState := none
    opEndTry = 58,        // close the innermost try block
    opRaise = 59,         // raise A as a message (a = -1: raise the current one again)
    opWithPush = 60,      // push the object of A onto the with-list
    opWithPop = 61,       // pop the with-list
    opReserve = 62,       // push one slot
    opPush = 63,          // push a copy of A
    opPop = 64,           // A := pop
    opPushRef = 65,       // push a reference to A
    opPushConst = 66,     // push a copy of K[a]
    // 67 is not an opcode.
    opEvaluate = 68,      // A := the runner's evaluation of the text of A
    opUseUnit = 69,       // load the script unit named by A
    opUnloadUnit = 70,    // unload the script unit named by A
    opBreak = 71,         // ask an attached debugger to break
    opNewArray = 72,      // A := array of Variants, b dimensions (data: low, high per dimension)
    opAddTo = 73,         // A := A + B
    opSubFrom = 74,       // A := A - B
    opCallExternal = 75,  // top slot := external routine A (data: b argument slots)
    opSkipLeImm = 1019,   // if A is an integer and A <= b then skip
    opSkipGeImm = 1020,   // if A is an integer and A >= b then skip
    opSkipGtImm = 1023,   // if A is an integer and A > b then skip
    opSkipLtImm = 1024,   // if A is an integer and A < b then skip
    // 2001..2024: opcodes 1..24 with B = K[b].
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

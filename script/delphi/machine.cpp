#include "script/delphi/machine.h"

#include <array>
#include <cstdint>
#include <span>

#include "platform/variant_array.h"
#include "platform/variant_convert.h"
#include "platform/variant_logic.h"
#include "script/delphi/compact_array.h"
#include "script/delphi/errors.h"
#include "script/delphi/vm_step.h"
#include "script/delphi/vm_values.h"

namespace koralind::script::delphi {

using platform::Variant;

namespace {

// A one-dimensional array of Variants, whose elements the machine reads and stores in place.
bool IsVariantVector(const Cell& cell) {
    return cell.IsBoxed() &&
           cell.Boxed().VarType() == (platform::varArray | platform::varVariant) &&
           cell.Boxed().ArrayValue().DimCount() == 1;
}

// Bounds a one-dimensional Variant array may have.
bool FitsCompactArray(const platform::VarArrayBound& bound) {
    const std::int64_t length = std::int64_t{bound.HighBound} - bound.LowBound + 1;
    return length >= 0 && static_cast<std::uint64_t>(length) <= platform::kMaxVarArrayElements;
}

[[noreturn]] void RaiseNoCell() {
    RaiseScriptError("Invalid variable reference");
}

}  // namespace

void Machine::RaiseInvalidOpcode() {
    RaiseScriptError("Invalid operation code");
}

Machine::Machine(LoadedProgram& program, ThreadState& state)
    : program_(program),
      thread_(state),
      code_(program.decoded.data()),
      length_(static_cast<std::int32_t>(program.code.size())),
      jumpsLeft_(program.options.maxJumps > 0 ? program.options.maxJumps : INT64_MAX) {
    // One cache per instruction address, so that a late-bound call finds its own by its address.
    if (thread_.CallSites.size() < static_cast<std::size_t>(length_) + 1) {
        thread_.CallSites.resize(static_cast<std::size_t>(length_) + 1);
    }
}

void Machine::Run() {
    thread_.IP = ValidAddress(thread_.IP);
    for (;;) {
        try {
            Loop();
            return;
        } catch (const std::exception& error) {
            if (!Deliver(error.what())) throw;
        }
    }
}

bool Machine::Deliver(const std::string& message) {
    if (thread_.ErrorIP == -1) thread_.ErrorIP = thread_.IP;
    thread_.LastMessage = message;
    if (program_.debugging && thread_.PendingState != PendingKind::Exception) {
        program_.debugger->OnException(message);
    }
    return DeliverToTryBlock();
}

bool Machine::DeliverToTryBlock() {
    if (thread_.HandlerStack.Empty() || thread_.TryFrames.empty()) return false;
    const std::int32_t handler = thread_.HandlerStack.Pop();
    const TryFrame frame = thread_.TryFrames.back();
    thread_.TryFrames.pop_back();
    thread_.CallStack.CutTo(frame.CallDepth);
    thread_.VarStack.CutTo(frame.StackSize);
    thread_.FrameBase = frame.FrameBase;
    thread_.FrameStack.CutTo(frame.FrameDepth);
    if (!frame.IsFinally) {
        thread_.IP = ValidAddress(handler);
        thread_.ErrorIP = -1;
    } else {
        thread_.IP = ValidAddress(frame.HandlerIP + 1);
        thread_.PendingState = PendingKind::Exception;
    }
    return true;
}

std::int32_t Machine::ValidAddress(std::int32_t address) const {
    return static_cast<std::uint32_t>(address) <= static_cast<std::uint32_t>(length_) ? address
                                                                                      : length_;
}

inline Cell* Machine::CellAt(std::int32_t code) {
    if (code < kRefCellBase) {
        Cell* cell = thread_.VarStack.At(
            static_cast<std::int32_t>(static_cast<std::int64_t>(thread_.FrameBase) + code));
        if (cell == nullptr) RaiseNoCell();
        return cell;
    }
    if (code >= kGlobalCellBase) {
        const auto index = static_cast<std::uint32_t>(code - kGlobalCellBase);
        if (index >= program_.globals.size()) RaiseNoCell();
        return &program_.globals[index];
    }
    Cell* slot = thread_.VarStack.At(thread_.FrameBase - (code - kRefCellBase));
    if (slot == nullptr) RaiseNoCell();
    return &Deref(*slot);
}

const std::string& Machine::NameAt(std::int32_t index) {
    if (static_cast<std::uint32_t>(index) >= program_.names.size()) RaiseNoCell();
    return program_.names[static_cast<std::size_t>(index)];
}

[[gnu::always_inline]] inline void Machine::Enter(std::int32_t locals, std::int32_t params) {
    thread_.FrameStack.Push(thread_.FrameBase);
    thread_.FrameBase = thread_.VarStack.Size();
    std::int32_t drop = locals + params;
    if (locals > 0) {
        thread_.VarStack.Reserve(locals + 1);
        drop += 1;
    }
    thread_.FrameStack.Push(drop);
    if (program_.debugging) {
        std::vector<Variant> args;
        for (std::int32_t k = 0; k < params; ++k) {
            const Cell* slot = thread_.VarStack.At(thread_.FrameBase - params + k);
            args.push_back(slot == nullptr ? Variant() : Deref(*slot).ToVariant());
        }
        program_.debugger->OnEnter(args);
    }
}

// Inline: every return of a routine runs it.
[[gnu::always_inline]] inline void Machine::LeaveFrame() {
    const std::int32_t drop = thread_.FrameStack.Pop();
    thread_.VarStack.Drop(drop);
    thread_.FrameBase = thread_.FrameStack.Pop();
}

namespace {

static_assert(VariantStack::kMaxCapacity <= kRefCellBase);

// The slot fb + code reckoned modulo 2^32: below the stack's size only when the code names a local
// (see LoopCell), the usual operand, which the run loop tests for first.
[[gnu::always_inline]] inline std::uint32_t LocalSlot(std::int32_t code, std::int32_t fb) {
    return static_cast<std::uint32_t>(fb) + static_cast<std::uint32_t>(code);
}

// The cell a cell code names, from the loop's copies of the frame base and stack size; null when
// it names none.
[[gnu::always_inline]] inline Cell* LoopCell(std::int32_t code, std::int32_t fb, std::int32_t size,
                                             Cell* base, Cell* globals, std::uint32_t globalCount) {
    // A local's slot, fb + code, is below the size. Reckoned modulo 2^32 the sum is below the
    // size only when fb + code lies in 0 .. size - 1 (fb is never negative), and then the code is
    // below kRefCellBase, since the stack never has more slots than that: a local's code.
    const std::uint32_t slot = static_cast<std::uint32_t>(fb) + static_cast<std::uint32_t>(code);
    if (slot < static_cast<std::uint32_t>(size)) return base + slot;
    if (code < kRefCellBase) return nullptr;
    if (code >= kGlobalCellBase) {
        const auto k = static_cast<std::uint32_t>(code - kGlobalCellBase);
        return k < globalCount ? globals + k : nullptr;
    }
    const std::int64_t k = std::int64_t{fb} - (code - kRefCellBase);
    return static_cast<std::uint64_t>(k) < static_cast<std::uint64_t>(size) ? &Deref(base[k])
                                                                            : nullptr;
}

}  // namespace

// The run loop. Threaded dispatch: each instruction's code is a label, and a table of the labels'
// addresses indexed by the dense opcode (dispatch, filled on entry) sends every instruction
// straight to the next one's code, so that the processor predicts each jump from the instruction
// before it. The labels are named after the opcode they run:
//   run_<opcode>             the instruction with its operands in cells;
//   runWithConstant_<opcode> its form whose b is a constant of the program (image opcode
//                            kConstOperandBase + opcode, DenseConstantForm);
//   run_<fused form>         the label its row of KORALIND_DELPHI_FUSED_FORMS names;
//   run_invalid              every number that is no opcode; stop leaves the loop for Stop.
// The table is filled from the opcode lists (KORALIND_DELPHI_OPCODES, KORALIND_DELPHI_FUSED_FORMS),
// so that an opcode without its label does not compile.
//
// The loop keeps the instruction pointer, the frame base and the stack size in locals, so that
// the integer paths touch only the cells. ip is the address of the next instruction (the IP of
// the thread's state); it is written back before anything that reads the state, and the locals
// are read again after anything that may move the stack or the instruction pointer. Stop is seen
// after every control transfer and every call out of the machine, which is before any further
// instruction that could matter: straight-line code between them always ends.
//
// The macros, defined in the loop and undefined after it:
//   VM_CELL(c)            the cell a cell code names ("Invalid variable reference" when none);
//   VM_CONSTANT(k)        the program's constant k (likewise);
//   VM_SAVE_IP()          writes ip back into the thread's state, before anything that may raise
//                         or read the state;
//   VM_RELOAD_LOCALS()    reads ip, the frame base and the stack size again from the state;
//   VM_JUMP(target)       a control transfer: counts toward the jump limit and sees Stop;
//   VM_STOP_IF_ASKED()    leaves the loop when Stop was called;
//   VM_DISPATCH_NEXT()    fetches the next instruction and jumps to its code (every instruction
//                         ends in one);
//   VM_BINARY_OPERATOR(op) the two labels of a binary operator or skip, run_op and
//                         runWithConstant_op.
//
// VM_KEEP_DISPATCH_JUMPS: GCC's cross-jumping would merge the dispatch jumps back into one.
#if defined(__GNUC__) && !defined(__clang__)
#define VM_KEEP_DISPATCH_JUMPS [[gnu::optimize("no-crossjumping", "no-gcse")]]
#else
#define VM_KEEP_DISPATCH_JUMPS
#endif
VM_KEEP_DISPATCH_JUMPS void Machine::Loop() {
    const DecodedInstruction* const code = code_;
    const std::atomic<bool>& stopped = program_.stopped;
    const DelphiHost* const host = program_.host;
    Cell* const globals = program_.globals.data();
    const auto globalCount = static_cast<std::uint32_t>(program_.globals.size());
    const Cell* const constants = program_.constants.data();
    const auto constantCount = static_cast<std::uint32_t>(program_.constants.size());
    VariantStack& stack = thread_.VarStack;
    Cell* const base = stack.Data();
    const std::int32_t length = length_;
    std::int32_t ip = thread_.IP;
    std::int32_t frameBase = thread_.FrameBase;
    std::int32_t stackSize = stack.Size();

    // A bad cell or constant number raises with IP written back, like every other error.
    // (ip goes by value: a reference would keep it out of a register.)
    const auto noCell = [this](std::int32_t at) -> Cell* {
        thread_.IP = at;
        RaiseNoCell();
    };
#define VM_CELL(c)                                                                         \
    (*[&]() -> Cell* {                                                                     \
        const std::int32_t code_ = (c);                                                    \
        const std::uint32_t slot_ = LocalSlot(code_, frameBase);                           \
        if (slot_ < static_cast<std::uint32_t>(stackSize)) [[likely]] return base + slot_; \
        Cell* found = LoopCell(code_, frameBase, stackSize, base, globals, globalCount);   \
        return found != nullptr ? found : noCell(ip);                                      \
    }())
#define VM_CONSTANT(k)                                                                        \
    (static_cast<std::uint32_t>(k) < constantCount ? constants[static_cast<std::uint32_t>(k)] \
                                                   : *noCell(ip))
#define VM_SAVE_IP() (thread_.IP = ip)
#define VM_RELOAD_LOCALS()                                           \
    do {                                                             \
        ip = thread_.IP;                                             \
        frameBase = thread_.FrameBase;                               \
        stackSize = stack.Size();                                    \
        dispatch = program_.debugging ? debugDispatch : runDispatch; \
    } while (0)
#define VM_JUMP(target)                                                                          \
    do {                                                                                         \
        ip = static_cast<std::uint32_t>(target) <= static_cast<std::uint32_t>(length) ? (target) \
                                                                                      : length;  \
        if (--jumpsLeft_ < 0) program_.Stop();                                                   \
        if (stopped.load(std::memory_order_relaxed)) goto stop;                                  \
    } while (0)
#define VM_STOP_IF_ASKED()                                      \
    do {                                                        \
        if (stopped.load(std::memory_order_relaxed)) goto stop; \
    } while (0)
#define VM_DISPATCH_NEXT()      \
    do {                        \
        in = &code[ip];         \
        ++ip;                   \
        goto* dispatch[in->op]; \
    } while (0)
// if not a[i] then: when the instruction after an element read tests that Boolean element, it
// is tested here, as the kOpNotJump would, without a dispatch of its own.
#define VM_NOT_JUMP_ON_ELEMENT(t, element)                                    \
    do {                                                                      \
        if (in->op == kOpNotJump && in->a == (element) && (t).IsBoolean()) { \
            const bool taken = (t).Boolean();                                 \
            (t).SetBooleanUnboxed(!taken);                                    \
            ++ip;                                                             \
            if (taken) VM_JUMP(in->target);                                   \
            VM_DISPATCH_NEXT();                                               \
        }                                                                     \
    } while (0)
// A fused call's frame: the return address and the caller's frame kept, the callee's frame
// starting past the below slots its call left on the stack (argument, result).
#define VM_ENTER_FRAME(returnIp, below, frameSlots, enter)              \
    do {                                                                \
        calls.Push(returnIp);                                           \
        thread_.FrameStack.Push(frameBase);                             \
        thread_.FrameStack.Push((frameSlots) + (enter).c);              \
        frameBase = stackSize + (below);                                \
        thread_.FrameBase = frameBase;                                  \
        stackSize += (below) + (frameSlots);                            \
    } while (0)
// The end of an operate-jump on two integers: a := a + b or a - b, the jump, and for a loop's
// step its test (whose address DecodeCode checked) without a dispatch of its own.
#define VM_FINISH_OPERATE_JUMP(cell, operand, byConstant)                                      \
    do {                                                                                       \
        const std::int32_t operation = (byConstant) ? in->skip - kOpConstFirst + 1 : in->skip; \
        const std::int32_t left = (cell).Integer();                                            \
        const std::int32_t right = (operand).Integer();                                        \
        (cell).SetIntegerUnboxed(operation == opAdd ? WrapAdd(left, right)                     \
                                                    : WrapSub(left, right));                   \
        VM_JUMP(in[1].a);                                                                      \
        if (in->op == kOpStepThenTest) {                                                       \
            in = &code[ip];                                                                    \
            ++ip;                                                                              \
            goto run_moveCompareJump;                                                          \
        }                                                                                      \
        VM_DISPATCH_NEXT();                                                                    \
    } while (0)
#define VM_BINARY_OPERATOR(OP)                                      \
    run_##OP : {                                                    \
        Cell& a = VM_CELL(in->a);                                   \
        const Cell& b = VM_CELL(in->b);                             \
        if ((OP) == opIntDiv || (OP) == opMod) VM_SAVE_IP();        \
        if (a.IsInteger() && b.IsInteger()) {                       \
            if (IntegerStep(OP, a, a.Integer(), b.Integer())) ++ip; \
        } else {                                                    \
            VM_SAVE_IP();                                           \
            if (VariantStep(OP, a, b, host)) ++ip;                  \
        }                                                           \
        VM_DISPATCH_NEXT();                                         \
    }                                                               \
    runWithConstant_##OP : {                                        \
        Cell& a = VM_CELL(in->a);                                   \
        const Cell& b = VM_CONSTANT(in->b);                         \
        if ((OP) == opIntDiv || (OP) == opMod) VM_SAVE_IP();        \
        if (a.IsInteger() && b.IsInteger()) {                       \
            if (IntegerStep(OP, a, a.Integer(), b.Integer())) ++ip; \
        } else {                                                    \
            VM_SAVE_IP();                                           \
            if (VariantStep(OP, a, b, host)) ++ip;                  \
        }                                                           \
        VM_DISPATCH_NEXT();                                         \
    }

    const void* runDispatch[kOpDenseCount];
    for (const void*& entry : runDispatch) entry = &&run_invalid;
#define VM_OPERATOR_ENTRIES(name, number)   \
    runDispatch[op##name] = &&run_op##name; \
    runDispatch[DenseConstantForm(op##name)] = &&runWithConstant_op##name;
#define VM_PLAIN_ENTRY(name, number) runDispatch[op##name] = &&run_op##name;
#define VM_IMMEDIATE_ENTRY(name, number) runDispatch[kOp##name] = &&run_op##name;
    KORALIND_DELPHI_OPCODES(VM_OPERATOR_ENTRIES, VM_PLAIN_ENTRY, VM_IMMEDIATE_ENTRY)
#define VM_FUSED_ENTRY(name, runLabel, aloneLabel) runDispatch[kOp##name] = &&run_##runLabel;
    KORALIND_DELPHI_FUSED_FORMS(VM_FUSED_ENTRY)
    // Under a debugger every instruction first reports its line, then runs alone: a fused form
    // runs as the first instruction it stands for, so that the debugger sees each of the rest.
    const void* singleDispatch[kOpDenseCount];
    std::copy(std::begin(runDispatch), std::end(runDispatch), singleDispatch);
#define VM_ALONE_ENTRY(name, runLabel, aloneLabel) singleDispatch[kOp##name] = &&run_##aloneLabel;
    KORALIND_DELPHI_FUSED_FORMS(VM_ALONE_ENTRY)
    const void* debugDispatch[kOpDenseCount];
    for (const void*& entry : debugDispatch) entry = &&run_debugLine;
    const void* const* dispatch = program_.debugging ? debugDispatch : runDispatch;

    const DecodedInstruction* in = nullptr;
    VM_STOP_IF_ASKED();
    VM_DISPATCH_NEXT();

run_debugLine:
    thread_.IP = ip - 1;
    if (length > 0) {
        program_.debugger->OnLine(
            program_.code[static_cast<std::size_t>(std::min(ip - 1, length - 1))].line);
    }
    goto* singleDispatch[in->op];

run_skipThenGoto : {
    // As the skip, then, unless it skipped, as the goto after it.
    Cell& a = VM_CELL(in->a);
    const std::uint8_t skipOp = in->skip;
    bool skip = false;
    if (skipOp >= kOpSkipLeImm && skipOp <= kOpSkipLtImm) {
        skip = a.IsInteger() && OutcomeIn(in->outcomes, a.Integer(), in->b);
    } else {
        const bool constant = skipOp >= kOpConstFirst;
        const std::int32_t opcode = constant ? skipOp - kOpConstFirst + 1 : skipOp;
        const Cell& b = constant ? VM_CONSTANT(in->b) : VM_CELL(in->b);
        if (a.IsInteger() && b.IsInteger()) {
            skip = OutcomeIn(in->outcomes, a.Integer(), b.Integer());
        } else {
            VM_SAVE_IP();
            skip = VariantStep(opcode, a, b, host);
        }
    }
    ++ip;
    if (!skip) VM_JUMP(in->target);
    VM_DISPATCH_NEXT();
}
run_moveCompareJump : {
    // t := x; t := t <relation> y; if not t then goto target. Any operand that is no integer runs
    // the three instructions one by one.
    {
        // The usual case in the fewest steps: t and x locals, y a local or a constant, x and y
        // integers and t owning nothing.
        const auto size = static_cast<std::uint32_t>(stackSize);
        const std::uint32_t tSlot = LocalSlot(in->a, frameBase);
        const std::uint32_t xSlot = LocalSlot(in->b, frameBase);
        const Cell* y = nullptr;
        if (in->skip >= kOpConstFirst) {
            if (static_cast<std::uint32_t>(in->c) < constantCount) y = &constants[in->c];
        } else if (const std::uint32_t ySlot = LocalSlot(in->c, frameBase); ySlot < size) {
            y = &base[ySlot];
        }
        if (tSlot < size && xSlot < size && y != nullptr && base[xSlot].IsInteger() &&
            y->IsInteger() && !base[tSlot].OwnsHeap()) {
            const bool holds = OutcomeIn(in->outcomes, base[xSlot].Integer(), y->Integer());
            base[tSlot].SetBooleanUnboxed(holds);
            if (holds) {
                ip += 2;
            } else {
                VM_JUMP(in->target);
            }
            VM_DISPATCH_NEXT();
        }
    }
    Cell& t = VM_CELL(in->a);
    const Cell& x = Deref(VM_CELL(in->b));
    const bool constant = in->skip >= kOpConstFirst;
    const Cell& y = constant ? VM_CONSTANT(in->c) : VM_CELL(in->c);
    if (!x.IsInteger() || !y.IsInteger()) goto run_opMove;
    const bool holds = OutcomeIn(in->outcomes, x.Integer(), y.Integer());
    t.SetBoolean(holds);
    if (holds) {
        ip += 2;
    } else {
        VM_JUMP(in->target);
    }
    VM_DISPATCH_NEXT();
}
run_moveAnd : {
    // t := x; if t is False then skip the and; t := t and y: for integers, t := x and y.
    Cell& t = VM_CELL(in->a);
    const Cell& x = Deref(VM_CELL(in->b));
    const Cell& y = in->skip >= kOpConstFirst ? VM_CONSTANT(in->c) : VM_CELL(in->c);
    if (!x.IsInteger() || !y.IsInteger()) goto run_opMove;
    t.SetInteger(x.Integer() & y.Integer());
    ip += 2;
    if (in->op == kOpMoveAndAdd) goto addWorkSlot;
    VM_DISPATCH_NEXT();
}
run_moveOperate : {
    // t := x; t := t op y: for integers, t := x op y.
    Cell& t = VM_CELL(in->a);
    const Cell& x = Deref(VM_CELL(in->b));
    const bool constant = in->skip >= kOpConstFirst;
    const Cell& y = constant ? VM_CONSTANT(in->c) : VM_CELL(in->c);
    if (!x.IsInteger() || !y.IsInteger()) goto run_opMove;
    {
        const std::int32_t operation = constant ? in->skip - kOpConstFirst + 1 : in->skip;
        // The usual steps, an argument's n - 1 or a sum, without IntegerStep's table.
        if (operation == opSub) {
            t.SetInteger(WrapSub(x.Integer(), y.Integer()));
        } else if (operation == opAdd) {
            t.SetInteger(WrapAdd(x.Integer(), y.Integer()));
        } else {
            Cell value;
            IntegerStep(operation, value, x.Integer(), y.Integer());
            t.SetInteger(value.Integer());
        }
    }
    ++ip;
    if (in->op == kOpMoveOperateAdd) goto addWorkSlot;
    VM_DISPATCH_NEXT();
}
addWorkSlot : {
    // s := s + t after t's computation, ip at the opAdd; an s that is no integer, or names no
    // cell, runs the opAdd alone.
    Cell* const s = LoopCell(in->target, frameBase, stackSize, base, globals, globalCount);
    const Cell& t = base[frameBase + in->a];
    in = &code[ip];
    ++ip;
    if (s == nullptr || !s->IsInteger()) goto run_opAdd;
    s->SetIntegerUnboxed(WrapAdd(s->Integer(), t.Integer()));
    VM_DISPATCH_NEXT();
}
run_pushCall : {
    VM_SAVE_IP();
    {
        // The argument pushed, the call and the routine's frame made in one go when nothing
        // can fail halfway; otherwise one by one, which reports what failed where it failed.
        const Cell& argument = Deref(VM_CELL(in->a));
        const DecodedInstruction& call = code[ip];
        const DecodedInstruction& enter = code[call.a];
        const std::int32_t locals = enter.a;
        // The slots Enter reserves: the locals and one more, when there are any.
        const std::int32_t frameSlots = locals > 0 ? locals + 1 : 0;
        IntStack& calls = thread_.CallStack;
        if (locals >= 0 && frameSlots < stack.Room() &&
            calls.Count() < program_.options.maxCallDepth) {
            stack.Reserve(1 + frameSlots);
            base[stackSize] = argument;
            VM_ENTER_FRAME(ip + 1, 1, frameSlots, enter);
            VM_JUMP(call.a + 1);
            VM_DISPATCH_NEXT();
        }
    }
    stack.Push(Deref(VM_CELL(in->a)));
    ++stackSize;
    in = &code[ip];
    ++ip;
    goto run_callEnter;
}
run_incLoopImm : {
    // The for loop's step and test against a limit known when the program was compiled.
    Cell& a = VM_CELL(in->a);
    if (!a.IsInteger()) goto run_opInc;
    const std::int32_t x = WrapAdd(a.Integer(), 1);
    a.SetIntegerUnboxed(x);
    ip += 2;
    // (DecodeCode leaves only these two skips.)
    const bool past = in->skip == kOpSkipGtImm ? x > in->c : x < in->c;
    if (!past) VM_JUMP(in->target);
    VM_DISPATCH_NEXT();
}
run_incLoopCell : {
    // The for loop's step and its test against a limit in a cell or a constant. A limit that is
    // no integer, or names nothing, is left to the instructions one by one.
    {
        // The usual case in the fewest steps: the variable a local, the limit a local or a
        // constant.
        const auto size = static_cast<std::uint32_t>(stackSize);
        const std::uint32_t aSlot = LocalSlot(in->a, frameBase);
        const Cell* limit = nullptr;
        if (in->skip >= kOpConstFirst) {
            if (static_cast<std::uint32_t>(in->c) < constantCount) limit = &constants[in->c];
        } else if (const std::uint32_t limitSlot = LocalSlot(in->c, frameBase); limitSlot < size) {
            limit = &base[limitSlot];
        }
        if (aSlot < size && limit != nullptr && base[aSlot].IsInteger() && limit->IsInteger()) {
            const std::int32_t x = WrapAdd(base[aSlot].Integer(), 1);
            base[aSlot].SetIntegerUnboxed(x);
            ip += 2;
            // (The limit is read after the step: it may be the variable itself.)
            if (!OutcomeIn(in->outcomes, x, limit->Integer())) VM_JUMP(in->target);
            VM_DISPATCH_NEXT();
        }
    }
    Cell& a = VM_CELL(in->a);
    const Cell* limit =
        in->skip >= kOpConstFirst
            ? (static_cast<std::uint32_t>(in->c) < constantCount ? &constants[in->c] : nullptr)
            : LoopCell(in->c, frameBase, stackSize, base, globals, globalCount);
    if (limit == nullptr || !a.IsInteger() || !limit->IsInteger()) goto run_opInc;
    const std::int32_t x = WrapAdd(a.Integer(), 1);
    a.SetIntegerUnboxed(x);
    ip += 2;
    // (The limit is read after the step: it may be the variable itself.)
    if (!OutcomeIn(in->outcomes, x, limit->Integer())) VM_JUMP(in->target);
    VM_DISPATCH_NEXT();
}
run_notJump : {
    // t := not t; if not t then goto target: for a Boolean or an integer, goto when t was not
    // False or 0.
    Cell& t = VM_CELL(in->a);
    bool taken;
    if (t.IsBoolean()) {
        taken = t.Boolean();
        t.SetBooleanUnboxed(!taken);
    } else if (t.IsInteger()) {
        taken = t.Integer() != 0;
        t.SetIntegerUnboxed(~t.Integer());
    } else {
        goto run_opNot;
    }
    ++ip;
    if (taken) VM_JUMP(in->target);
    VM_DISPATCH_NEXT();
}
run_moveIndex : {
    // t := x; t := container[t], for an integer x and a one-dimensional array of Variants.
    {
        // The usual case in the fewest steps: every operand a local, x an integer, the container
        // compact, t owning nothing (so that it is not the container) and the index within the
        // bounds.
        const auto size = static_cast<std::uint32_t>(stackSize);
        const std::uint32_t tSlot = LocalSlot(in->a, frameBase);
        const std::uint32_t xSlot = LocalSlot(in->b, frameBase);
        const std::uint32_t containerSlot = LocalSlot(in[1].b, frameBase);
        if (tSlot < size && xSlot < size && containerSlot < size && base[xSlot].IsInteger() &&
            base[containerSlot].IsCompact() && !base[tSlot].OwnsHeap()) {
            const CompactArray& array = base[containerSlot].Compact();
            const std::size_t element = array.PlaceOf(base[xSlot].Integer());
            if (element != CompactArray::kOutside) {
                Cell& t = base[tSlot];
                array.Read(element, t);
                const std::int32_t tCode = in->a;
                in += 3;
                ip += 3;
                VM_NOT_JUMP_ON_ELEMENT(t, tCode);
                goto* dispatch[in->op];
            }
        }
    }
    Cell& t = VM_CELL(in->a);
    const Cell& x = Deref(VM_CELL(in->b));
    const Cell* named = LoopCell(code[ip].b, frameBase, stackSize, base, globals, globalCount);
    if (named == nullptr || !x.IsInteger()) goto run_opMove;
    const Cell& container = Deref(*named);
    if (&container == &t) goto run_opMove;
    const std::int32_t at[] = {x.Integer()};
    if (container.IsCompact()) {
        const std::int32_t element = in->a;
        t.SetInteger(at[0]);
        thread_.IP = ip + 1;
        const CompactArray& array = container.Compact();
        array.Read(array.Offset(at[0]), t);
        ip += 2;
        in = &code[ip];
        ++ip;
        VM_NOT_JUMP_ON_ELEMENT(t, element);
        goto* dispatch[in->op];
    }
    if (!IsVariantVector(container)) goto run_opMove;
    t.SetInteger(at[0]);
    // An index out of bounds is the element access's error.
    thread_.IP = ip + 1;
    t.SetVariant(container.Boxed().ArrayValue().At(at));
    ip += 2;
    VM_DISPATCH_NEXT();
}
run_moveLoadStore : {
    // t := x; v := constant; container[t] := v, for an integer x and a one-dimensional array of
    // Variants other than t and v.
    {
        // The usual case in the fewest steps: every operand a local, x an integer, the container
        // compact, t and v owning nothing (so that neither is the container) and the index within
        // the bounds. Nothing is written before all of that is known, so that any other case
        // starts afresh below.
        const auto size = static_cast<std::uint32_t>(stackSize);
        const std::uint32_t tSlot = LocalSlot(in->a, frameBase);
        const std::uint32_t xSlot = LocalSlot(in->b, frameBase);
        const std::uint32_t vSlot = LocalSlot(in[1].a, frameBase);
        const std::uint32_t containerSlot = LocalSlot(in[2].b, frameBase);
        if (tSlot < size && xSlot < size && vSlot < size && containerSlot < size &&
            base[xSlot].IsInteger() && base[containerSlot].IsCompact() &&
            !base[tSlot].OwnsHeap() && !base[vSlot].OwnsHeap()) {
            CompactArray& array = base[containerSlot].MutableCompact();
            const std::int32_t index = base[xSlot].Integer();
            const std::size_t element = array.PlaceOf(index);
            if (element != CompactArray::kOutside) {
                base[tSlot].SetIntegerUnboxed(index);
                if (in->skip == opLoadBool) {
                    const bool value = (in->c & 0xFFFF) != 0;
                    base[vSlot].SetBooleanUnboxed(value);
                    array.StoreBoolean(element, value);
                } else {
                    base[vSlot].SetIntegerUnboxed(in->c);
                    array.StoreInteger(element, in->c);
                }
                ip += 3;
                VM_DISPATCH_NEXT();
            }
        }
    }
    Cell& t = VM_CELL(in->a);
    const Cell& x = Deref(VM_CELL(in->b));
    Cell* const v = LoopCell(code[ip].a, frameBase, stackSize, base, globals, globalCount);
    Cell* const named = LoopCell(code[ip + 1].b, frameBase, stackSize, base, globals, globalCount);
    if (v == nullptr || named == nullptr || !x.IsInteger()) goto run_opMove;
    Cell& container = Deref(*named);
    const bool compact = container.IsCompact();
    if (&container == &t || &container == v || !(compact || IsVariantVector(container))) {
        goto run_opMove;
    }
    const std::int32_t at[] = {x.Integer()};
    t.SetInteger(at[0]);
    if (in->skip == opLoadBool) {
        v->SetBoolean((in->c & 0xFFFF) != 0);
    } else {
        v->SetInteger(in->c);
    }
    // An index out of bounds is the element store's error.
    thread_.IP = ip + 2;
    if (compact) {
        // A Boolean or an integer: the compact form holds either.
        CompactArray& array = container.MutableCompact();
        const std::size_t element = array.Offset(at[0]);
        if (in->skip == opLoadBool) {
            array.StoreBoolean(element, v->Boolean());
        } else {
            array.StoreInteger(element, in->c);
        }
    } else {
        v->StoreInto(container.MutableBoxed().ArrayValue().ElementRef(at));
    }
    ip += 3;
    VM_DISPATCH_NEXT();
}
run_operateJump:
run_stepThenTest : {
    // a := a + b or a - b, then the jump, for integers outside any try block.
    {
        // The usual case in the fewest steps: a a local, b a local or a constant.
        const auto size = static_cast<std::uint32_t>(stackSize);
        const std::uint32_t aSlot = LocalSlot(in->a, frameBase);
        const bool constant = in->skip >= kOpConstFirst;
        const Cell* b = nullptr;
        if (constant) {
            if (static_cast<std::uint32_t>(in->b) < constantCount) b = &constants[in->b];
        } else if (const std::uint32_t bSlot = LocalSlot(in->b, frameBase); bSlot < size) {
            b = &base[bSlot];
        }
        if (aSlot < size && b != nullptr && base[aSlot].IsInteger() && b->IsInteger() &&
            thread_.TryFrames.empty()) {
            VM_FINISH_OPERATE_JUMP(base[aSlot], *b, constant);
        }
    }
    Cell& a = VM_CELL(in->a);
    const bool constant = in->skip >= kOpConstFirst;
    const Cell& b = constant ? VM_CONSTANT(in->b) : VM_CELL(in->b);
    if (!a.IsInteger() || !b.IsInteger() || !thread_.TryFrames.empty()) {
        goto run_operationOfOperateJump;
    }
    VM_FINISH_OPERATE_JUMP(a, b, constant);
}
run_operationOfOperateJump:
    goto* runDispatch[in->skip];
run_reserveCall : {
    // The result's slot, t := x op y, t pushed and the call with the routine's frame, for integers
    // when nothing can fail halfway; otherwise the instructions one by one.
    const DecodedInstruction& operate = code[ip];
    const DecodedInstruction& call = code[ip + 3];
    const DecodedInstruction& enter = code[call.a];
    const std::int32_t locals = enter.a;
    // The slots Enter reserves: the locals and one more, when there are any.
    const std::int32_t frameSlots = locals > 0 ? locals + 1 : 0;
    // t a slot below the top, owning nothing (so that writing it runs no other code)
    const std::uint32_t tSlot =
        static_cast<std::uint32_t>(frameBase) + static_cast<std::uint32_t>(operate.a);
    if (tSlot >= static_cast<std::uint32_t>(stackSize) || base[tSlot].IsBoxed() ||
        base[tSlot].IsCompact()) {
        goto run_opReserve;
    }
    const Cell* const x = LoopCell(operate.b, frameBase, stackSize, base, globals, globalCount);
    const bool constant = operate.skip >= kOpConstFirst;
    const Cell* const y =
        constant ? (static_cast<std::uint32_t>(operate.c) < constantCount ? &constants[operate.c]
                                                                          : nullptr)
                 : LoopCell(operate.c, frameBase, stackSize, base, globals, globalCount);
    IntStack& calls = thread_.CallStack;
    if (x == nullptr || y == nullptr || !Deref(*x).IsInteger() || !y->IsInteger() || locals < 0 ||
        frameSlots >= stack.Room() - 1 || calls.Count() >= program_.options.maxCallDepth) {
        goto run_opReserve;
    }
    {
        const std::int32_t operation = constant ? operate.skip - kOpConstFirst + 1 : operate.skip;
        const std::int32_t xValue = Deref(*x).Integer();
        std::int32_t value;
        if (operation == opSub) {
            value = WrapSub(xValue, y->Integer());
        } else if (operation == opAdd) {
            value = WrapAdd(xValue, y->Integer());
        } else {
            Cell result;
            IntegerStep(operation, result, xValue, y->Integer());
            value = result.Integer();
        }
        base[tSlot].SetIntegerUnboxed(value);
        // The result's slot and the locals are Empty, as every slot past the top.
        stack.Reserve(2 + frameSlots);
        base[stackSize + 1].SetIntegerUnboxed(value);
        VM_ENTER_FRAME(ip + 4, 2, frameSlots, enter);
        VM_JUMP(call.a + 1);
    }
    VM_DISPATCH_NEXT();
}
run_moveReturnPop : {
    // r := v, the return, and the caller's pop of r into c: c := v with the frame and r dropped
    // at once, when v is a simple value, no try block is open and the caller pops r. Otherwise
    // as kOpMoveReturn.
    IntStack& calls = thread_.CallStack;
    IntStack& frames = thread_.FrameStack;
    if (!thread_.TryFrames.empty() || calls.Empty() || frames.Count() < 2 ||
        static_cast<std::uint32_t>(calls.Top()) >= static_cast<std::uint32_t>(length) ||
        code[calls.Top()].op != opPop) {
        goto run_moveReturn;
    }
    const std::int32_t drop = frames.Top();
    const std::int32_t callerFrameBase = frames.BelowTop();
    // After the frame's drop the result's slot r is the top.
    const std::int32_t resultSlot = stackSize - drop - 1;
    const Cell* const v = LoopCell(in->b, frameBase, stackSize, base, globals, globalCount);
    if (drop < 0 || resultSlot < 0 || frameBase + in->a != resultSlot || v == nullptr ||
        !Deref(*v).IsSimple()) {
        goto run_moveReturn;
    }
    const DecodedInstruction& pop = code[calls.Top()];
    Cell* const c = LoopCell(pop.a, callerFrameBase, resultSlot + 1, base, globals, globalCount);
    if (c == nullptr || c == base + resultSlot) goto run_moveReturn;
    {
        Cell value;
        value = Deref(*v);
        VM_SAVE_IP();
        stack.Drop(drop + 1);
        frameBase = callerFrameBase;
        frames.CutTo(frames.Count() - 2);
        thread_.FrameBase = frameBase;
        ip = calls.Pop() + 1;
        stackSize = resultSlot;
        *c = value;
    }
    VM_STOP_IF_ASKED();
    VM_DISPATCH_NEXT();
}
run_moveReturn : {
    Cell& a = VM_CELL(in->a);
    const Cell& b = Deref(VM_CELL(in->b));
    if (&a != &b) a = b;
    in = &code[ip];
    ++ip;
    goto run_opReturn;
}
run_getNamedMember:
    VM_SAVE_IP();
    if (!GetMemberOfNamedItem(in->a, in->c)) goto run_nameOfGetNamedMember;
    VM_RELOAD_LOCALS();
    VM_STOP_IF_ASKED();
    VM_DISPATCH_NEXT();
run_nameOfGetNamedMember:
    VM_SAVE_IP();
    LateBound(opGetName, in->a, in->b);
    VM_RELOAD_LOCALS();
    VM_STOP_IF_ASKED();
    VM_DISPATCH_NEXT();
run_incThenLoop : {
    Cell& a = VM_CELL(in->a);
    if (!a.IsInteger()) goto run_opInc;
    a.SetIntegerUnboxed(WrapAdd(a.Integer(), 1));
    in = &code[ip];
    ++ip;
    goto run_skipThenGoto;
}
run_callEnter : {
    if (thread_.CallStack.Count() >= program_.options.maxCallDepth) goto run_opCall;
    thread_.CallStack.Push(ip);
    VM_JUMP(in->a);
    in = &code[ip];
    ++ip;
    // The routine's opEnter, as Enter makes the frame, with the loop's locals kept in registers
    // (no debugger is attached while a fused form runs, so there is none to tell).
    VM_SAVE_IP();
    const std::int32_t locals = in->a;
    std::int32_t drop = locals + in->c;
    thread_.FrameStack.Push(frameBase);
    frameBase = stackSize;
    thread_.FrameBase = frameBase;
    if (locals > 0) {
        stack.Reserve(locals + 1);
        stackSize += locals + 1;
        drop += 1;
    }
    thread_.FrameStack.Push(drop);
    VM_DISPATCH_NEXT();
}
#define VM_OPERATOR_CODE(name, number) VM_BINARY_OPERATOR(op##name)
#define VM_NO_CODE(name, number)
    KORALIND_DELPHI_OPCODES(VM_OPERATOR_CODE, VM_NO_CODE, VM_NO_CODE)
run_opNop:
    VM_DISPATCH_NEXT();
run_opGoto:
    VM_JUMP(in->a);
    VM_DISPATCH_NEXT();
run_opJumpIfNot : {
    const Cell& a = Deref(VM_CELL(in->a));
    bool taken;
    if (a.IsBoolean()) {
        taken = !a.Boolean();
    } else if (a.IsInteger()) {
        taken = ~a.Integer() != 0;
    } else {
        VM_SAVE_IP();
        taken = platform::VarToBoolean(platform::VarNot(*CellOperand(a)));
    }
    if (taken) VM_JUMP(in->b);
    VM_DISPATCH_NEXT();
}
run_opLoadConst:
    VM_CELL(in->a) = VM_CONSTANT(in->b);
    VM_DISPATCH_NEXT();
run_opMove : {
    Cell& a = VM_CELL(in->a);
    const Cell& b = Deref(VM_CELL(in->b));
    if (&a != &b) a = b;
    VM_DISPATCH_NEXT();
}
run_opReturn:
    VM_SAVE_IP();
    if (IntStack& calls = thread_.CallStack, &frames = thread_.FrameStack;
        !program_.debugging && thread_.TryFrames.empty() && !calls.Empty() && frames.Count() >= 2 &&
        static_cast<std::uint32_t>(calls.Top()) <= static_cast<std::uint32_t>(length)) {
        // The usual return: no finally block to run, back to the caller. As LeaveFrame, with
        // the frame's two entries taken at once.
        stack.Drop(frames.Top());
        frameBase = frames.BelowTop();
        frames.CutTo(frames.Count() - 2);
        thread_.FrameBase = frameBase;
        ip = calls.Pop();
        stackSize = stack.Size();
        VM_STOP_IF_ASKED();
        // A function's caller takes its result next.
        in = &code[ip];
        ++ip;
        if (in->op == opPop) goto run_opPop;
        goto* dispatch[in->op];
    }
    if (!Return()) return;
    VM_RELOAD_LOCALS();
    VM_STOP_IF_ASKED();
    VM_DISPATCH_NEXT();
run_opEnter:
    VM_SAVE_IP();
    Enter(in->a, in->c);
    VM_RELOAD_LOCALS();
    VM_DISPATCH_NEXT();
run_opNewOpenArray:
    VM_SAVE_IP();
    VM_CELL(in->a).SetVariant(platform::VarArrayCreate({0, in->b - 1}, platform::varVariant));
    VM_DISPATCH_NEXT();
run_opArrayInit:
    VM_SAVE_IP();
    ArrayInit(in->a, in->b);
    VM_RELOAD_LOCALS();
    VM_DISPATCH_NEXT();
run_opCallName:
run_opGetName:
run_opCallMember:
run_opGetMember:
run_opPutMember:
    VM_SAVE_IP();
    LateBound(in->op, in->a, in->b);
    VM_RELOAD_LOCALS();
    VM_STOP_IF_ASKED();
    VM_DISPATCH_NEXT();
run_opPushObj:
    VM_SAVE_IP();
    thread_.ObjectChain.push_back(DispatchOf(VM_CELL(in->a)));
    VM_DISPATCH_NEXT();
run_opTry:
    VM_SAVE_IP();
    Try(in->a, in->b);
    VM_DISPATCH_NEXT();
run_opIndex:
    VM_SAVE_IP();
    {
        Cell& a = VM_CELL(in->a);
        const Cell* indexes[] = {&a};
        Cell element;
        IndexRead(VM_CELL(in->b), indexes, element);
        a = std::move(element);
    }
    VM_RELOAD_LOCALS();
    VM_STOP_IF_ASKED();
    VM_DISPATCH_NEXT();
run_opIndexN:
    VM_SAVE_IP();
    if (in->a == 1 && ip < length) {
        // One integer index into a one-dimensional array of Variants: read in place.
        const Cell& container = Deref(VM_CELL(in->b));
        Cell& index = VM_CELL(program_.code[static_cast<std::size_t>(ip)].opcode);
        if (index.IsInteger() && container.IsCompact()) {
            const CompactArray& array = container.Compact();
            array.Read(array.Offset(index.Integer()), index);
            ++ip;
            VM_DISPATCH_NEXT();
        }
        if (index.IsInteger() && IsVariantVector(container)) {
            const std::int32_t at[] = {index.Integer()};
            index.SetVariant(container.Boxed().ArrayValue().At(at));
            ++ip;
            VM_DISPATCH_NEXT();
        }
    }
    IndexN(in->a, in->b);
    VM_RELOAD_LOCALS();
    VM_STOP_IF_ASKED();
    VM_DISPATCH_NEXT();
run_opIndexStore:
    VM_SAVE_IP();
    if (ip < length) {
        // An integer index into a one-dimensional array of Variants: stored in place.
        Cell& container = Deref(VM_CELL(in->b));
        const Cell& index = VM_CELL(in->a);
        if (index.IsInteger() && container.IsCompact()) {
            const Cell& value = Deref(VM_CELL(program_.code[static_cast<std::size_t>(ip)].opcode));
            CompactArray& array = container.MutableCompact();
            if (array.Store(array.Offset(index.Integer()), value)) {
                ++ip;
                VM_DISPATCH_NEXT();
            }
        }
        if (index.IsInteger() && IsVariantVector(container)) {
            const Cell& value = VM_CELL(program_.code[static_cast<std::size_t>(ip)].opcode);
            const std::int32_t at[] = {index.Integer()};
            value.StoreInto(container.MutableBoxed().ArrayValue().ElementRef(at));
            ++ip;
            VM_DISPATCH_NEXT();
        }
    }
    IndexStoreOne(in->a, in->b);
    VM_RELOAD_LOCALS();
    VM_STOP_IF_ASKED();
    VM_DISPATCH_NEXT();
run_opIndexStoreN:
    VM_SAVE_IP();
    IndexStoreN(in->a, in->b);
    VM_RELOAD_LOCALS();
    VM_STOP_IF_ASKED();
    VM_DISPATCH_NEXT();
run_opJumpIfTrue : {
    const Cell& a = Deref(VM_CELL(in->a));
    if ((a.IsBoolean() && a.Boolean()) || (a.IsInteger() && a.Integer() == -1)) {
        VM_JUMP(in->b);
    }
    VM_DISPATCH_NEXT();
}
run_opJumpIfFalse : {
    const Cell& a = Deref(VM_CELL(in->a));
    if ((a.IsBoolean() || a.IsInteger()) && a.Integer() == 0) VM_JUMP(in->b);
    VM_DISPATCH_NEXT();
}
run_opMakeRef : {
    Cell& a = VM_CELL(in->a);
    Cell& target = Deref(VM_CELL(in->b));
    if (&target != &a) a.SetRef(&target);
    VM_DISPATCH_NEXT();
}
run_opNeg : {
    Cell& a = VM_CELL(in->a);
    if (a.IsInteger()) {
        a.SetIntegerUnboxed(WrapSub(0, a.Integer()));
    } else {
        VM_SAVE_IP();
        VariantUnary(opNeg, a);
    }
    VM_DISPATCH_NEXT();
}
run_opNot : {
    Cell& a = VM_CELL(in->a);
    if (a.IsInteger()) {
        a.SetIntegerUnboxed(~a.Integer());
    } else {
        VM_SAVE_IP();
        VariantUnary(opNot, a);
    }
    VM_DISPATCH_NEXT();
}
run_opJump:
    if (thread_.TryFrames.empty()) {
        VM_JUMP(in->a);
    } else {
        VM_SAVE_IP();
        Jump(in->a);
        VM_RELOAD_LOCALS();
        VM_STOP_IF_ASKED();
    }
    VM_DISPATCH_NEXT();
run_opLoadInt:
    VM_CELL(in->a).SetInteger(in->b);
    VM_DISPATCH_NEXT();
run_opLoadBool:
    VM_CELL(in->a).SetBoolean((in->b & 0xFFFF) != 0);
    VM_DISPATCH_NEXT();
run_opHalt:
    VM_SAVE_IP();
    if (program_.debugging) program_.debugger->OnExit();
    LeaveFrame();
    return;
run_opInc : {
    Cell& a = VM_CELL(in->a);
    if (a.IsInteger()) {
        a.SetIntegerUnboxed(WrapAdd(a.Integer(), 1));
    } else {
        VM_SAVE_IP();
        VariantBinary(opAdd, a, Cell::FromInteger(1));
    }
    VM_DISPATCH_NEXT();
}
run_opDec : {
    Cell& a = VM_CELL(in->a);
    if (a.IsInteger()) {
        a.SetIntegerUnboxed(WrapSub(a.Integer(), 1));
    } else {
        VM_SAVE_IP();
        VariantBinary(opSub, a, Cell::FromInteger(1));
    }
    VM_DISPATCH_NEXT();
}
run_opCall:
    if (thread_.CallStack.Count() >= program_.options.maxCallDepth) {
        VM_SAVE_IP();
        RaiseScriptError("Stack overflow");
    }
    thread_.CallStack.Push(ip);
    VM_JUMP(in->a);
    VM_DISPATCH_NEXT();
run_opPopObj:
    if (thread_.ObjectChain.empty()) {
        VM_SAVE_IP();
        RaiseScriptError("Stack is empty");
    }
    thread_.ObjectChain.pop_back();
    VM_DISPATCH_NEXT();
run_opEndFinally:
    VM_SAVE_IP();
    if (!EndFinally()) return;
    VM_RELOAD_LOCALS();
    VM_STOP_IF_ASKED();
    VM_DISPATCH_NEXT();
run_opClearPending:
    thread_.PendingState = PendingKind::None;
    VM_DISPATCH_NEXT();
run_opEndTry:
    VM_SAVE_IP();
    EndTry();
    VM_DISPATCH_NEXT();
run_opRaise:
    VM_SAVE_IP();
    Raise(in->a);
    VM_DISPATCH_NEXT();
run_opWithPush:
    VM_SAVE_IP();
    thread_.WithList.push_back(DispatchOf(VM_CELL(in->a)));
    VM_DISPATCH_NEXT();
run_opWithPop:
    if (thread_.WithList.empty()) {
        VM_SAVE_IP();
        RaiseScriptError("Stack is empty");
    }
    thread_.WithList.pop_back();
    VM_DISPATCH_NEXT();
run_opReserve:
    VM_SAVE_IP();
    stack.Reserve(1);
    ++stackSize;
    VM_DISPATCH_NEXT();
run_opPush : {
    VM_SAVE_IP();
    const Cell& a = Deref(VM_CELL(in->a));
    stack.Push(a);
    ++stackSize;
    VM_DISPATCH_NEXT();
}
run_opPop : {
    VM_SAVE_IP();
    Cell& a = VM_CELL(in->a);
    if (stackSize == 0) RaiseScriptError("Stack is empty");
    // A reference is popped as the value it refers to, so that none outlives its slot.
    Cell& top = base[stackSize - 1];
    if (&a != &top) {
        if (top.IsSimple()) {
            // A function's usual result: copied by its bits, nothing to move.
            a = top;
        } else if (top.IsRef()) {
            a = Deref(top);
        } else {
            a = std::move(top);
        }
    }
    stack.Discard();
    --stackSize;
    VM_DISPATCH_NEXT();
}
run_opPushRef:
    VM_SAVE_IP();
    stack.PushRef(&Deref(VM_CELL(in->a)));
    ++stackSize;
    VM_DISPATCH_NEXT();
run_opPushConst:
    VM_SAVE_IP();
    stack.Push(VM_CONSTANT(in->a));
    ++stackSize;
    VM_DISPATCH_NEXT();
run_opEvaluate : {
    VM_SAVE_IP();
    Cell& a = VM_CELL(in->a);
    if (host == nullptr) VM_DISPATCH_NEXT();
    a.SetVariant(program_.host->EvaluateExpression(platform::VarToStr(*CellOperand(a))));
    VM_RELOAD_LOCALS();
    VM_STOP_IF_ASKED();
    VM_DISPATCH_NEXT();
}
run_opUseUnit:
run_opUnloadUnit:
    VM_SAVE_IP();
    if (host == nullptr) VM_DISPATCH_NEXT();
    {
        // (Its own block: a dispatch jump must not leave the scope of the text.)
        const std::string name = platform::VarToStr(*CellOperand(VM_CELL(in->a)));
        if (in->op == opUseUnit) {
            program_.host->UseUnit(name);
        } else {
            program_.host->UnloadUnit(name);
        }
    }
    VM_RELOAD_LOCALS();
    VM_STOP_IF_ASKED();
    VM_DISPATCH_NEXT();
run_opBreak:
    if (program_.debugging) {
        VM_SAVE_IP();
        program_.debugger->OnBreak();
    }
    VM_DISPATCH_NEXT();
run_opNewArray:
    VM_SAVE_IP();
    NewArray(in->a, in->b);
    VM_RELOAD_LOCALS();
    VM_DISPATCH_NEXT();
run_opAddTo:
run_opSubFrom : {
    Cell& a = VM_CELL(in->a);
    const Cell& b = VM_CELL(in->b);
    if (a.IsInteger() && b.IsInteger()) {
        a.SetIntegerUnboxed(in->op == opAddTo ? WrapAdd(a.Integer(), b.Integer())
                                              : WrapSub(a.Integer(), b.Integer()));
    } else {
        VM_SAVE_IP();
        VariantBinary(in->op, a, b);
    }
    VM_DISPATCH_NEXT();
}
run_opCallExternal:
    VM_SAVE_IP();
    CallExternal(in->a, in->b);
    VM_RELOAD_LOCALS();
    VM_STOP_IF_ASKED();
    VM_DISPATCH_NEXT();
run_opSkipLeImm:
run_opSkipGeImm:
run_opSkipGtImm:
run_opSkipLtImm : {
    const Cell& a = VM_CELL(in->a);
    if (!a.IsInteger()) VM_DISPATCH_NEXT();
    const std::int32_t x = a.Integer();
    if (OutcomeIn(in->outcomes, x, in->b)) ++ip;
    VM_DISPATCH_NEXT();
}
run_invalid:
    VM_SAVE_IP();
    RaiseInvalidOpcode();
stop:
    VM_SAVE_IP();

#undef VM_CELL
#undef VM_CONSTANT
#undef VM_SAVE_IP
#undef VM_RELOAD_LOCALS
#undef VM_JUMP
#undef VM_STOP_IF_ASKED
#undef VM_BINARY_OPERATOR
#undef VM_KEEP_DISPATCH_JUMPS
#undef VM_DISPATCH_NEXT
#undef VM_NOT_JUMP_ON_ELEMENT
#undef VM_ENTER_FRAME
#undef VM_FINISH_OPERATE_JUMP
#undef VM_OPERATOR_ENTRIES
#undef VM_PLAIN_ENTRY
#undef VM_IMMEDIATE_ENTRY
#undef VM_FUSED_ENTRY
#undef VM_ALONE_ENTRY
#undef VM_OPERATOR_CODE
#undef VM_NO_CODE
}

bool Machine::Return() {
    const std::int32_t target = thread_.CallStack.Empty() ? length_ + 1 : thread_.CallStack.Top();
    while (!thread_.TryFrames.empty()) {
        const TryFrame& frame = thread_.TryFrames.back();
        const bool here = thread_.IP >= frame.TryIP && thread_.IP <= frame.HandlerIP &&
                          frame.CallDepth == thread_.CallStack.Count();
        const bool leaves = target < frame.TryIP || target > frame.HandlerIP;
        if (!here || !leaves) break;
        if (frame.IsFinally) {
            thread_.PendingState = PendingKind::Return;
            thread_.IP = ValidAddress(frame.HandlerIP);
            return true;
        }
        EndTry();
    }
    if (program_.debugging) program_.debugger->OnExit();
    LeaveFrame();
    if (target > length_) return false;
    thread_.CallStack.Pop();
    thread_.IP = ValidAddress(target);
    return true;
}

void Machine::Jump(std::int32_t target) {
    while (!thread_.TryFrames.empty()) {
        const TryFrame& frame = thread_.TryFrames.back();
        const bool here = thread_.IP >= frame.TryIP && thread_.IP <= frame.HandlerIP &&
                          frame.CallDepth == thread_.CallStack.Count();
        const bool leaves = target < frame.TryIP || target > frame.HandlerIP;
        if (!here || !leaves) break;
        if (frame.IsFinally) {
            thread_.PendingState = PendingKind::Jump;
            thread_.PendingTarget = target;
            thread_.IP = ValidAddress(frame.HandlerIP);
            return;
        }
        EndTry();
    }
    thread_.IP = ValidAddress(target);
}

bool Machine::EndFinally() {
    switch (thread_.PendingState) {
        case PendingKind::Jump:
            Jump(thread_.PendingTarget);
            return true;
        case PendingKind::Return:
            return Return();
        case PendingKind::Exception:
            RaiseScriptError(thread_.LastMessage);
        case PendingKind::None:
            return true;
    }
    return true;
}

void Machine::Try(std::int32_t handler, std::int32_t kind) {
    thread_.HandlerStack.Push(handler);
    TryFrame frame;
    frame.TryIP = thread_.IP;
    frame.HandlerIP = handler;
    frame.CallDepth = thread_.CallStack.Count();
    frame.StackSize = thread_.VarStack.Size();
    frame.FrameBase = thread_.FrameBase;
    frame.FrameDepth = thread_.FrameStack.Count();
    frame.IsFinally = kind == 0;
    thread_.TryFrames.push_back(frame);
}

void Machine::EndTry() {
    thread_.HandlerStack.Pop();
    if (thread_.TryFrames.empty()) RaiseScriptError("Stack is empty");
    thread_.TryFrames.pop_back();
}

void Machine::Raise(std::int32_t cell) {
    if (cell != -1) thread_.LastMessage = platform::VarToStr(*CellOperand(*CellAt(cell)));
    RaiseScriptError(thread_.LastMessage);
}

void Machine::ArrayInit(std::int32_t index, std::int32_t value) {
    if (thread_.IP >= length_) RaiseInvalidOpcode();
    const std::int32_t slot = program_.code[static_cast<std::size_t>(thread_.IP)].a;
    ++thread_.IP;
    Cell& array = *CellAt(slot);
    const Cell& element = *CellAt(value);
    const Cell index_cell = Cell::FromInteger(index);
    const Cell* indexes[] = {&index_cell};
    IndexStore(array, indexes, element);
}

namespace {

// The cells of an element access, kept in place for the usual few indexes.
class IndexCells {
public:
    void Add(Cell* cell) {
        if (count_ < kInline) {
            inline_[count_] = cell;
        } else {
            if (heap_.empty()) heap_.assign(inline_, inline_ + kInline);
            heap_.push_back(cell);
        }
        ++count_;
    }
    std::span<Cell* const> View() const {
        return heap_.empty() ? std::span<Cell* const>(inline_, count_)
                             : std::span<Cell* const>(heap_.data(), heap_.size());
    }

private:
    static constexpr std::size_t kInline = 8;
    Cell* inline_[kInline] = {};
    std::vector<Cell*> heap_;
    std::size_t count_ = 0;
};

}  // namespace

void Machine::IndexN(std::int32_t count, std::int32_t container) {
    DataWords words(*this);
    if (count < 1) RaiseInvalidOpcode();
    const Cell& source = *CellAt(container);
    const Cell& value = Deref(source);
    const bool wholeList =
        value.IsCompact() || (value.IsBoxed() && platform::VarIsArray(value.Boxed()));
    IndexCells indexes;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t code = words.Next();
        if (k == 0 || wholeList) indexes.Add(CellAt(code));
    }
    words.Finish();
    Cell& first = *indexes.View()[0];
    if (wholeList && count == 1) {
        // One index into an array: the element is read straight into the index's cell.
        const Cell* index[] = {&first};
        IndexRead(source, index, first);
        return;
    }
    Cell element;
    IndexRead(source, indexes.View(), element);
    first = std::move(element);
}

void Machine::IndexStoreOne(std::int32_t index, std::int32_t container) {
    DataWords words(*this);
    const std::int32_t valueCode = words.Next();
    words.Finish();
    const Cell* indexes[] = {CellAt(index)};
    IndexStore(*CellAt(container), indexes, *CellAt(valueCode));
}

void Machine::IndexStoreN(std::int32_t count, std::int32_t container) {
    DataWords words(*this);
    if (count < 1) RaiseInvalidOpcode();
    IndexCells indexes;
    for (std::int32_t k = 0; k < count; ++k) indexes.Add(CellAt(words.Next()));
    const Cell& value = *CellAt(words.Next());
    words.Finish();
    Cell& array = Deref(*CellAt(container));
    if (!array.IsCompact() && (!array.IsBoxed() || !platform::VarIsArray(array.Boxed()))) {
        platform::RaiseVariantError(platform::VariantErrorKind::NotArray);
    }
    IndexStore(array, indexes.View(), value);
}

void Machine::NewArray(std::int32_t cell, std::int32_t dimensions) {
    std::vector<platform::VarArrayBound> bounds;
    {
        DataWords words(*this);
        for (std::int32_t k = 0; k < dimensions && k < platform::kMaxVarArrayDims + 1; ++k) {
            platform::VarArrayBound bound;
            bound.LowBound = words.Next();
            bound.HighBound = words.Next();
            bounds.push_back(bound);
        }
    }
    if (bounds.size() == 1 && FitsCompactArray(bounds[0])) {
        *CellAt(cell) = Cell::FromCompact(
            std::make_unique<CompactArray>(bounds[0].LowBound, bounds[0].HighBound));
        return;
    }
    Variant array;
    try {
        array = platform::VarArrayCreate(bounds, platform::varVariant);
    } catch (const platform::EVariantError&) {
        program_.ErrorWithPosition("Error creating variant array", thread_.IP);
    }
    CellAt(cell)->SetVariant(std::move(array));
}

void Machine::CallExternal(std::int32_t cell, std::int32_t argc) {
    std::vector<std::int32_t> slots;
    {
        DataWords words(*this);
        for (std::int32_t k = 0; k < argc; ++k) slots.push_back(words.Next());
    }
    const Cell& routineCell = Deref(*CellAt(cell));
    if (!routineCell.IsBoxed() || !platform::VarIsObject(routineCell.Boxed())) return;
    auto routine = std::dynamic_pointer_cast<ExternalRoutine>(routineCell.Boxed().ObjectValue());
    if (!routine) return;
    if (!program_.options.allowExternalCalls) {
        RaiseScriptError("Calls of external library routines are not allowed");
    }
    // A variable (a reference slot) goes by reference to a copy, which the routine's var
    // parameters write and which goes back into the variable after the call.
    std::vector<Variant> byRefValues(slots.size());
    std::vector<Variant> args;
    for (std::size_t k = slots.size(); k-- > 0;) {
        const Cell& slot = *CellAt(slots[k]);
        if (slot.IsRef()) {
            byRefValues[k] = Deref(slot).ToVariant();
            args.push_back(Variant::ByRef(&byRefValues[k]));
        } else {
            args.push_back(Deref(slot).ToVariant());
        }
    }
    Variant result = routine->Call(args);
    for (std::size_t k = 0; k < slots.size(); ++k) {
        Cell& slot = *CellAt(slots[k]);
        if (slot.IsRef()) Deref(slot).SetVariant(std::move(byRefValues[k]));
    }
    if (thread_.VarStack.Size() == 0) RaiseScriptError("Stack is empty");
    thread_.VarStack.Top().SetVariant(std::move(result));
}

}  // namespace koralind::script::delphi

#include "script/delphi/machine.h"

#include <array>
#include <cstdint>
#include <span>

#include "platform/variant_array.h"
#include "platform/variant_convert.h"
#include "platform/variant_logic.h"
#include "script/delphi/errors.h"
#include "script/delphi/vm_step.h"
#include "script/delphi/vm_values.h"

namespace koralind::script::delphi {

using platform::Variant;

std::uint8_t DenseOpcode(std::int32_t opcode) {
    if (opcode >= 0 && opcode <= opCallExternal && opcode != 67) {
        return static_cast<std::uint8_t>(opcode);
    }
    switch (opcode) {
        case opSkipLeImm:
            return kOpSkipLeImm;
        case opSkipGeImm:
            return kOpSkipGeImm;
        case opSkipGtImm:
            return kOpSkipGtImm;
        case opSkipLtImm:
            return kOpSkipLtImm;
        default:
            break;
    }
    // opNot takes no b, so its constant form is opNot itself.
    if (opcode == kConstOperandBase + opNot) return opNot;
    if (opcode >= kConstOperandBase + 1 && opcode <= kConstOperandBase + 24) {
        return static_cast<std::uint8_t>(kOpConstFirst + (opcode - kConstOperandBase - 1));
    }
    return kOpInvalid;
}

bool IsSkip(std::uint8_t op) {
    constexpr int kConstSkipFirst = kOpConstFirst + static_cast<int>(opSkipLe) - 1;
    constexpr int kConstSkipLast = kOpConstFirst + static_cast<int>(opSkipLt) - 1;
    return (op >= opSkipLe && op <= opSkipLt) || (op >= kOpSkipLeImm && op <= kOpSkipLtImm) ||
           (op >= kConstSkipFirst && op <= kConstSkipLast);
}

namespace {

// A one-dimensional array of Variants, whose elements the machine reads and stores in place.
bool IsVariantVector(const Cell& cell) {
    return cell.IsBoxed() &&
           cell.Boxed().VarType() == (platform::varArray | platform::varVariant) &&
           cell.Boxed().ArrayValue().DimCount() == 1;
}

[[noreturn]] void RaiseNoCell() {
    RaiseScriptError("Invalid variable reference");
}

[[noreturn]] void RaiseInvalidOpcode() {
    RaiseScriptError("Invalid operation code");
}

}  // namespace

std::int32_t Machine::DataWords::Next() {
    std::int32_t& ip = machine_.s_.IP;
    const Instruction& word = machine_.InstructionAt(ip);
    std::int32_t& index = machine_.s_.DataWordIndex;
    const std::int32_t value = index == 0 ? word.opcode : index == 1 ? word.a : word.b;
    if (++index == 3) {
        index = 0;
        ++ip;
    }
    return value;
}

const Instruction& Machine::InstructionAt(std::int32_t ip) const {
    if (ip < 0 || ip >= length_) RaiseInvalidOpcode();
    return program_.code_[static_cast<std::size_t>(ip)];
}

Machine::Machine(TBinProg& program, TBinProgThreadVars& state)
    : program_(program),
      s_(state),
      code_(program.decoded_.data()),
      length_(static_cast<std::int32_t>(program.code_.size())),
      jumpsLeft_(program.options_.maxJumps > 0 ? program.options_.maxJumps : INT64_MAX) {}

void Machine::Run() {
    s_.IP = ValidAddress(s_.IP);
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
    if (s_.ErrorIP == -1) s_.ErrorIP = s_.IP;
    s_.LastMessage = message;
    if (program_.debugging_ && s_.PendingState != PendingKind::Exception) {
        program_.debugger_->OnException(message);
    }
    return DeliverToTryBlock();
}

bool Machine::DeliverToTryBlock() {
    if (s_.HandlerStack.Empty() || s_.TryFrames.empty()) return false;
    const std::int32_t handler = s_.HandlerStack.Pop();
    const TFinalInfo frame = s_.TryFrames.back();
    s_.TryFrames.pop_back();
    s_.CallStack.CutTo(frame.CallDepth);
    s_.VarStack.CutTo(frame.StackSize);
    s_.FrameBase = frame.FrameBase;
    s_.FrameStack.CutTo(frame.FrameDepth);
    if (!frame.IsFinally) {
        s_.IP = ValidAddress(handler);
        s_.ErrorIP = -1;
    } else {
        s_.IP = ValidAddress(frame.HandlerIP + 1);
        s_.PendingState = PendingKind::Exception;
    }
    return true;
}

std::int32_t Machine::ValidAddress(std::int32_t address) const {
    return static_cast<std::uint32_t>(address) <= static_cast<std::uint32_t>(length_) ? address
                                                                                      : length_;
}

inline Cell* Machine::CellAt(std::int32_t code) {
    if (code < kRefCellBase) {
        Cell* cell = s_.VarStack.At(
            static_cast<std::int32_t>(static_cast<std::int64_t>(s_.FrameBase) + code));
        if (cell == nullptr) RaiseNoCell();
        return cell;
    }
    if (code >= kGlobalCellBase) {
        const auto index = static_cast<std::uint32_t>(code - kGlobalCellBase);
        if (index >= program_.globals_.size()) RaiseNoCell();
        return &program_.globals_[index];
    }
    Cell* slot = s_.VarStack.At(s_.FrameBase - (code - kRefCellBase));
    if (slot == nullptr) RaiseNoCell();
    return &Deref(*slot);
}

const std::string& Machine::NameAt(std::int32_t index) {
    if (static_cast<std::uint32_t>(index) >= program_.names_.size()) RaiseNoCell();
    return program_.names_[static_cast<std::size_t>(index)];
}

namespace {

// The cell a cell code names, from the loop's copies of the frame base and stack size; null when
// it names none.
[[gnu::always_inline]] inline Cell* LoopCell(std::int32_t code, std::int32_t fb, std::int32_t size,
                                             Cell* base, Cell* globals, std::uint32_t globalCount) {
    if (code < kRefCellBase) {
        const std::int64_t k = std::int64_t{fb} + code;
        return static_cast<std::uint64_t>(k) < static_cast<std::uint64_t>(size) ? base + k
                                                                                : nullptr;
    }
    if (code >= kGlobalCellBase) {
        const auto k = static_cast<std::uint32_t>(code - kGlobalCellBase);
        return k < globalCount ? globals + k : nullptr;
    }
    const std::int64_t k = std::int64_t{fb} - (code - kRefCellBase);
    return static_cast<std::uint64_t>(k) < static_cast<std::uint64_t>(size) ? &Deref(base[k])
                                                                            : nullptr;
}

}  // namespace

// The loop keeps the instruction pointer, the frame base and the stack size in locals, so that
// the integer paths touch only the cells. ip is the address of the next instruction (the IP of
// the state); it is written back before anything that reads the state, and the locals are read
// again after anything that may move the stack or the instruction pointer. Stop is seen after
// every control transfer and every call out of the machine, which is before any further
// instruction that could matter: straight-line code between them always ends.
// GCC's cross-jumping would merge the dispatch jumps back into one.
#if defined(__GNUC__) && !defined(__clang__)
#define KD_KEEP_DISPATCH_JUMPS [[gnu::optimize("no-crossjumping", "no-gcse")]]
#else
#define KD_KEEP_DISPATCH_JUMPS
#endif
KD_KEEP_DISPATCH_JUMPS void Machine::Loop() {
    const TBinProg::Decoded* const code = code_;
    const std::atomic<bool>& stopped = program_.stopped_;
    const DelphiHost* const host = program_.host_;
    Cell* const globals = program_.globals_.data();
    const auto globalCount = static_cast<std::uint32_t>(program_.globals_.size());
    const Cell* const constants = program_.constants_.data();
    const auto constantCount = static_cast<std::uint32_t>(program_.constants_.size());
    TVariantStack& stack = s_.VarStack;
    Cell* const base = stack.Data();
    const std::int32_t length = length_;
    std::int32_t ip = s_.IP;
    std::int32_t fb = s_.FrameBase;
    std::int32_t size = stack.Size();

    // A bad cell or constant number raises with IP written back, like every other error.
    // (ip goes by value: a reference would keep it out of a register.)
    const auto noCell = [this](std::int32_t at) -> Cell* {
        s_.IP = at;
        RaiseNoCell();
    };
#define KD_CELL(c)                                                         \
    (*[&]() {                                                              \
        Cell* found = LoopCell((c), fb, size, base, globals, globalCount); \
        return found != nullptr ? found : noCell(ip);                      \
    }())
#define KD_CONST(k)                                                                           \
    (static_cast<std::uint32_t>(k) < constantCount ? constants[static_cast<std::uint32_t>(k)] \
                                                   : *noCell(ip))
#define KD_SYNC() (s_.IP = ip)
#define KD_RELOAD()          \
    do {                     \
        ip = s_.IP;          \
        fb = s_.FrameBase;   \
        size = stack.Size(); \
    } while (0)
#define KD_JUMP(target)                                                                          \
    do {                                                                                         \
        ip = static_cast<std::uint32_t>(target) <= static_cast<std::uint32_t>(length) ? (target) \
                                                                                      : length;  \
        if (--jumpsLeft_ < 0) program_.Stop();                                                   \
        if (stopped.load(std::memory_order_relaxed)) goto stop;                                  \
    } while (0)
#define KD_CHECK_STOP()                                         \
    do {                                                        \
        if (stopped.load(std::memory_order_relaxed)) goto stop; \
    } while (0)
#define KD_NEXT()                                                                         \
    do {                                                                                  \
        if (program_.debugging_) {                                                        \
            KD_SYNC();                                                                    \
            program_.debugger_->OnLine(                                                   \
                program_.code_[static_cast<std::size_t>(std::min(ip, length - 1))].line); \
        }                                                                                 \
        in = &code[ip];                                                                   \
        ++ip;                                                                             \
        goto* dispatch[in->op];                                                           \
    } while (0)
#define KD_BINARY(OP)                                               \
    L_##OP : {                                                      \
        Cell& a = KD_CELL(in->a);                                   \
        const Cell& b = KD_CELL(in->b);                             \
        if ((OP) == opIntDiv || (OP) == opMod) KD_SYNC();           \
        if (a.IsInteger() && b.IsInteger()) {                       \
            if (IntegerStep(OP, a, a.Integer(), b.Integer())) ++ip; \
        } else {                                                    \
            KD_SYNC();                                              \
            if (VariantStep(OP, a, b, host)) ++ip;                  \
        }                                                           \
        KD_NEXT();                                                  \
    }                                                               \
    Lk_##OP : {                                                     \
        Cell& a = KD_CELL(in->a);                                   \
        const Cell& b = KD_CONST(in->b);                            \
        if ((OP) == opIntDiv || (OP) == opMod) KD_SYNC();           \
        if (a.IsInteger() && b.IsInteger()) {                       \
            if (IntegerStep(OP, a, a.Integer(), b.Integer())) ++ip; \
        } else {                                                    \
            KD_SYNC();                                              \
            if (VariantStep(OP, a, b, host)) ++ip;                  \
        }                                                           \
        KD_NEXT();                                                  \
    }

    // Threaded dispatch: every instruction ends in a jump of its own to the next one's code, so
    // that the processor predicts each jump from the instruction before it.
    const void* dispatch[kOpSkipThenGoto + 1];
    for (const void*& entry : dispatch) entry = &&L_invalid;
    dispatch[opAdd] = &&L_opAdd;
    dispatch[static_cast<int>(kOpConstFirst) + static_cast<int>(opAdd) - 1] = &&Lk_opAdd;
    dispatch[opSub] = &&L_opSub;
    dispatch[static_cast<int>(kOpConstFirst) + static_cast<int>(opSub) - 1] = &&Lk_opSub;
    dispatch[opMul] = &&L_opMul;
    dispatch[static_cast<int>(kOpConstFirst) + static_cast<int>(opMul) - 1] = &&Lk_opMul;
    dispatch[opIntDiv] = &&L_opIntDiv;
    dispatch[static_cast<int>(kOpConstFirst) + static_cast<int>(opIntDiv) - 1] = &&Lk_opIntDiv;
    dispatch[opMod] = &&L_opMod;
    dispatch[static_cast<int>(kOpConstFirst) + static_cast<int>(opMod) - 1] = &&Lk_opMod;
    dispatch[opShl] = &&L_opShl;
    dispatch[static_cast<int>(kOpConstFirst) + static_cast<int>(opShl) - 1] = &&Lk_opShl;
    dispatch[opShr] = &&L_opShr;
    dispatch[static_cast<int>(kOpConstFirst) + static_cast<int>(opShr) - 1] = &&Lk_opShr;
    dispatch[opOr] = &&L_opOr;
    dispatch[static_cast<int>(kOpConstFirst) + static_cast<int>(opOr) - 1] = &&Lk_opOr;
    dispatch[opXor] = &&L_opXor;
    dispatch[static_cast<int>(kOpConstFirst) + static_cast<int>(opXor) - 1] = &&Lk_opXor;
    dispatch[opAnd] = &&L_opAnd;
    dispatch[static_cast<int>(kOpConstFirst) + static_cast<int>(opAnd) - 1] = &&Lk_opAnd;
    dispatch[opDivide] = &&L_opDivide;
    dispatch[static_cast<int>(kOpConstFirst) + static_cast<int>(opDivide) - 1] = &&Lk_opDivide;
    dispatch[opGe] = &&L_opGe;
    dispatch[static_cast<int>(kOpConstFirst) + static_cast<int>(opGe) - 1] = &&Lk_opGe;
    dispatch[opEq] = &&L_opEq;
    dispatch[static_cast<int>(kOpConstFirst) + static_cast<int>(opEq) - 1] = &&Lk_opEq;
    dispatch[opLe] = &&L_opLe;
    dispatch[static_cast<int>(kOpConstFirst) + static_cast<int>(opLe) - 1] = &&Lk_opLe;
    dispatch[opNe] = &&L_opNe;
    dispatch[static_cast<int>(kOpConstFirst) + static_cast<int>(opNe) - 1] = &&Lk_opNe;
    dispatch[opGt] = &&L_opGt;
    dispatch[static_cast<int>(kOpConstFirst) + static_cast<int>(opGt) - 1] = &&Lk_opGt;
    dispatch[opLt] = &&L_opLt;
    dispatch[static_cast<int>(kOpConstFirst) + static_cast<int>(opLt) - 1] = &&Lk_opLt;
    dispatch[opSkipLe] = &&L_opSkipLe;
    dispatch[static_cast<int>(kOpConstFirst) + static_cast<int>(opSkipLe) - 1] = &&Lk_opSkipLe;
    dispatch[opSkipGe] = &&L_opSkipGe;
    dispatch[static_cast<int>(kOpConstFirst) + static_cast<int>(opSkipGe) - 1] = &&Lk_opSkipGe;
    dispatch[opSkipEq] = &&L_opSkipEq;
    dispatch[static_cast<int>(kOpConstFirst) + static_cast<int>(opSkipEq) - 1] = &&Lk_opSkipEq;
    dispatch[opSkipNe] = &&L_opSkipNe;
    dispatch[static_cast<int>(kOpConstFirst) + static_cast<int>(opSkipNe) - 1] = &&Lk_opSkipNe;
    dispatch[opSkipGt] = &&L_opSkipGt;
    dispatch[static_cast<int>(kOpConstFirst) + static_cast<int>(opSkipGt) - 1] = &&Lk_opSkipGt;
    dispatch[opSkipLt] = &&L_opSkipLt;
    dispatch[static_cast<int>(kOpConstFirst) + static_cast<int>(opSkipLt) - 1] = &&Lk_opSkipLt;
    dispatch[opNop] = &&L_opNop;
    dispatch[opGoto] = &&L_opGoto;
    dispatch[opJumpIfNot] = &&L_opJumpIfNot;
    dispatch[opLoadConst] = &&L_opLoadConst;
    dispatch[opMove] = &&L_opMove;
    dispatch[opReturn] = &&L_opReturn;
    dispatch[opEnter] = &&L_opEnter;
    dispatch[opNewOpenArray] = &&L_opNewOpenArray;
    dispatch[opArrayInit] = &&L_opArrayInit;
    dispatch[opCallName] = &&L_opCallName;
    dispatch[opGetName] = &&L_opGetName;
    dispatch[opCallMember] = &&L_opCallMember;
    dispatch[opGetMember] = &&L_opGetMember;
    dispatch[opPutMember] = &&L_opPutMember;
    dispatch[opPushObj] = &&L_opPushObj;
    dispatch[opTry] = &&L_opTry;
    dispatch[opIndex] = &&L_opIndex;
    dispatch[opIndexN] = &&L_opIndexN;
    dispatch[opIndexStore] = &&L_opIndexStore;
    dispatch[opIndexStoreN] = &&L_opIndexStoreN;
    dispatch[opJumpIfTrue] = &&L_opJumpIfTrue;
    dispatch[opJumpIfFalse] = &&L_opJumpIfFalse;
    dispatch[opMakeRef] = &&L_opMakeRef;
    dispatch[opNeg] = &&L_opNeg;
    dispatch[opNot] = &&L_opNot;
    dispatch[opJump] = &&L_opJump;
    dispatch[opLoadInt] = &&L_opLoadInt;
    dispatch[opLoadBool] = &&L_opLoadBool;
    dispatch[opHalt] = &&L_opHalt;
    dispatch[opInc] = &&L_opInc;
    dispatch[opDec] = &&L_opDec;
    dispatch[opCall] = &&L_opCall;
    dispatch[opPopObj] = &&L_opPopObj;
    dispatch[opEndFinally] = &&L_opEndFinally;
    dispatch[opClearPending] = &&L_opClearPending;
    dispatch[opEndTry] = &&L_opEndTry;
    dispatch[opRaise] = &&L_opRaise;
    dispatch[opWithPush] = &&L_opWithPush;
    dispatch[opWithPop] = &&L_opWithPop;
    dispatch[opReserve] = &&L_opReserve;
    dispatch[opPush] = &&L_opPush;
    dispatch[opPop] = &&L_opPop;
    dispatch[opPushRef] = &&L_opPushRef;
    dispatch[opPushConst] = &&L_opPushConst;
    dispatch[opEvaluate] = &&L_opEvaluate;
    dispatch[opUseUnit] = &&L_opUseUnit;
    dispatch[opUnloadUnit] = &&L_opUnloadUnit;
    dispatch[opBreak] = &&L_opBreak;
    dispatch[opNewArray] = &&L_opNewArray;
    dispatch[opAddTo] = &&L_opAddTo;
    dispatch[opSubFrom] = &&L_opSubFrom;
    dispatch[opCallExternal] = &&L_opCallExternal;
    dispatch[kOpSkipLeImm] = &&L_kOpSkipLeImm;
    dispatch[kOpSkipGeImm] = &&L_kOpSkipGeImm;
    dispatch[kOpSkipGtImm] = &&L_kOpSkipGtImm;
    dispatch[kOpSkipLtImm] = &&L_kOpSkipLtImm;
    dispatch[kOpSkipThenGoto] = &&L_skipThenGoto;
    const TBinProg::Decoded* in = nullptr;
    KD_CHECK_STOP();
    KD_NEXT();

L_skipThenGoto : {
    // As the skip, then, unless it skipped, as the goto after it.
    Cell& a = KD_CELL(in->a);
    const std::uint8_t skipOp = in->skip;
    bool skip = false;
    if (skipOp >= kOpSkipLeImm && skipOp <= kOpSkipLtImm) {
        if (a.IsInteger()) {
            const std::int32_t x = a.Integer();
            skip = skipOp == kOpSkipLeImm   ? x <= in->b
                   : skipOp == kOpSkipGeImm ? x >= in->b
                   : skipOp == kOpSkipGtImm ? x > in->b
                                            : x < in->b;
        }
    } else {
        const bool constant = skipOp >= kOpConstFirst;
        const std::int32_t opcode = constant ? skipOp - kOpConstFirst + 1 : skipOp;
        const Cell& b = constant ? KD_CONST(in->b) : KD_CELL(in->b);
        if (a.IsInteger() && b.IsInteger()) {
            skip = IntegerStep(opcode, a, a.Integer(), b.Integer());
        } else {
            KD_SYNC();
            skip = VariantStep(opcode, a, b, host);
        }
    }
    ++ip;
    if (!skip) KD_JUMP(in->target);
    KD_NEXT();
}
    KD_BINARY(opAdd)
    KD_BINARY(opSub)
    KD_BINARY(opMul)
    KD_BINARY(opIntDiv)
    KD_BINARY(opMod)
    KD_BINARY(opShl)
    KD_BINARY(opShr)
    KD_BINARY(opOr)
    KD_BINARY(opXor)
    KD_BINARY(opAnd)
    KD_BINARY(opDivide)
    KD_BINARY(opGe)
    KD_BINARY(opEq)
    KD_BINARY(opLe)
    KD_BINARY(opNe)
    KD_BINARY(opGt)
    KD_BINARY(opLt)
    KD_BINARY(opSkipLe)
    KD_BINARY(opSkipGe)
    KD_BINARY(opSkipEq)
    KD_BINARY(opSkipNe)
    KD_BINARY(opSkipGt)
    KD_BINARY(opSkipLt)
L_opNop:
    KD_NEXT();
L_opGoto:
    KD_JUMP(in->a);
    KD_NEXT();
L_opJumpIfNot : {
    const Cell& a = Deref(KD_CELL(in->a));
    bool taken;
    if (a.IsBoolean()) {
        taken = !a.Boolean();
    } else if (a.IsInteger()) {
        taken = ~a.Integer() != 0;
    } else {
        KD_SYNC();
        taken = platform::VarToBoolean(platform::VarNot(*CellOperand(a)));
    }
    if (taken) KD_JUMP(in->b);
    KD_NEXT();
}
L_opLoadConst:
    KD_CELL(in->a) = KD_CONST(in->b);
    KD_NEXT();
L_opMove : {
    Cell& a = KD_CELL(in->a);
    const Cell& b = Deref(KD_CELL(in->b));
    if (&a != &b) a = b;
    KD_NEXT();
}
L_opReturn:
    KD_SYNC();
    if (!Return()) return;
    KD_RELOAD();
    KD_CHECK_STOP();
    KD_NEXT();
L_opEnter:
    KD_SYNC();
    Enter(in->a, in->b);
    KD_RELOAD();
    KD_NEXT();
L_opNewOpenArray:
    KD_SYNC();
    KD_CELL(in->a).SetVariant(platform::VarArrayCreate({0, in->b - 1}, platform::varVariant));
    KD_NEXT();
L_opArrayInit:
    KD_SYNC();
    ArrayInit(in->a, in->b);
    KD_RELOAD();
    KD_NEXT();
L_opCallName:
L_opGetName:
L_opCallMember:
L_opGetMember:
L_opPutMember:
    KD_SYNC();
    LateBound(in->op, in->a, in->b);
    KD_RELOAD();
    KD_CHECK_STOP();
    KD_NEXT();
L_opPushObj:
    KD_SYNC();
    s_.ObjectChain.push_back(DispatchOf(KD_CELL(in->a)));
    KD_NEXT();
L_opTry:
    KD_SYNC();
    Try(in->a, in->b);
    KD_NEXT();
L_opIndex:
    KD_SYNC();
    {
        Cell& a = KD_CELL(in->a);
        const Cell* indexes[] = {&a};
        Cell element;
        IndexRead(KD_CELL(in->b), indexes, element);
        a = std::move(element);
    }
    KD_RELOAD();
    KD_CHECK_STOP();
    KD_NEXT();
L_opIndexN:
    KD_SYNC();
    if (in->a == 1 && ip < length) {
        // One integer index into a one-dimensional array of Variants: read in place.
        const Cell& container = Deref(KD_CELL(in->b));
        Cell& index = KD_CELL(program_.code_[static_cast<std::size_t>(ip)].opcode);
        if (index.IsInteger() && IsVariantVector(container)) {
            const std::int32_t at[] = {index.Integer()};
            index.SetVariant(container.Boxed().ArrayValue().At(at));
            ++ip;
            KD_NEXT();
        }
    }
    IndexN(in->a, in->b);
    KD_RELOAD();
    KD_CHECK_STOP();
    KD_NEXT();
L_opIndexStore:
    KD_SYNC();
    if (ip < length) {
        // An integer index into a one-dimensional array of Variants: stored in place.
        Cell& container = Deref(KD_CELL(in->b));
        const Cell& index = KD_CELL(in->a);
        if (index.IsInteger() && IsVariantVector(container)) {
            const Cell& value = KD_CELL(program_.code_[static_cast<std::size_t>(ip)].opcode);
            const std::int32_t at[] = {index.Integer()};
            value.StoreInto(container.MutableBoxed().ArrayValue().ElementRef(at));
            ++ip;
            KD_NEXT();
        }
    }
    IndexStoreOne(in->a, in->b);
    KD_RELOAD();
    KD_CHECK_STOP();
    KD_NEXT();
L_opIndexStoreN:
    KD_SYNC();
    IndexStoreN(in->a, in->b);
    KD_RELOAD();
    KD_CHECK_STOP();
    KD_NEXT();
L_opJumpIfTrue : {
    const Cell& a = Deref(KD_CELL(in->a));
    if ((a.IsBoolean() && a.Boolean()) || (a.IsInteger() && a.Integer() == -1)) {
        KD_JUMP(in->b);
    }
    KD_NEXT();
}
L_opJumpIfFalse : {
    const Cell& a = Deref(KD_CELL(in->a));
    if ((a.IsBoolean() || a.IsInteger()) && a.Integer() == 0) KD_JUMP(in->b);
    KD_NEXT();
}
L_opMakeRef : {
    Cell& a = KD_CELL(in->a);
    Cell& target = Deref(KD_CELL(in->b));
    if (&target != &a) a.SetRef(&target);
    KD_NEXT();
}
L_opNeg : {
    Cell& a = KD_CELL(in->a);
    if (a.IsInteger()) {
        a.SetIntegerUnboxed(WrapSub(0, a.Integer()));
    } else {
        KD_SYNC();
        VariantUnary(opNeg, a);
    }
    KD_NEXT();
}
L_opNot : {
    Cell& a = KD_CELL(in->a);
    if (a.IsInteger()) {
        a.SetIntegerUnboxed(~a.Integer());
    } else {
        KD_SYNC();
        VariantUnary(opNot, a);
    }
    KD_NEXT();
}
L_opJump:
    if (s_.TryFrames.empty()) {
        KD_JUMP(in->a);
    } else {
        KD_SYNC();
        Jump(in->a);
        KD_RELOAD();
        KD_CHECK_STOP();
    }
    KD_NEXT();
L_opLoadInt:
    KD_CELL(in->a).SetInteger(in->b);
    KD_NEXT();
L_opLoadBool:
    KD_CELL(in->a).SetBoolean((in->b & 0xFFFF) != 0);
    KD_NEXT();
L_opHalt:
    KD_SYNC();
    if (program_.debugging_) program_.debugger_->OnExit();
    LeaveFrame();
    return;
L_opInc : {
    Cell& a = KD_CELL(in->a);
    if (a.IsInteger()) {
        a.SetIntegerUnboxed(WrapAdd(a.Integer(), 1));
    } else {
        KD_SYNC();
        VariantBinary(opAdd, a, Cell::FromInteger(1));
    }
    KD_NEXT();
}
L_opDec : {
    Cell& a = KD_CELL(in->a);
    if (a.IsInteger()) {
        a.SetIntegerUnboxed(WrapSub(a.Integer(), 1));
    } else {
        KD_SYNC();
        VariantBinary(opSub, a, Cell::FromInteger(1));
    }
    KD_NEXT();
}
L_opCall:
    if (s_.CallStack.Count() >= program_.options_.maxCallDepth) {
        KD_SYNC();
        RaiseScriptError("Stack overflow");
    }
    s_.CallStack.Push(ip);
    KD_JUMP(in->a);
    KD_NEXT();
L_opPopObj:
    if (s_.ObjectChain.empty()) {
        KD_SYNC();
        RaiseScriptError("Stack is empty");
    }
    s_.ObjectChain.pop_back();
    KD_NEXT();
L_opEndFinally:
    KD_SYNC();
    if (!EndFinally()) return;
    KD_RELOAD();
    KD_CHECK_STOP();
    KD_NEXT();
L_opClearPending:
    s_.PendingState = PendingKind::None;
    KD_NEXT();
L_opEndTry:
    KD_SYNC();
    EndTry();
    KD_NEXT();
L_opRaise:
    KD_SYNC();
    Raise(in->a);
    KD_NEXT();
L_opWithPush:
    KD_SYNC();
    s_.WithList.push_back(DispatchOf(KD_CELL(in->a)));
    KD_NEXT();
L_opWithPop:
    if (s_.WithList.empty()) {
        KD_SYNC();
        RaiseScriptError("Stack is empty");
    }
    s_.WithList.pop_back();
    KD_NEXT();
L_opReserve:
    KD_SYNC();
    stack.Reserve(1);
    ++size;
    KD_NEXT();
L_opPush : {
    KD_SYNC();
    const Cell& a = Deref(KD_CELL(in->a));
    stack.Push(a);
    ++size;
    KD_NEXT();
}
L_opPop : {
    KD_SYNC();
    Cell& a = KD_CELL(in->a);
    if (size == 0) RaiseScriptError("Stack is empty");
    // A reference is popped as the value it refers to, so that none outlives its slot.
    Cell& top = base[size - 1];
    if (&a != &top) {
        if (top.IsRef()) {
            a = Deref(top);
        } else {
            a = std::move(top);
        }
    }
    stack.Discard();
    --size;
    KD_NEXT();
}
L_opPushRef:
    KD_SYNC();
    stack.PushRef(&Deref(KD_CELL(in->a)));
    ++size;
    KD_NEXT();
L_opPushConst:
    KD_SYNC();
    stack.Push(KD_CONST(in->a));
    ++size;
    KD_NEXT();
L_opEvaluate : {
    KD_SYNC();
    Cell& a = KD_CELL(in->a);
    if (host == nullptr) KD_NEXT();
    a.SetVariant(program_.host_->EvaluateExpression(platform::VarToStr(*CellOperand(a))));
    KD_RELOAD();
    KD_CHECK_STOP();
    KD_NEXT();
}
L_opUseUnit:
L_opUnloadUnit:
    KD_SYNC();
    if (host == nullptr) KD_NEXT();
    {
        // (Its own block: a dispatch jump must not leave the scope of the text.)
        const std::string name = platform::VarToStr(*CellOperand(KD_CELL(in->a)));
        if (in->op == opUseUnit) {
            program_.host_->UseUnit(name);
        } else {
            program_.host_->UnloadUnit(name);
        }
    }
    KD_RELOAD();
    KD_CHECK_STOP();
    KD_NEXT();
L_opBreak:
    if (program_.debugging_) {
        KD_SYNC();
        program_.debugger_->OnBreak();
    }
    KD_NEXT();
L_opNewArray:
    KD_SYNC();
    NewArray(in->a, in->b);
    KD_RELOAD();
    KD_NEXT();
L_opAddTo:
L_opSubFrom : {
    Cell& a = KD_CELL(in->a);
    const Cell& b = KD_CELL(in->b);
    if (a.IsInteger() && b.IsInteger()) {
        a.SetIntegerUnboxed(in->op == opAddTo ? WrapAdd(a.Integer(), b.Integer())
                                              : WrapSub(a.Integer(), b.Integer()));
    } else {
        KD_SYNC();
        VariantBinary(in->op, a, b);
    }
    KD_NEXT();
}
L_opCallExternal:
    KD_SYNC();
    CallExternal(in->a, in->b);
    KD_RELOAD();
    KD_CHECK_STOP();
    KD_NEXT();
L_kOpSkipLeImm:
L_kOpSkipGeImm:
L_kOpSkipGtImm:
L_kOpSkipLtImm : {
    const Cell& a = KD_CELL(in->a);
    if (!a.IsInteger()) KD_NEXT();
    const std::int32_t x = a.Integer();
    const bool skip = in->op == kOpSkipLeImm   ? x <= in->b
                      : in->op == kOpSkipGeImm ? x >= in->b
                      : in->op == kOpSkipGtImm ? x > in->b
                                               : x < in->b;
    if (skip) ++ip;
    KD_NEXT();
}
L_invalid:
    KD_SYNC();
    RaiseInvalidOpcode();
stop:
    KD_SYNC();

#undef KD_CELL
#undef KD_CONST
#undef KD_SYNC
#undef KD_RELOAD
#undef KD_JUMP
#undef KD_CHECK_STOP
#undef KD_BINARY
#undef KD_KEEP_DISPATCH_JUMPS
#undef KD_NEXT
}

void Machine::Enter(std::int32_t locals, std::int32_t symbol) {
    s_.FrameStack.Push(s_.FrameBase);
    s_.FrameBase = s_.VarStack.Size();
    std::int32_t drop = locals;
    std::int32_t params = 0;
    if (symbol >= 0 && program_.symbols_ != nullptr) {
        if (const TIdentListItem* routine = program_.symbols_->At(symbol)) {
            params = routine->ParamCount();
        }
    }
    drop += params;
    if (locals > 0) {
        s_.VarStack.Reserve(locals + 1);
        drop += 1;
    }
    s_.FrameStack.Push(drop);
    if (program_.debugging_) {
        std::vector<Variant> args;
        for (std::int32_t k = 0; k < params; ++k) {
            const Cell* slot = s_.VarStack.At(s_.FrameBase - params + k);
            args.push_back(slot == nullptr ? Variant() : Deref(*slot).ToVariant());
        }
        program_.debugger_->OnEnter(args);
    }
}

void Machine::LeaveFrame() {
    const std::int32_t drop = s_.FrameStack.Pop();
    s_.VarStack.Drop(drop);
    s_.FrameBase = s_.FrameStack.Pop();
}

bool Machine::Return() {
    const std::int32_t target = s_.CallStack.Empty() ? length_ + 1 : s_.CallStack.Top();
    while (!s_.TryFrames.empty()) {
        const TFinalInfo& frame = s_.TryFrames.back();
        const bool here = s_.IP >= frame.TryIP && s_.IP <= frame.HandlerIP &&
                          frame.CallDepth == s_.CallStack.Count();
        const bool leaves = target < frame.TryIP || target > frame.HandlerIP;
        if (!here || !leaves) break;
        if (frame.IsFinally) {
            s_.PendingState = PendingKind::Return;
            s_.IP = ValidAddress(frame.HandlerIP);
            return true;
        }
        EndTry();
    }
    if (program_.debugging_) program_.debugger_->OnExit();
    LeaveFrame();
    if (target > length_) return false;
    s_.CallStack.Pop();
    s_.IP = ValidAddress(target);
    return true;
}

void Machine::Jump(std::int32_t target) {
    while (!s_.TryFrames.empty()) {
        const TFinalInfo& frame = s_.TryFrames.back();
        const bool here = s_.IP >= frame.TryIP && s_.IP <= frame.HandlerIP &&
                          frame.CallDepth == s_.CallStack.Count();
        const bool leaves = target < frame.TryIP || target > frame.HandlerIP;
        if (!here || !leaves) break;
        if (frame.IsFinally) {
            s_.PendingState = PendingKind::Jump;
            s_.PendingTarget = target;
            s_.IP = ValidAddress(frame.HandlerIP);
            return;
        }
        EndTry();
    }
    s_.IP = ValidAddress(target);
}

bool Machine::EndFinally() {
    switch (s_.PendingState) {
        case PendingKind::Jump:
            Jump(s_.PendingTarget);
            return true;
        case PendingKind::Return:
            return Return();
        case PendingKind::Exception:
            RaiseScriptError(s_.LastMessage);
        case PendingKind::None:
            return true;
    }
    return true;
}

void Machine::Try(std::int32_t handler, std::int32_t kind) {
    s_.HandlerStack.Push(handler);
    TFinalInfo frame;
    frame.TryIP = s_.IP;
    frame.HandlerIP = handler;
    frame.CallDepth = s_.CallStack.Count();
    frame.StackSize = s_.VarStack.Size();
    frame.FrameBase = s_.FrameBase;
    frame.FrameDepth = s_.FrameStack.Count();
    frame.IsFinally = kind == 0;
    s_.TryFrames.push_back(frame);
}

void Machine::EndTry() {
    s_.HandlerStack.Pop();
    if (s_.TryFrames.empty()) RaiseScriptError("Stack is empty");
    s_.TryFrames.pop_back();
}

void Machine::Raise(std::int32_t cell) {
    if (cell != -1) s_.LastMessage = platform::VarToStr(*CellOperand(*CellAt(cell)));
    RaiseScriptError(s_.LastMessage);
}

void Machine::ArrayInit(std::int32_t index, std::int32_t value) {
    if (s_.IP >= length_) RaiseInvalidOpcode();
    const std::int32_t slot = program_.code_[static_cast<std::size_t>(s_.IP)].a;
    ++s_.IP;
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
    const bool wholeList = Deref(source).IsBoxed() && platform::VarIsArray(Deref(source).Boxed());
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
    if (!array.IsBoxed() || !platform::VarIsArray(array.Boxed())) {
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
    Variant array;
    try {
        array = platform::VarArrayCreate(bounds, platform::varVariant);
    } catch (const platform::EVariantError&) {
        program_.ErrorWithPosition("Error creating variant array", s_.IP);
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
    if (!program_.options_.allowExternalCalls) {
        RaiseScriptError("Calls of external library routines are not allowed");
    }
    std::vector<Variant> args;
    for (auto slot = slots.rbegin(); slot != slots.rend(); ++slot) {
        args.push_back(Deref(*CellAt(*slot)).ToVariant());
    }
    Variant result = routine->Call(args);
    if (s_.VarStack.Size() == 0) RaiseScriptError("Stack is empty");
    s_.VarStack.Top().SetVariant(std::move(result));
}

}  // namespace koralind::script::delphi

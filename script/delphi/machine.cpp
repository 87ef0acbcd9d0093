#include "script/delphi/machine.h"

#include <array>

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

namespace {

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
      length_(static_cast<std::int32_t>(program.code_.size())) {}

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

inline const Cell& Machine::Constant(std::int32_t index) {
    if (static_cast<std::uint32_t>(index) >= program_.constants_.size()) RaiseNoCell();
    return program_.constants_[static_cast<std::size_t>(index)];
}

const std::string& Machine::NameAt(std::int32_t index) {
    if (static_cast<std::uint32_t>(index) >= program_.names_.size()) RaiseNoCell();
    return program_.names_[static_cast<std::size_t>(index)];
}

// The loop keeps the instruction pointer, the frame base and the stack size in locals, so that
// the integer paths touch only the cells. IP is written back before each instruction runs (an
// exception reads it); the locals are read again after anything that may move the stack or the
// instruction pointer.
void Machine::Loop() {
    const TBinProg::Decoded* const code = code_;
    const std::atomic<bool>& stopped = program_.stopped_;
    const DelphiHost* const host = program_.host_;
    Cell* const globals = program_.globals_.data();
    const auto globalCount = static_cast<std::uint32_t>(program_.globals_.size());
    const Cell* const constants = program_.constants_.data();
    const auto constantCount = static_cast<std::uint32_t>(program_.constants_.size());
    TVariantStack& stack = s_.VarStack;
    Cell* const base = stack.Data();
    std::int32_t ip = s_.IP;
    std::int32_t fb = s_.FrameBase;
    std::int32_t size = stack.Size();
    const auto reload = [&]() {
        ip = s_.IP;
        fb = s_.FrameBase;
        size = stack.Size();
    };
    const auto cellAt = [&](std::int32_t cell) -> Cell& {
        if (cell < kRefCellBase) {
            const std::int64_t k = std::int64_t{fb} + cell;
            if (static_cast<std::uint64_t>(k) >= static_cast<std::uint64_t>(size)) RaiseNoCell();
            return base[k];
        }
        if (cell >= kGlobalCellBase) {
            const auto k = static_cast<std::uint32_t>(cell - kGlobalCellBase);
            if (k >= globalCount) RaiseNoCell();
            return globals[k];
        }
        const std::int64_t k = std::int64_t{fb} - (cell - kRefCellBase);
        if (static_cast<std::uint64_t>(k) >= static_cast<std::uint64_t>(size)) RaiseNoCell();
        return Deref(base[k]);
    };
    const auto constant = [&](std::int32_t index) -> const Cell& {
        if (static_cast<std::uint32_t>(index) >= constantCount) RaiseNoCell();
        return constants[index];
    };
    const auto jump = [&](std::int32_t target) { ip = ValidAddress(target); };

    while (!stopped.load(std::memory_order_relaxed)) {
        if (program_.debugging_) {
            s_.IP = ip;
            program_.debugger_->OnLine(
                program_.code_[static_cast<std::size_t>(std::min(ip, length_ - 1))].line);
        }
        const TBinProg::Decoded& in = code[ip];
        if (in.op == opGoto) {
            jump(in.a);
            continue;
        }
        s_.IP = ++ip;
        const std::uint8_t op = in.op;
        if (op >= opAdd && op <= opSkipLt && op != opNot) {
            Cell& a = cellAt(in.a);
            const Cell& b = cellAt(in.b);
            const bool skip = a.IsInteger() && b.IsInteger()
                                  ? IntegerStep(op, a, a.Integer(), b.Integer())
                                  : VariantStep(op, a, b, host);
            if (skip) ++ip;
            continue;
        }
        if (op >= kOpConstFirst && op <= kOpConstLast) {
            const std::int32_t opcode = op - kOpConstFirst + 1;
            Cell& a = cellAt(in.a);
            const Cell& b = constant(in.b);
            const bool skip = a.IsInteger() && b.IsInteger()
                                  ? IntegerStep(opcode, a, a.Integer(), b.Integer())
                                  : VariantStep(opcode, a, b, host);
            if (skip) ++ip;
            continue;
        }
        switch (op) {
            case opNop:
                break;
            case opJumpIfNot: {
                const Cell& a = Deref(cellAt(in.a));
                bool taken;
                if (a.IsBoolean()) {
                    taken = !a.Boolean();
                } else if (a.IsInteger()) {
                    taken = ~a.Integer() != 0;
                } else {
                    taken = platform::VarToBoolean(platform::VarNot(*CellOperand(a)));
                }
                if (taken) jump(in.b);
                break;
            }
            case opLoadConst:
                cellAt(in.a) = constant(in.b);
                break;
            case opMove: {
                Cell& a = cellAt(in.a);
                const Cell& b = Deref(cellAt(in.b));
                if (&a != &b) a = b;
                break;
            }
            case opReturn:
                if (!Return()) return;
                reload();
                break;
            case opEnter:
                Enter(in.a, in.b);
                reload();
                break;
            case opNewOpenArray:
                cellAt(in.a).SetVariant(
                    platform::VarArrayCreate({0, in.b - 1}, platform::varVariant));
                break;
            case opArrayInit:
                ArrayInit(in.a, in.b);
                reload();
                break;
            case opCallName:
            case opGetName:
            case opCallMember:
            case opGetMember:
            case opPutMember:
                LateBound(op, in.a, in.b);
                reload();
                break;
            case opPushObj:
                s_.ObjectChain.push_back(DispatchOf(cellAt(in.a)));
                break;
            case opTry:
                Try(in.a, in.b);
                break;
            case opIndex: {
                Cell& a = cellAt(in.a);
                const Cell& b = cellAt(in.b);
                const Cell* indexes[] = {&a};
                Cell element;
                IndexRead(b, indexes, element);
                a = std::move(element);
                break;
            }
            case opIndexN:
                IndexN(in.a, in.b);
                reload();
                break;
            case opIndexStore:
                IndexStoreOne(in.a, in.b);
                reload();
                break;
            case opIndexStoreN:
                IndexStoreN(in.a, in.b);
                reload();
                break;
            case opJumpIfTrue: {
                const Cell& a = Deref(cellAt(in.a));
                if ((a.IsBoolean() && a.Boolean()) || (a.IsInteger() && a.Integer() == -1)) {
                    jump(in.b);
                }
                break;
            }
            case opJumpIfFalse: {
                const Cell& a = Deref(cellAt(in.a));
                if ((a.IsBoolean() || a.IsInteger()) && a.Integer() == 0) jump(in.b);
                break;
            }
            case opMakeRef: {
                Cell& a = cellAt(in.a);
                Cell& target = Deref(cellAt(in.b));
                if (&target != &a) a.SetRef(&target);
                break;
            }
            case opNeg: {
                Cell& a = cellAt(in.a);
                if (a.IsInteger()) {
                    a.SetIntegerUnboxed(WrapSub(0, a.Integer()));
                } else {
                    VariantUnary(opNeg, a);
                }
                break;
            }
            case opNot: {
                Cell& a = cellAt(in.a);
                if (a.IsInteger()) {
                    a.SetIntegerUnboxed(~a.Integer());
                } else {
                    VariantUnary(opNot, a);
                }
                break;
            }
            case opJump:
                if (s_.TryFrames.empty()) {
                    jump(in.a);
                } else {
                    Jump(in.a);
                    reload();
                }
                break;
            case opLoadInt:
                cellAt(in.a).SetInteger(in.b);
                break;
            case opLoadBool:
                cellAt(in.a).SetBoolean((in.b & 0xFFFF) != 0);
                break;
            case opHalt:
                if (program_.debugging_) program_.debugger_->OnExit();
                LeaveFrame();
                return;
            case opInc: {
                Cell& a = cellAt(in.a);
                if (a.IsInteger()) {
                    a.SetIntegerUnboxed(WrapAdd(a.Integer(), 1));
                } else {
                    VariantBinary(opAdd, a, Cell::FromInteger(1));
                }
                break;
            }
            case opDec: {
                Cell& a = cellAt(in.a);
                if (a.IsInteger()) {
                    a.SetIntegerUnboxed(WrapSub(a.Integer(), 1));
                } else {
                    VariantBinary(opSub, a, Cell::FromInteger(1));
                }
                break;
            }
            case opCall:
                if (s_.CallStack.Count() >= program_.options_.maxCallDepth) {
                    RaiseScriptError("Stack overflow");
                }
                s_.CallStack.Push(ip);
                jump(in.a);
                break;
            case opPopObj:
                if (s_.ObjectChain.empty()) RaiseScriptError("Stack is empty");
                s_.ObjectChain.pop_back();
                break;
            case opEndFinally:
                if (!EndFinally()) return;
                reload();
                break;
            case opClearPending:
                s_.PendingState = PendingKind::None;
                break;
            case opEndTry:
                EndTry();
                break;
            case opRaise:
                Raise(in.a);
                break;
            case opWithPush:
                s_.WithList.push_back(DispatchOf(cellAt(in.a)));
                break;
            case opWithPop:
                if (s_.WithList.empty()) RaiseScriptError("Stack is empty");
                s_.WithList.pop_back();
                break;
            case opReserve:
                stack.Reserve(1);
                ++size;
                break;
            case opPush: {
                const Cell& a = Deref(cellAt(in.a));
                stack.Push(a);
                ++size;
                break;
            }
            case opPop: {
                Cell& a = cellAt(in.a);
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
                break;
            }
            case opPushRef:
                stack.PushRef(&Deref(cellAt(in.a)));
                ++size;
                break;
            case opPushConst:
                stack.Push(constant(in.a));
                ++size;
                break;
            case opEvaluate: {
                Cell& a = cellAt(in.a);
                if (host == nullptr) break;
                a.SetVariant(
                    program_.host_->EvaluateExpression(platform::VarToStr(*CellOperand(a))));
                reload();
                break;
            }
            case opUseUnit:
            case opUnloadUnit: {
                Cell& a = cellAt(in.a);
                if (host == nullptr) break;
                const std::string name = platform::VarToStr(*CellOperand(a));
                if (op == opUseUnit) {
                    program_.host_->UseUnit(name);
                } else {
                    program_.host_->UnloadUnit(name);
                }
                reload();
                break;
            }
            case opBreak:
                if (program_.debugging_) program_.debugger_->OnBreak();
                break;
            case opNewArray:
                NewArray(in.a, in.b);
                reload();
                break;
            case opAddTo:
            case opSubFrom: {
                Cell& a = cellAt(in.a);
                const Cell& b = cellAt(in.b);
                if (a.IsInteger() && b.IsInteger()) {
                    a.SetIntegerUnboxed(op == opAddTo ? WrapAdd(a.Integer(), b.Integer())
                                                      : WrapSub(a.Integer(), b.Integer()));
                } else {
                    VariantBinary(op, a, b);
                }
                break;
            }
            case opCallExternal:
                CallExternal(in.a, in.b);
                reload();
                break;
            case kOpSkipLeImm:
            case kOpSkipGeImm:
            case kOpSkipGtImm:
            case kOpSkipLtImm: {
                const Cell& a = cellAt(in.a);
                if (!a.IsInteger()) break;
                const std::int32_t x = a.Integer();
                const bool skip = op == kOpSkipLeImm   ? x <= in.b
                                  : op == kOpSkipGeImm ? x >= in.b
                                  : op == kOpSkipGtImm ? x > in.b
                                                       : x < in.b;
                if (skip) ++ip;
                break;
            }
            default:
                RaiseInvalidOpcode();
        }
    }
    s_.IP = ip;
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

void Machine::IndexN(std::int32_t count, std::int32_t container) {
    DataWords words(*this);
    if (count < 1) RaiseInvalidOpcode();
    const Cell& source = *CellAt(container);
    const bool wholeList = Deref(source).IsBoxed() && platform::VarIsArray(Deref(source).Boxed());
    std::vector<Cell*> indexes;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t code = words.Next();
        if (k == 0 || wholeList) indexes.push_back(CellAt(code));
    }
    words.Finish();
    Cell element;
    IndexRead(source, indexes, element);
    *indexes[0] = std::move(element);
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
    std::vector<Cell*> indexes;
    for (std::int32_t k = 0; k < count; ++k) indexes.push_back(CellAt(words.Next()));
    const Cell& value = *CellAt(words.Next());
    words.Finish();
    Cell& array = Deref(*CellAt(container));
    if (!array.IsBoxed() || !platform::VarIsArray(array.Boxed())) {
        platform::RaiseVariantError(platform::VariantErrorKind::NotArray);
    }
    IndexStore(array, indexes, value);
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

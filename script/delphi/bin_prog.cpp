#include "script/delphi/bin_prog.h"

#include <algorithm>
#include <optional>

#include "platform/memory_stream.h"
#include "script/delphi/errors.h"
#include "script/delphi/machine.h"
#include "script/script_error.h"

namespace koralind::script::delphi {

using platform::Variant;

namespace {

std::string ReadWholeImage(platform::TStream& stream, std::size_t start) {
    const std::size_t end = stream.Position();
    std::string bytes(end - start, '\0');
    stream.SetPosition(start);
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), bytes.size());
    return bytes;
}

// Clears and restores what a run saves of its thread's state, on every way out of Execute.
class RunSnapshot {
public:
    RunSnapshot(ThreadState& state, const bool& destroying)
        : state_(state), destroying_(destroying) {
        saved_.IP = state.IP;
        saved_.PendingTarget = state.PendingTarget;
        saved_.PendingState = state.PendingState;
        saved_.TryFrames = std::move(state.TryFrames);
        saved_.HandlerStack = std::move(state.HandlerStack);
        saved_.CallStack = std::move(state.CallStack);
        saved_.StackSize = state.VarStack.Size();
        saved_.FrameBase = state.FrameBase;
        saved_.FrameDepth = state.FrameStack.Count();
        state.TryFrames.clear();
        state.HandlerStack = IntStack();
        state.CallStack = IntStack();
        state.PendingState = PendingKind::None;
    }
    RunSnapshot(const RunSnapshot&) = delete;
    RunSnapshot& operator=(const RunSnapshot&) = delete;

    // After an error: the shared stacks go back to where this run found them.
    void RestoreStacks() {
        state_.VarStack.CutTo(saved_.StackSize);
        state_.FrameBase = saved_.FrameBase;
        state_.FrameStack.CutTo(saved_.FrameDepth);
    }

    ~RunSnapshot() {
        if (destroying_) return;
        state_.IP = saved_.IP;
        state_.PendingTarget = saved_.PendingTarget;
        state_.PendingState = saved_.PendingState;
        state_.TryFrames = std::move(saved_.TryFrames);
        state_.HandlerStack = std::move(saved_.HandlerStack);
        state_.CallStack = std::move(saved_.CallStack);
    }

private:
    ThreadState& state_;
    const bool& destroying_;
    SavedRunState saved_;
};

}  // namespace

TBinProg::TBinProg(platform::TStream& image, DelphiHost* host, const TIdentList* symbols,
                   ProgramOptions options)
    : host_(host), symbols_(symbols), options_(options) {
    const std::size_t start = image.Position();
    ProgramImage read;
    try {
        read = ReadProgramImage(image);
    } catch (const EUnknownReaderType& error) {
        ErrorWithPosition(error.what(), -1);
    }
    imageBytes_ = ReadWholeImage(image, start);
    constants_.reserve(read.constants.size());
    for (Variant& constant : read.constants)
        constants_.push_back(Cell::FromVariant(std::move(constant)));
    names_ = std::move(read.names);
    code_ = std::move(read.code);
    globals_.resize(static_cast<std::size_t>(read.globalCount));
    initEntry_ = read.initEntry;
    DecodeCode();
    mainThread_ = std::this_thread::get_id();
    mainState_ = std::make_unique<ThreadState>();
    mainState_->ThreadID = mainThread_;
    loaded_ = true;
}

TBinProg::~TBinProg() {
    stopped_ = true;
    destroying_ = true;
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

void TBinProg::DecodeCode() {
    decoded_.resize(code_.size() + 1);
    for (std::size_t k = 0; k < code_.size(); ++k) {
        const std::uint8_t op = DenseOpcode(code_[k].opcode);
        decoded_[k] = {code_[k].a, code_[k].b, 0, 0, op, 0, OutcomesOf(op)};
        // A frame's parameter count, from the routine's symbol (b), is known from now on.
        if (code_[k].opcode == opEnter && code_[k].b >= 0 && symbols_ != nullptr) {
            if (const TIdentListItem* routine = symbols_->At(code_[k].b)) {
                decoded_[k].c = routine->ParamCount();
            }
        }
    }
    // A skip followed by a goto (every loop test and the conditions of if statements) runs as
    // one step; the goto keeps its own entry for whatever jumps to it.
    for (std::size_t k = 0; k + 1 < code_.size(); ++k) {
        if (code_[k + 1].opcode == opGoto && IsSkip(decoded_[k].op)) {
            decoded_[k].skip = decoded_[k].op;
            decoded_[k].op = kOpSkipThenGoto;
            decoded_[k].target = code_[k + 1].a;
        }
    }
    // The shapes the compiler emits for conditions, the and operator, for loops and calls run as
    // one step each. Only the first instruction's entry changes: a jump into the middle of a
    // shape runs the instructions one by one, as does the shape itself whenever its operands are
    // no integers.
    for (std::size_t k = 0; k < code_.size(); ++k) {
        const Instruction& first = code_[k];
        Decoded& fused = decoded_[k];
        if (first.opcode == opMove && k + 2 < code_.size()) {
            const Instruction& operation = code_[k + 1];
            const Instruction& jump = code_[k + 2];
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
            const Instruction& andOperation = code_[k + 2];
            if (operation.opcode == opJumpIfFalse && operation.a == first.a &&
                operation.b == static_cast<std::int32_t>(k) + 3 &&
                PlainOperator(andOperation.opcode) == opAnd && andOperation.a == first.a &&
                IsWorkSlot(first, andOperation)) {
                fused.op = kOpMoveAnd;
                fused.skip = DenseOpcode(andOperation.opcode);
                fused.c = andOperation.b;
                if (AddsWorkSlot(code_, k + 3, first.a)) {
                    fused.op = kOpMoveAndAdd;
                    fused.target = code_[k + 3].a;
                }
                continue;
            }
            // t := x; t := t op y
            if (IsTotalIntegerOperator(plain) && operation.a == first.a &&
                IsWorkSlot(first, operation)) {
                fused.op = kOpMoveOperate;
                fused.skip = DenseOpcode(operation.opcode);
                fused.c = operation.b;
                if (AddsWorkSlot(code_, k + 2, first.a)) {
                    fused.op = kOpMoveOperateAdd;
                    fused.target = code_[k + 2].a;
                }
                continue;
            }
        }
        if (first.opcode == opMove && k + 2 < code_.size() && first.a < kRefCellBase) {
            // t := x; t := container[t]
            const Instruction& index = code_[k + 1];
            if (index.opcode == opIndexN && index.a == 1 && code_[k + 2].opcode == first.a &&
                index.b != first.a) {
                fused.op = kOpMoveIndex;
                continue;
            }
        }
        // t := x; v := a Boolean or integer; container[t] := v
        if (first.opcode == opMove && k + 3 < code_.size() && first.a < kRefCellBase) {
            const Instruction& load = code_[k + 1];
            const Instruction& store = code_[k + 2];
            if ((load.opcode == opLoadBool || load.opcode == opLoadInt) &&
                load.a < kRefCellBase && load.a != first.a && store.opcode == opIndexStore &&
                store.a == first.a && code_[k + 3].opcode == load.a) {
                fused.op = kOpMoveLoadStore;
                fused.c = load.b;
                fused.skip = static_cast<std::uint8_t>(load.opcode);
                continue;
            }
        }
        // a step of a while loop's variable, then back to its test
        if ((PlainOperator(first.opcode) == opAdd || PlainOperator(first.opcode) == opSub) &&
            k + 1 < code_.size() && code_[k + 1].opcode == opJump) {
            fused.op = kOpOperateJump;
            fused.skip = DenseOpcode(first.opcode);
            fused.target = code_[k + 1].a;
            continue;
        }
        // a function's result, then its end
        if (first.opcode == opMove && k + 1 < code_.size() && code_[k + 1].opcode == opReturn) {
            fused.op = kOpMoveReturn;
            // Whether the caller pops the result is known only when the routine returns.
            if (first.a < 0) fused.op = kOpMoveReturnPop;
            continue;
        }
        // a member of a global name, t := n.member
        if (first.opcode == opGetName && k + 1 < code_.size() &&
            code_[k + 1].opcode == opGetMember && code_[k + 1].a == first.a) {
            fused.op = kOpGetNamedMember;
            fused.c = code_[k + 1].b;
            continue;
        }
        // i := i + 1 before the loop's test
        if (first.opcode == opInc && k + 1 < code_.size() &&
            decoded_[k + 1].op == kOpSkipThenGoto) {
            const Decoded& test = decoded_[k + 1];
            if (code_[k + 1].a != first.a) {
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
        if (first.opcode == opNot && k + 1 < code_.size() && first.a < kRefCellBase &&
            code_[k + 1].opcode == opJumpIfNot && code_[k + 1].a == first.a) {
            fused.op = kOpNotJump;
            fused.target = code_[k + 1].b;
            continue;
        }
        // a call of a routine, whose first instruction makes its frame
        if (IsCallOfRoutine(first, code_)) {
            fused.op = kOpCallEnter;
            continue;
        }
        // its last argument pushed just before it
        if (first.opcode == opPush && k + 1 < code_.size() && IsCallOfRoutine(code_[k + 1], code_)) {
            fused.op = kOpPushCall;
        }
    }
    // f(x op y): the result's slot, the argument's work, its push and the call. (After the
    // fused forms above, which this one's instructions keep for a jump into their middle.)
    for (std::size_t k = 0; k + 4 < code_.size(); ++k) {
        const Instruction& push = code_[k + 3];
        if (code_[k].opcode == opReserve && decoded_[k + 1].op == kOpMoveOperate &&
            decoded_[k + 3].op == kOpPushCall && push.a == code_[k + 1].a) {
            decoded_[k].op = kOpReserveCall;
        }
    }
    // The step at the end of a while loop's body goes on with the loop's test.
    for (std::size_t k = 0; k < code_.size(); ++k) {
        Decoded& step = decoded_[k];
        if (step.op != kOpOperateJump) continue;
        const auto test = static_cast<std::uint32_t>(step.target);
        if (test < code_.size() && decoded_[test].op == kOpMoveCompareJump) {
            step.op = kOpStepThenTest;
        }
    }
    // Running off the end of the code meets this instead of reading past it.
    decoded_[code_.size()] = {0, 0, 0, 0, kOpEndOfCode, 0, 0};
}

Variant TBinProg::GlobalValue(std::int32_t index) const {
    return globals_.at(static_cast<std::size_t>(index)).ToVariant();
}

void TBinProg::SetGlobalValue(std::int32_t index, const Variant& value) {
    globals_.at(static_cast<std::size_t>(index)).SetVariant(value);
}

Cell* TBinProg::GlobalCell(std::int32_t cellCode) {
    if (cellCode < kGlobalCellBase) return nullptr;
    const auto index = static_cast<std::size_t>(cellCode - kGlobalCellBase);
    return index < globals_.size() ? &globals_[index] : nullptr;
}

ThreadState& TBinProg::CurrentState() {
    const std::thread::id self = std::this_thread::get_id();
    if (self == mainThread_) return *mainState_;
    std::lock_guard<std::mutex> guard(threadLock_);
    auto& state = otherThreads_[self];
    if (!state) {
        state = std::make_unique<ThreadState>();
        state->ThreadID = self;
    }
    return *state;
}

ThreadState& TBinProg::Attach() {
    ThreadState& state = CurrentState();
    if (state.ExecuteDepth >= options_.maxExecuteDepth) RaiseScriptError("Stack overflow");
    ++state.ExecuteDepth;
    return state;
}

void TBinProg::Detach(ThreadState& state) {
    if (--state.ExecuteDepth > 0 || state.ThreadID == mainThread_) return;
    std::lock_guard<std::mutex> guard(threadLock_);
    otherThreads_.erase(state.ThreadID);
}

std::pair<std::int32_t, std::int32_t> TBinProg::ErrorPosition() {
    const ThreadState& state = CurrentState();
    if (code_.empty() || state.ErrorIP < 0) return {0, 0};
    const auto at = std::min(static_cast<std::size_t>(state.ErrorIP), code_.size() - 1);
    return {code_[at].line, code_[at].column};
}

void TBinProg::ErrorWithPosition(const std::string& message, std::int32_t ip) {
    std::int32_t line = 0;
    std::int32_t column = 0;
    if (loaded_ && ip >= 0 && static_cast<std::size_t>(ip) < code_.size()) {
        line = code_[static_cast<std::size_t>(ip)].line;
        column = code_[static_cast<std::size_t>(ip)].column;
    }
    RaiseErrorWithPosition(host_, message, line, column);
}

void TBinProg::PushArguments(ThreadState& state, std::span<Variant> args,
                             const TIdentListItem& routine, std::vector<Cell>& shadows) {
    const auto given = static_cast<std::int32_t>(args.size());
    const std::int32_t declared = routine.ParamCount();
    if (given < routine.RequiredParamCount()) RaiseScriptError("Not enough actual parameters");
    const std::int32_t passed = std::min(given, declared);
    // The first `passed` arguments, which stand at the end of the dispatch-ordered array.
    shadows.resize(static_cast<std::size_t>(passed));
    for (std::int32_t k = 0; k < passed; ++k) {
        Variant& argument = platform::GetRefVariant(args[static_cast<std::size_t>(given - 1 - k)]);
        if (routine.params[static_cast<std::size_t>(k)].mode == ParamMode::Var) {
            shadows[static_cast<std::size_t>(k)].SetVariant(argument);
            state.VarStack.PushRef(&shadows[static_cast<std::size_t>(k)]);
        } else {
            state.VarStack.Push(Cell::FromVariant(argument));
        }
    }
    for (std::int32_t k = passed; k < declared; ++k) {
        const std::int32_t constant =
            routine.defaults[static_cast<std::size_t>(k - routine.RequiredParamCount())];
        if (constant < 0 || static_cast<std::size_t>(constant) >= constants_.size()) {
            RaiseScriptError("Not enough actual parameters");
        }
        state.VarStack.Push(constants_[static_cast<std::size_t>(constant)]);
    }
}

void TBinProg::Execute(std::int32_t start, std::span<Variant> args, const TIdentListItem* routine,
                       Variant* result) {
    ThreadState& state = Attach();
    struct DetachGuard {
        TBinProg& program;
        ThreadState& state;
        ~DetachGuard() { program.Detach(state); }
    } detach{*this, state};
    RunSnapshot snapshot(state, destroying_);
    state.IP = start;
    // The outermost run on a thread starts afresh, under the call's time limit; a nested run
    // keeps a stop from outside, which ends the run around it as well.
    std::optional<CallTimeLimit> timeLimit;
    if (state.ExecuteDepth == 1) {
        outsideStop_.Clear();
        timeLimit.emplace([this] { StopFromOutside(StopCause::TimeLimit); });
    }
    if (outsideStop_.Cause() == StopCause::None) stopped_ = false;
    // Copies of the var arguments the routine changes in place; written back when it ends.
    std::vector<Cell> shadows;
    const bool isFunction = routine != nullptr && routine->kind == SymbolKind::Function;
    try {
        if (isFunction) state.VarStack.Reserve(1);
        if (routine != nullptr) PushArguments(state, args, *routine, shadows);
        if (!initialised_) {
            initialised_ = true;
            state.IP = initEntry_;
            Run(state);
            state.IP = start;
            if (outsideStop_.Cause() == StopCause::None) stopped_ = false;
        }
        Run(state);
    } catch (...) {
        snapshot.RestoreStacks();
        throw;
    }
    if (destroying_) return;
    if (stopped_) {
        // A run stopped half-way leaves its frames behind; what lies on top is no result.
        snapshot.RestoreStacks();
        RaiseIfStoppedFromOutside(state);
        return;
    }
    if (isFunction) {
        Cell value;
        state.VarStack.Pop(value);
        if (result != nullptr) *result = value.ToVariant();
    }
    const auto given = static_cast<std::int32_t>(args.size());
    for (std::size_t k = 0; k < shadows.size(); ++k) {
        if (routine->params[k].mode != ParamMode::Var) continue;
        platform::GetRefVariant(args[static_cast<std::size_t>(given - 1) - k]) =
            shadows[k].ToVariant();
    }
}

void TBinProg::RaiseIfStoppedFromOutside(ThreadState& state) {
    const StopCause cause = outsideStop_.Cause();
    if (cause == StopCause::None) return;
    state.ErrorIP = std::max(state.IP - 1, 0);
    throw EScriptStopped(cause);
}

void TBinProg::RunMainBody() {
    Execute(0, {}, nullptr, nullptr);
}

void TBinProg::Run(ThreadState& state) {
    Machine machine(*this, state);
    machine.Run();
}

const char* DispatchStatusMessage(HRESULT status) {
    switch (status) {
        case DISP_E_UNKNOWNINTERFACE:
            return "Unknown interface";
        case DISP_E_MEMBERNOTFOUND:
            return "Property does not exist or is readonly";
        case DISP_E_PARAMNOTFOUND:
            return "Parameter not fond";
        case DISP_E_TYPEMISMATCH:
            return "Parameter type mismatch";
        case DISP_E_NONAMEDARGS:
            return "Named arguments are not supported";
        case DISP_E_BADVARTYPE:
            return "One of the params is not a valid variant type";
        case DISP_E_OVERFLOW:
        case DISP_E_BADPARAMCOUNT:
            return " Wrong  number of params";
        case DISP_E_PARAMNOTOPTIONAL:
            return "A required parameter was omitted";
        case static_cast<HRESULT>(0x8007000Eu):
            return "Not enough storage is available to complete this operation.";
        default:
            return "Unknown error";
    }
}

}  // namespace koralind::script::delphi

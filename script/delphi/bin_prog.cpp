/*
 * Loads a compiled program image and runs its code, either from the first instruction or as a call
 * to one routine with Variant arguments. The constructor turns the image into constants, names,
 * code and global cells; afterwards the calls go through Execute. Execute attaches the calling
 * thread's state, sets an enclosing run's state aside, pushes the arguments, runs the
 * initialisation code once per program, then the requested code. Constants, code and globals are
 * shared by the threads, while stacks and instruction pointer belong to a ThreadState. Results and
 * changed var arguments reach the caller only after a run that neither raised nor was stopped.
 */
#include "script/delphi/bin_prog.h"

#include <algorithm>
#include <optional>

#include "platform/memory_stream.h"
#include "script/delphi/errors.h"
#include "script/delphi/instruction_decoder.h"
#include "script/delphi/machine.h"
#include "script/delphi/program_image.h"
#include "script/script_error.h"

namespace koralind::script::delphi {

using platform::Variant;

namespace {

// Expects the stream just behind the image. The current position gives the length, so with start
// 100 and position 340 it copies 240 bytes and leaves the stream at 340 again.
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
        // Frames and call stacks are moved out, so a nested run sees none of the outer run's.
        // VarStack and FrameStack stay in place and only their heights are noted, because a nested
        // run pushes on top of the outer run's values.
        saved_.TryFrames = std::move(state.TryFrames);
        saved_.HandlerStack = std::move(state.HandlerStack);
        saved_.CallStack = std::move(state.CallStack);
        saved_.StackSize = state.VarStack.Size();
        saved_.FrameBase = state.FrameBase;
        saved_.FrameDepth = state.FrameStack.Count();
        // A moved-from container has no specified content, so these are emptied explicitly.
        state.TryFrames.clear();
        state.HandlerStack = IntStack();
        state.CallStack = IntStack();
        state.PendingState = PendingKind::None;
    }
    RunSnapshot(const RunSnapshot&) = delete;
    RunSnapshot& operator=(const RunSnapshot&) = delete;

    // After an error: the shared stacks go back to where this run found them.
    void RestoreStacks() {
        // Also drops the result slot and arguments pushed for this call, since the height was
        // noted before them.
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
    // A reference, so the destructor reads the flag as it stands at the end of the run, not at its
    // start.
    const bool& destroying_;
    SavedRunState saved_;
};

}  // namespace

TBinProg::TBinProg(platform::TStream& image, DelphiHost* host, const TIdentList* symbols,
                   ProgramOptions options)
    : symbols_(symbols) {
    program_.host = host;
    program_.options = options;
    const std::size_t start = image.Position();
    ProgramImage read;
    try {
        read = ReadProgramImage(image);
    } catch (const EUnknownReaderType& error) {
        program_.ErrorWithPosition(error.what(), -1);
    }
    // Must follow ReadProgramImage, which leaves the stream position that marks the image's end.
    imageBytes_ = ReadWholeImage(image, start);
    program_.constants.reserve(read.constants.size());
    // The order is kept because routine defaults refer to constants by index.
    for (Variant& constant : read.constants)
        program_.constants.push_back(Cell::FromVariant(std::move(constant)));
    program_.names = std::move(read.names);
    program_.code = std::move(read.code);
    program_.globals.resize(static_cast<std::size_t>(read.globalCount));
    initEntry_ = read.initEntry;
    program_.decoded = DecodeCode(program_.code, symbols_);
    mainThread_ = std::this_thread::get_id();
    mainState_ = std::make_unique<ThreadState>();
    mainState_->ThreadID = mainThread_;
    program_.loaded = true;
}

TBinProg::~TBinProg() {
    program_.stopped = true;
    program_.destroying = true;
}

// An index out of range, negative ones included after the cast, raises std::out_of_range.
Variant TBinProg::GlobalValue(std::int32_t index) const {
    return program_.globals.at(static_cast<std::size_t>(index)).ToVariant();
}

void TBinProg::SetGlobalValue(std::int32_t index, const Variant& value) {
    program_.globals.at(static_cast<std::size_t>(index)).SetVariant(value);
}

// Maps codes from kGlobalCellBase upwards to globals: base + 2 is globals[2]. Codes below the base
// or past the last global give null.
Cell* TBinProg::GlobalCell(std::int32_t cellCode) {
    if (cellCode < kGlobalCellBase) return nullptr;
    const auto index = static_cast<std::size_t>(cellCode - kGlobalCellBase);
    return index < program_.globals.size() ? &program_.globals[index] : nullptr;
}

ThreadState& TBinProg::CurrentState() {
    const std::thread::id self = std::this_thread::get_id();
    if (self == mainThread_) return *mainState_;
    std::lock_guard<std::mutex> guard(threadLock_);
    // The map holds pointers, so the returned reference stays good after the lock is released,
    // even when other threads add their states.
    auto& state = otherThreads_[self];
    if (!state) {
        state = std::make_unique<ThreadState>();
        state->ThreadID = self;
    }
    return *state;
}

ThreadState& TBinProg::Attach() {
    ThreadState& state = CurrentState();
    // Checked before the increment, so a refused call leaves the depth as it was and needs no
    // Detach. With a limit of 1 the outermost run passes at depth 0 and a nested one raises.
    if (state.ExecuteDepth >= program_.options.maxExecuteDepth) RaiseScriptError("Stack overflow");
    ++state.ExecuteDepth;
    return state;
}

// A state made for another thread is dropped when its outermost run ends; the main thread's state
// lives as long as the program.
void TBinProg::Detach(ThreadState& state) {
    if (--state.ExecuteDepth > 0 || state.ThreadID == mainThread_) return;
    std::lock_guard<std::mutex> guard(threadLock_);
    otherThreads_.erase(state.ThreadID);
}

std::pair<std::int32_t, std::int32_t> TBinProg::ErrorPosition() {
    const ThreadState& state = CurrentState();
    if (program_.code.empty() || state.ErrorIP < 0) return {0, 0};
    // An ErrorIP past the end is reported at the last instruction.
    const auto at = std::min(static_cast<std::size_t>(state.ErrorIP), program_.code.size() - 1);
    return {program_.code[at].line, program_.code[at].column};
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
        // Arguments arrive last first. With 3 given and 2 declared, parameter 0 is args[2],
        // parameter 1 is args[1], and the surplus args[0] is ignored.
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
        if (constant < 0 || static_cast<std::size_t>(constant) >= program_.constants.size()) {
            RaiseScriptError("Not enough actual parameters");
        }
        state.VarStack.Push(program_.constants[static_cast<std::size_t>(constant)]);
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
    // Declared after the detach guard, so destroyed before it: the saved values go back while the
    // ThreadState still exists, as Detach may erase it.
    RunSnapshot snapshot(state, program_.destroying);
    state.IP = start;
    // The outermost run on a thread starts afresh, under the call's time limit; a nested run
    // keeps a stop from outside, which ends the run around it as well.
    std::optional<CallTimeLimit> timeLimit;
    if (state.ExecuteDepth == 1) {
        outsideStop_.Clear();
        timeLimit.emplace([this] { StopFromOutside(StopCause::TimeLimit); });
    }
    if (outsideStop_.Cause() == StopCause::None) program_.stopped = false;
    // Copies of the var arguments the routine changes in place; written back when it ends.
    std::vector<Cell> shadows;
    const bool isFunction = routine != nullptr && routine->kind == SymbolKind::Function;
    try {
        // The result slot lies beneath the arguments, so it must be reserved before they are
        // pushed.
        if (isFunction) state.VarStack.Reserve(1);
        if (routine != nullptr) PushArguments(state, args, *routine, shadows);
        if (!initialised_) {
            // Set before the run, so that a call back into the program from the initialisation
            // code does not start it again. It stays set if that code raises.
            initialised_ = true;
            state.IP = initEntry_;
            Run(state);
            state.IP = start;
            // A stop that came from the initialisation code itself does not carry over to the
            // requested code; one from outside does.
            if (outsideStop_.Cause() == StopCause::None) program_.stopped = false;
        }
        Run(state);
    } catch (...) {
        snapshot.RestoreStacks();
        throw;
    }
    if (program_.destroying) return;
    if (program_.stopped) {
        // A run stopped half-way leaves its frames behind; what lies on top is no result.
        snapshot.RestoreStacks();
        RaiseIfStoppedFromOutside(state);
        return;
    }
    if (isFunction) {
        Cell value;
        // Popped even when the caller wants no value, or the slot would stay on the shared stack.
        state.VarStack.Pop(value);
        if (result != nullptr) *result = value.ToVariant();
    }
    const auto given = static_cast<std::int32_t>(args.size());
    // Without a routine there are no shadows, so the null pointer is never read here.
    for (std::size_t k = 0; k < shadows.size(); ++k) {
        if (routine->params[k].mode != ParamMode::Var) continue;
        platform::GetRefVariant(args[static_cast<std::size_t>(given - 1) - k]) =
            shadows[k].ToVariant();
    }
}

void TBinProg::RaiseIfStoppedFromOutside(ThreadState& state) {
    const StopCause cause = outsideStop_.Cause();
    if (cause == StopCause::None) return;
    // Relies on state.IP still being this run's, as the snapshot puts the old one back only on
    // leaving Execute. IP is taken to be one past the instruction reached; at 0 the position stays
    // 0.
    state.ErrorIP = std::max(state.IP - 1, 0);
    throw EScriptStopped(cause);
}

void TBinProg::RunMainBody() {
    Execute(0, {}, nullptr, nullptr);
}

void TBinProg::Run(ThreadState& state) {
    Machine machine(program_, state);
    machine.Run();
}

}  // namespace koralind::script::delphi

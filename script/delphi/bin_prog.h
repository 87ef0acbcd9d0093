#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/stream.h"
#include "platform/variant.h"
#include "script/delphi/cell.h"
#include "script/delphi/delphi_host.h"
#include "script/delphi/ident_list.h"
#include "script/delphi/opcodes.h"
#include "script/delphi/program_image.h"
#include "script/delphi/thread_state.h"
#include "script/external_libraries.h"
#include "script/script_stop.h"

namespace koralind::script::delphi {

// What an attached script debugger is told; nothing in the system attaches one, but the program
// calls these when Debugging is on.
class ProgramDebugger {
public:
    virtual ~ProgramDebugger() = default;
    virtual void OnLine(std::int32_t line) = 0;
    virtual void OnEnter(std::span<const platform::Variant> args) = 0;
    virtual void OnExit() = 0;
    virtual void OnException(const std::string& message) = 0;
    virtual void OnBreak() = 0;
};

struct ProgramOptions {
    // Calls of external library routines (opCallExternal) run native code with the script's
    // arguments unchecked; they are refused unless the program's setting allows them.
    bool allowExternalCalls = ExternalCallsAllowed();
    // Nested routine calls beyond this end the run with "Stack overflow".
    std::int32_t maxCallDepth = 100000;
    // Runs nested inside runs (native code calling back into the script) beyond this, likewise.
    std::int32_t maxExecuteDepth = 200;
    // A run that has made this many jumps and calls is stopped, as by Stop (0: no limit). For
    // running untrusted text under a fuzzer.
    std::int64_t maxJumps = 0;
};

// A compiled DelphiScript program and its interpreter. Built from the image stream a compilation
// wrote; runs the main body and routines through Execute, on any number of threads, each with a
// state of its own.
class TBinProg {
public:
    // Reads the image from the stream's current position. host receives error reports and serves
    // named items and runner services (may be null in tests of bare images); symbols is the
    // compiler's symbol table the routine frames read their parameter counts from (may be null).
    TBinProg(platform::TStream& image, DelphiHost* host, const TIdentList* symbols,
             ProgramOptions options = {});
    TBinProg(const TBinProg&) = delete;
    TBinProg& operator=(const TBinProg&) = delete;
    ~TBinProg();

    // Runs from start. args are in dispatch order (last argument first); routine is the symbol
    // of the routine at start (null for the main body); result receives a function's value.
    void Execute(std::int32_t start, std::span<platform::Variant> args,
                 const TIdentListItem* routine, platform::Variant* result);
    void RunMainBody();
    void Stop() { stopped_ = true; }
    bool Stopped() const { return stopped_; }
    // A stop asked for from outside the run (any thread): the host's interrupt or the call's
    // time limit. The outermost Execute then raises the error that says why.
    void StopFromOutside(StopCause cause) {
        outsideStop_.Set(cause);
        stopped_ = true;
    }

    void SetDebugger(ProgramDebugger* debugger) {
        debugger_ = debugger;
        debugging_ = debugger != nullptr;
    }

    std::int32_t GlobalCount() const { return static_cast<std::int32_t>(globals_.size()); }
    platform::Variant GlobalValue(std::int32_t index) const;
    void SetGlobalValue(std::int32_t index, const platform::Variant& value);
    // The cell a cell code of a global names, null for other codes.
    Cell* GlobalCell(std::int32_t cellCode);

    const std::vector<Instruction>& Code() const { return code_; }
    const std::vector<std::string>& Names() const { return names_; }
    const std::vector<Cell>& Constants() const { return constants_; }
    std::int32_t InitEntry() const { return initEntry_; }
    const std::string& ImageBytes() const { return imageBytes_; }

    // The calling thread's state (the main one for the thread that created the program).
    ThreadState& CurrentState();
    // Line and column (from 0) of the instruction at the calling thread's ErrorIP, for the
    // runner's report of an exception that left Execute.
    std::pair<std::int32_t, std::int32_t> ErrorPosition();

    DelphiHost* Host() const { return host_; }

private:
    friend class Machine;

    ThreadState& Attach();
    void Detach(ThreadState& state);
    void Run(ThreadState& state);
    void RaiseIfStoppedFromOutside(ThreadState& state);
    [[noreturn]] void ErrorWithPosition(const std::string& message, std::int32_t ip);
    void PushArguments(ThreadState& state, std::span<platform::Variant> args,
                       const TIdentListItem& routine, std::vector<Cell>& shadows);
    void DecodeCode();

    DelphiHost* host_;
    const TIdentList* symbols_;
    ProgramOptions options_;

    std::vector<Cell> constants_;
    std::vector<std::string> names_;
    std::vector<Instruction> code_;
    // code_ prepared for dispatch: see Machine.
    // A fused form (see DenseOp) keeps the a and b of the first instruction it stands for, so
    // that the run loop can always fall back to running that instruction alone.
    struct Decoded {
        std::int32_t a;
        std::int32_t b;
        std::int32_t target;  // the destination of the fused form's jump
        // the fused form's last operand (a cell code, or a constant number); opEnter: the
        // routine's parameter count
        std::int32_t c;
        std::uint8_t op;
        std::uint8_t skip;  // the dense opcode of the fused form's skip, comparison or operator
        // The outcomes of an integer comparison (kOutcomeBelow ...) for which the comparison,
        // the skip or the fused form's relation holds.
        std::uint8_t outcomes;
    };
    std::vector<Decoded> decoded_;
    std::vector<Cell> globals_;
    std::int32_t initEntry_ = 0;
    std::string imageBytes_;

    std::thread::id mainThread_;
    std::unique_ptr<ThreadState> mainState_;
    std::mutex threadLock_;  // guards otherThreads_
    std::map<std::thread::id, std::unique_ptr<ThreadState>> otherThreads_;

    std::atomic<bool> stopped_ = false;
    StopRequest outsideStop_;
    bool loaded_ = false;
    bool destroying_ = false;
    bool initialised_ = false;
    bool debugging_ = false;
    ProgramDebugger* debugger_ = nullptr;
};

// The message of a late-binding status, as reports show it.
const char* DispatchStatusMessage(HRESULT status);

}  // namespace koralind::script::delphi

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
#include "script/delphi/loaded_program.h"
#include "script/delphi/opcodes.h"
#include "script/delphi/thread_state.h"
#include "script/script_stop.h"

namespace koralind::script::delphi {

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
    void Stop() { program_.Stop(); }
    bool Stopped() const { return program_.stopped; }
    // A stop asked for from outside the run (any thread): the host's interrupt or the call's
    // time limit. The outermost Execute then raises the error that says why.
    void StopFromOutside(StopCause cause) {
        outsideStop_.Set(cause);
        program_.Stop();
    }

    void SetDebugger(ProgramDebugger* debugger) {
        program_.debugger = debugger;
        program_.debugging = debugger != nullptr;
    }

    std::int32_t GlobalCount() const { return static_cast<std::int32_t>(program_.globals.size()); }
    platform::Variant GlobalValue(std::int32_t index) const;
    void SetGlobalValue(std::int32_t index, const platform::Variant& value);
    // The cell a cell code of a global names, null for other codes.
    Cell* GlobalCell(std::int32_t cellCode);

    const std::vector<Instruction>& Code() const { return program_.code; }
    const std::vector<std::string>& Names() const { return program_.names; }
    const std::vector<Cell>& Constants() const { return program_.constants; }
    std::int32_t InitEntry() const { return initEntry_; }
    const std::string& ImageBytes() const { return imageBytes_; }

    // The calling thread's state (the main one for the thread that created the program).
    ThreadState& CurrentState();
    // Line and column (from 0) of the instruction at the calling thread's ErrorIP, for the
    // runner's report of an exception that left Execute.
    std::pair<std::int32_t, std::int32_t> ErrorPosition();

    DelphiHost* Host() const { return program_.host; }

private:
    ThreadState& Attach();
    void Detach(ThreadState& state);
    void Run(ThreadState& state);
    void RaiseIfStoppedFromOutside(ThreadState& state);
    void PushArguments(ThreadState& state, std::span<platform::Variant> args,
                       const TIdentListItem& routine, std::vector<Cell>& shadows);

    LoadedProgram program_;
    const TIdentList* symbols_;
    std::int32_t initEntry_ = 0;
    std::string imageBytes_;

    std::thread::id mainThread_;
    std::unique_ptr<ThreadState> mainState_;
    std::mutex threadLock_;  // guards otherThreads_
    std::map<std::thread::id, std::unique_ptr<ThreadState>> otherThreads_;

    StopRequest outsideStop_;
    bool initialised_ = false;
};

}  // namespace koralind::script::delphi

#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/variant.h"
#include "script/delphi/cell.h"
#include "script/delphi/delphi_host.h"
#include "script/delphi/instruction_decoder.h"
#include "script/delphi/opcodes.h"
#include "script/external_libraries.h"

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

// A program as the machine runs it: the image's code and its decoded form, the constants, names
// and global cells, and the switches every run reads. The program object (TBinProg) owns one and
// hands it to each run.
struct LoadedProgram {
    // Receives error reports and serves named items and runner services; may be null.
    DelphiHost* host = nullptr;
    ProgramOptions options;
    std::vector<Cell> constants;
    std::vector<std::string> names;
    std::vector<Instruction> code;
    std::vector<DecodedInstruction> decoded;  // DecodeCode(code): one more entry than code
    std::vector<Cell> globals;
    std::atomic<bool> stopped = false;
    bool loaded = false;      // the image is read whole: positions of code can be reported
    bool destroying = false;  // the program is being destroyed: no run touches it any more
    bool debugging = false;
    ProgramDebugger* debugger = nullptr;

    void Stop() { stopped = true; }
    // Reports message at the line and column of the instruction at ip (0, 0 when there is none)
    // through the host's error road.
    [[noreturn]] void ErrorWithPosition(const std::string& message, std::int32_t ip) const;
};

}  // namespace koralind::script::delphi

// libFuzzer harness of the VBScript parser and interpreter: random text goes through the lexer
// and the parser, as a script and as an Eval expression, and what parses as a script is compiled
// and run under a short time limit. A compilation error (VbsError) is the expected answer to bad
// text, and any run-time error, reported through the error callback, to a bad script; anything
// else (a crash, a sanitizer report, another exception, a stack overflow on deep nesting, a run
// that does not stop at its time limit) is a fault.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "script/script_stop.h"
#include "script/vbscript/vbs_engine.h"
#include "script/vbscript/vbs_error.h"
#include "script/vbscript/vbs_parser.h"

namespace {

using koralind::script::vbscript::VbsError;

void Run(std::string_view text) {
    koralind::script::vbscript::VbsEngine engine;
    engine.SetErrorCallback([](const VbsError& error) {
        if (error.Description().empty()) std::abort();
        return false;
    });
    engine.Run(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    koralind::script::SetScriptCallTimeLimit(std::chrono::milliseconds(50));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    bool parsed = true;
    try {
        koralind::script::vbscript::ParseScript(text);
    } catch (const VbsError& error) {
        if (error.Line() < 0 || error.Number() <= 0) std::abort();
        parsed = false;
    }
    try {
        koralind::script::vbscript::ParseExpression(text);
    } catch (const VbsError&) {
    }
    if (parsed) Run(text);
    return 0;
}

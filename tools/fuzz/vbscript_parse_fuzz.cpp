// libFuzzer harness of the VBScript parser: random text goes through the lexer and the parser,
// as a script and as an Eval expression. A compilation error (VbsError) is the expected answer to
// bad text; anything else (a crash, a sanitizer report, another exception, a stack overflow on
// deep nesting) is a fault.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "script/vbscript/vbs_error.h"
#include "script/vbscript/vbs_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using koralind::script::vbscript::VbsError;
    try {
        koralind::script::vbscript::ParseScript(text);
    } catch (const VbsError& error) {
        if (error.Line() < 0 || error.Number() <= 0) std::abort();
    }
    try {
        koralind::script::vbscript::ParseExpression(text);
    } catch (const VbsError&) {
    }
    return 0;
}

/*
 * Looks up the source line and column of an instruction index and raises the error there.
 */
#include "script/delphi/loaded_program.h"

#include "script/delphi/errors.h"

namespace koralind::script::delphi {

void LoadedProgram::ErrorWithPosition(const std::string& message, std::int32_t ip) const {
    std::int32_t line = 0;
    std::int32_t column = 0;
    // An ip equal to code.size() keeps 0, 0, and so does any ip while loaded is false.
    if (loaded && ip >= 0 && static_cast<std::size_t>(ip) < code.size()) {
        line = code[static_cast<std::size_t>(ip)].line;
        column = code[static_cast<std::size_t>(ip)].column;
    }
    RaiseErrorWithPosition(host, message, line, column);
}

}  // namespace koralind::script::delphi

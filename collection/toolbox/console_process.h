#pragma once

#include <cstdint>
#include <string>

namespace koralind::collection::toolbox {

// Runs a console program and waits for it without a time limit. The command line is split into
// the program and its arguments as a shell would split words (blanks separate, double quotes
// group), but no shell runs it: no variables, redirections or further commands. The output file
// is created or truncated first and receives what the program writes to its standard output and
// standard error. Answers the program's exit code; 0 when it could not be started or the output
// file could not be made; 0xFFFFFFFF (-1 to scripts) when a signal killed it.
std::uint32_t ExecConsoleApp(const std::string& commandLine, const std::string& outputFile);

}  // namespace koralind::collection::toolbox

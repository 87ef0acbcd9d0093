#pragma once

#include <string>
#include <vector>

namespace koralind::app {

// The program's switches. Each is a whole argument: "/noload" or "--noload" (start without
// reopening the last collection), "/nopreview" or "--nopreview" (render no record preview),
// "--help", "-h" or "/?" (print the usage and start nothing). A path that merely contains the
// word, such as /tmp/noload-x, is no switch; any other argument is kept as unknown, to be named
// on the terminal rather than ignored without a word.
struct TCommandLine {
    bool NoLoad = false;
    bool NoPreview = false;
    bool Help = false;
    std::vector<std::string> Unknown;
};
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// What --help prints.
std::string CommandLineUsage();
// The terminal's line about an argument the program does not know.
std::string UnknownArgumentMessage(const std::string& argument);

}  // namespace koralind::app

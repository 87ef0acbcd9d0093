#pragma once

#include <string>
#include <vector>

namespace koralind::app {

// The program's switches. Each is a whole argument: "/noload" or "--noload" (start without
// reopening the last collection), "/nopreview" or "--nopreview" (render no record preview). A path
// that merely contains the word, such as /tmp/noload-x, is no switch.
struct TCommandLine {
    bool NoLoad = false;
    bool NoPreview = false;
};
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace koralind::app

#include "app/common/command_line.h"

namespace koralind::app {

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    TCommandLine line;
    for (const std::string& argument : arguments) {
        if (argument == "/noload" || argument == "--noload") line.NoLoad = true;
        if (argument == "/nopreview" || argument == "--nopreview") line.NoPreview = true;
    }
    return line;
}

}  // namespace koralind::app

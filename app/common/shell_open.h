#pragma once

#include <functional>
#include <string>

namespace koralind::app {

// Opens a file or an address with the desktop's program for it (a help page, a web site), or says
// that nothing opened it. Tests install a handler that records what would have been opened.
using TShellOpenHandler = std::function<void(const std::string& target)>;
TShellOpenHandler SetShellOpenHandler(TShellOpenHandler handler);
void ShellOpen(const std::string& target);

}  // namespace koralind::app

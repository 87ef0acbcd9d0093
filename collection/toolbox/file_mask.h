#pragma once

#include <string_view>

namespace koralind::collection::toolbox {

// Whether a file name matches a mask as the file dialogs and folder searches of the program's
// original platform match it: "*" any run of characters, "?" any one character, letters without
// regard to case; a mask ending in ".*" also matches the name without an extension ("*.*" matches
// every name), and a mask ending in "." matches only names without one.
bool MatchesFileMask(std::string_view name, std::string_view mask);

}  // namespace koralind::collection::toolbox

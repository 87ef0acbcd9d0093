#pragma once

#include <string>

namespace koralind::app {

// The clean-up of a proper shutdown: the regular files of temp/ (downloads, backup copies), then
// the table files ("*.dat", "*.blb", "*.idx", in any case) lying directly in the program folder,
// never those of data/. A link is removed, never followed; folders stay; a file that cannot be
// deleted is left in place.
void DeleteLeftoverFiles(const std::string& appPath);

}  // namespace koralind::app

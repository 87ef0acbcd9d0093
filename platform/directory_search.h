#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace koralind::platform {

// Table files are looked up without regard to case, as they are on the file system the tables
// came from: SQL texts and templates spell one table "collections" and "Collections".

// Whether two file names are equal after Unicode case folding (ill-formed bytes compare as
// themselves).
bool SameFileName(std::string_view a, std::string_view b);

// The names of the regular files (symbolic links to regular files included) directly in folder,
// sorted byte-wise; empty when the folder cannot be read. An empty folder means the current one.
std::vector<std::string> ListRegularFiles(const std::string& folder);

// The path of the existing file that path names without regard to the case of its last
// component: path itself when it exists as spelled, else the first directory entry (in sorted
// order) whose name folds to the same; path unchanged when there is none.
std::string FindExistingFileName(const std::string& path);

}  // namespace koralind::platform

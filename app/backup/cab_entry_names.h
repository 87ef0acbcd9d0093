#pragma once

#include <string>
#include <string_view>

namespace koralind::app::backup {

// Names of files inside a cabinet archive. The format separates folders with "\"; archives
// written elsewhere may use "/" as well, and both count as separators here.

// The name a file is stored under: relPath + "\" (unless relPath ends in one) + fileName, or
// fileName alone when relPath is empty.
std::string StoredName(const std::string& relPath, const std::string& fileName);

// Whether the stored name stays inside the folder it is extracted to: it is not empty, does not
// begin with a separator or a drive letter ("C:"), and has no ".." part.
bool IsSafeEntryName(std::string_view name);

// The stored name as a relative path of this system ("sub\a.dat" is "sub/a.dat").
std::string EntryRelativePath(std::string_view name);

}  // namespace koralind::app::backup

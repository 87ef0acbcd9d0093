#pragma once

#include <string>
#include <string_view>

namespace koralind::engine {

// Path routines. "/" separates folders; a "\" still counts as a separator where a name given in
// the Windows form has to be taken apart, and a ":" still marks a name as a path.

// name without its extension: cut at the last "." when that "." follows the last separator.
std::string RemoveFileExt(std::string_view name);
// The trimmed name carrying extension (given with its "."): an extension that differs from it
// without regard to case is replaced, a missing one added.
std::string ForceFileExt(std::string_view name, std::string_view extension);
// The trimmed folder, ending with "/" unless it is empty.
std::string AddDirSeparator(std::string_view folder);
// True when name is empty or holds ":", "\" or "/": a table name given with its folder.
bool IsPathName(std::string_view name);
// The file name without folder and extension.
std::string TableNameFromPath(std::string_view path);

// "*" matches any run of characters, none included; every other pattern character matches one
// name character equal to it without regard to case. A pattern that is exactly "*" matches
// anything; an empty name matches only an empty pattern otherwise (so "**" refuses an empty name).
bool WildcardMatch(std::string_view name, std::string_view pattern);

// The universal name of a path. Linux has no network redirector whose names differ from the
// paths it mounts, so this is the path's canonical absolute form (symbolic links resolved);
// empty when the path does not exist or cannot be resolved.
std::string GetUNCName(std::string_view path);

// The table-format version a version byte stands for: "1.00", "1.02", "1.04", "1.08", "2.00" for
// 0 to 4, an empty text for any other byte.
std::string VersionName(int version);

}  // namespace koralind::engine

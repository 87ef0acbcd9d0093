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

// Whether name, trimmed, names one file in its database's folder and nothing else: no folder
// part (no separator, no ":"), no zero byte (the system would end the file's name there), and
// without its extension neither empty nor "." or "..".
bool IsTableFileName(std::string_view name);
// Whether name is a table's file name or, where a folder may be given with it (a table
// component's name, a table named in SQL, the target of a copy or a rename), a folder and a file
// name whose folder has no part "." or "..": such a folder would step out of the one it names.
bool IsTableNameOrPath(std::string_view name);
// The new name a rename or a copy may give a table: in memory a table's file name, on disk a
// file name or a folder and a file name.
bool IsTableTargetName(std::string_view name, bool inMemory);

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

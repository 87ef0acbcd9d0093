#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace koralind::engine {

// The names of the table files the pattern matches: the in-memory files of the process, or the
// disk files of the pattern's folder (names without folder). names is cleared first.
void ListTableFiles(std::vector<std::string>& names, std::string_view pattern, bool inMemory);

// Whether the file is in the process's file list or, for a disk name, on disk (its name
// compared without regard to case).
bool FileExistsInList(std::string_view name, bool inMemory);

// A free name for a temporary file in folder: the first five digits of the calling thread's id,
// then the first counter value from 0 whose name FileExistsInList does not know, then extension.
// Nothing is created, so a creator must still refuse a name taken in the meantime.
std::string MakeTempFileName(std::string_view folder, std::string_view extension, bool inMemory);

}  // namespace koralind::engine

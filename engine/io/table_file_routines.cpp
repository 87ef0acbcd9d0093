/*
 * Lists table files and finds unused temporary names; every lookup goes through a ProcessFileList
 * made for that one call, so no state is kept here between calls.
 */
#include "engine/io/table_file_routines.h"

#include <unistd.h>

#include <cstdlib>

#include "engine/base/path_helpers.h"
#include "engine/io/file_list.h"

namespace koralind::engine {

namespace {

std::string ThreadPrefix() {
    const long threadId = std::labs(static_cast<long>(::gettid()));
    // Thread id 1234567 gives 12345, so different threads can share a prefix; the existence test
    // in MakeTempFileName is what keeps names apart.
    return std::to_string(threadId).substr(0, 5);
}

}  // namespace

void ListTableFiles(std::vector<std::string>& names, std::string_view pattern, bool inMemory) {
    ProcessFileList().ListFiles(inMemory, pattern, names);
}

bool FileExistsInList(std::string_view name, bool inMemory) {
    return ProcessFileList().FileExists(std::string(name), inMemory);
}

std::string MakeTempFileName(std::string_view folder, std::string_view extension, bool inMemory) {
    const std::string stem = AddDirSeparator(folder) + ThreadPrefix();
    for (unsigned long n = 0;; ++n) {
        std::string name = stem + std::to_string(n);
        name.append(extension);
        if (!FileExistsInList(name, inMemory)) return name;
    }
}

}  // namespace koralind::engine

/*
 * Joins, checks and converts the names that files carry inside a cabinet. StoredName serves the
 * way in; on the way out a name has to pass IsSafeEntryName before EntryRelativePath, which swaps
 * separators and checks nothing.
 */
#include "app/backup/cab_entry_names.h"

#include <algorithm>

namespace koralind::app::backup {

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string StoredName(const std::string& relPath, const std::string& fileName) {
    if (relPath.empty()) return fileName;
    if (relPath.back() == '\\') return relPath + fileName;
    return relPath + "\\" + fileName;
}

bool IsSafeEntryName(std::string_view name) {
    if (name.empty() || IsSeparator(name.front())) return false;
    if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') return false;
    std::size_t start = 0;
    // Whole parts are compared, so "a\.." fails on its second part while "a..b" is a single part
    // and passes.
    while (start <= name.size()) {
        auto end = std::find_if(name.begin() + static_cast<std::ptrdiff_t>(start), name.end(),
                                IsSeparator);
        const auto stop = static_cast<std::size_t>(end - name.begin());
        if (name.substr(start, stop - start) == "..") return false;
        start = stop + 1;
    }
    return true;
}

std::string EntryRelativePath(std::string_view name) {
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace koralind::app::backup

#include "platform/directory_search.h"

#include "platform/utf8.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace koralind::platform {

namespace {


struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

bool IsRegularFile(const std::string& folder, const char* name) {
    struct stat status {};
    const std::string path = folder.empty() ? std::string(name) : folder + "/" + name;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

bool SameFileName(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (NextCaseFoldedChar(a, i) != NextCaseFoldedChar(b, j)) return false;
    }
    return i == a.size() && j == b.size();
}

std::vector<std::string> ListRegularFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, DirectoryCloser> directory(
        ::opendir(folder.empty() ? "." : folder.c_str()));
    if (!directory) return names;
    while (const dirent* entry = ::readdir(directory.get())) {
        if (IsRegularFile(folder, entry->d_name)) names.emplace_back(entry->d_name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string FindExistingFileName(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) return path;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folderForList = slash == 0 ? std::string("/") : folder;
    // Names are compared first and only those that match are looked up on disk: a look-up of
    // every file cost a search in a folder of many tables (each new temporary table's name is
    // searched for) more than all the rest of a small query.
    std::vector<std::string> matches;
    std::unique_ptr<DIR, DirectoryCloser> directory(
        ::opendir(folderForList.empty() ? "." : folderForList.c_str()));
    if (!directory) return path;
    while (const dirent* entry = ::readdir(directory.get())) {
        if (SameFileName(entry->d_name, name)) matches.emplace_back(entry->d_name);
    }
    std::sort(matches.begin(), matches.end());
    for (const std::string& candidate : matches) {
        if (IsRegularFile(folderForList, candidate.c_str())) {
            return slash == std::string::npos ? candidate : path.substr(0, slash + 1) + candidate;
        }
    }
    return path;
}

}  // namespace koralind::platform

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
    for (const std::string& candidate : ListRegularFiles(folderForList)) {
        if (SameFileName(candidate, name)) {
            return slash == std::string::npos ? candidate : path.substr(0, slash + 1) + candidate;
        }
    }
    return path;
}

}  // namespace koralind::platform

/*
 * Finds the program folder, decides whether it may be used, and keeps the marker file in it. Paths
 * are built by plain appending, so each appPath must end in "/", as ProgramFolderFromEnvironment
 * delivers it.
 */
#include "app/program/program_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/stream.h"
#include "platform/text_compare.h"

namespace koralind::app {
namespace fs = std::filesystem;
namespace {

constexpr const char kMarkerName[] = "nclose.$$$";
constexpr const char kMarkerText[] = "This file is deleted when Koralind is properly closed.\r\n";

std::string WithTrailingSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// An unset variable and an empty one both come back as an empty string, so callers test for empty
// only.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

// With KORALIND_HOME set to "/srv/k" the result is "/srv/k/", with no "koralind/" added. If only
// HOME is set, to "/home/u", it is "/home/u/.local/share/koralind/".
std::string ProgramFolderFromEnvironment() {
    if (std::string home = Environment("KORALIND_HOME"); !home.empty()) {
        return WithTrailingSlash(home);
    }
    std::string dataHome = Environment("XDG_DATA_HOME");
    if (dataHome.empty()) dataHome = Environment("HOME") + "/.local/share";
    return WithTrailingSlash(dataHome) + "koralind/";
}

std::string DataFolder(const std::string& appPath) { return appPath + "data/"; }
std::string SeedingFolder(const std::string& appPath) { return appPath + "data.seeding/"; }

// If data/ is missing or cannot be opened, the iterator starts at its end and the answer is false.
bool HasSystemTables(const std::string& appPath) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(DataFolder(appPath), error)) {
        if (platform::SameText(entry.path().filename().string(), "collections.dat")) {
            return true;
        }
    }
    return false;
}

TProgramFolderKind ClassifyProgramFolder(const std::string& appPath) {
    std::error_code error;
    // Without its trailing slash a path that is a link is examined as the link itself. A dangling
    // link thus counts as Foreign, not as Missing. The root "/" keeps its slash.
    std::string folder = appPath;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!fs::exists(fs::symlink_status(folder, error))) return TProgramFolderKind::Missing;
    if (!fs::is_directory(fs::status(folder, error))) return TProgramFolderKind::Foreign;
    if (HasSystemTables(appPath) || fs::is_directory(SeedingFolder(appPath), error) ||
        fs::exists(MarkerFileName(appPath), error)) {
        return TProgramFolderKind::ProgramFolder;
    }
    // A folder whose contents cannot be read sets the error and counts as Foreign, not as Empty.
    return fs::is_empty(appPath, error) && !error ? TProgramFolderKind::Empty
                                                  : TProgramFolderKind::Foreign;
}

std::string ForeignFolderMessage(const std::string& appPath) {
    return "The folder " + appPath +
           " is neither empty nor a Koralind program folder. Koralind keeps its database there "
           "and deletes table files from it when it closes, so it will not use this folder. "
           "Set KORALIND_HOME to an empty or new folder.";
}

void MakeProgramFolders(const std::string& appPath) {
    for (const char* folder : {"addins", "icons", "images", "sam", "temp"}) {
        fs::create_directories(appPath + folder);
    }
}

std::string MarkerFileName(const std::string& appPath) { return appPath + kMarkerName; }

void WriteMarkerFile(const std::string& appPath) {
    const std::string name = MarkerFileName(appPath);
    ::unlink(name.c_str());
    // O_EXCL makes the call fail if the name exists again after the unlink, even as a link.
    const int file = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0) throw std::system_error(errno, std::generic_category(), "Cannot write " + name);
    const std::string_view text = kMarkerText;
    // A short write counts as a failure too; the file is closed before the exception is thrown.
    const bool written = ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(file);
    if (!written) throw platform::EFCreateError("Cannot write " + name);
}

void DeleteMarkerFile(const std::string& appPath) { ::unlink(MarkerFileName(appPath).c_str()); }

}  // namespace koralind::app

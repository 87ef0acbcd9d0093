/*
 * Deletes files directly inside the temp folder, whatever their names, and those in the program
 * folder that end in one of three extensions; subfolders are not entered.
 */
#include "app/program/leftover_files.h"

#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/text_compare.h"

namespace koralind::app {
namespace fs = std::filesystem;
namespace {

bool EndsWithText(std::string_view name, std::string_view suffix) {
    // The name must be longer than the suffix, so a file called just ".dat" does not match.
    return name.size() > suffix.size() &&
           platform::SameText(name.substr(name.size() - suffix.size()), suffix);
}

// Unlinks the files (regular or links) of folder whose name passes.
template <class Pass>
void DeleteFiles(const std::string& folder, Pass pass) {
    std::error_code error;
    // With the error code, a folder that cannot be opened yields an empty range instead of an
    // exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        std::error_code statusError;
        // Does not follow links, so a link is removed itself and its target stays.
        const fs::file_status status = entry.symlink_status(statusError);
        if (statusError) continue;
        if (!fs::is_regular_file(status) && !fs::is_symlink(status)) continue;
        if (pass(entry.path().filename().string())) ::unlink(entry.path().c_str());
    }
}

}  // namespace

void DeleteLeftoverFiles(const std::string& appPath) {
    DeleteFiles(appPath + "temp", [](const std::string&) { return true; });
    for (std::string_view extension : {".dat", ".blb", ".idx"}) {
        DeleteFiles(appPath, [extension](const std::string& name) {
            return EndsWithText(name, extension);
        });
    }
}

}  // namespace koralind::app

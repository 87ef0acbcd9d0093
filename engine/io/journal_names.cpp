/*
 * Turns paths into the plain names a journal keeps and back again, comparing folders by their text
 * alone: a/./b/t and a/b/t share a folder, a relative and an absolute spelling of one folder do
 * not.
 */
#include "engine/io/journal_names.h"

#include <filesystem>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"

namespace koralind::engine {

namespace {

std::filesystem::path FolderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().lexically_normal();
}

bool IsPlainName(std::string_view name) {
    // The explicit length of 2 keeps the zero byte in the set; read as a C string, the literal
    // would end after the slash.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace

bool InOneFolder(const std::string& path, const std::string& otherPath) {
    return FolderOf(path) == FolderOf(otherPath);
}

std::string JournalEntryFor(const std::string& journalPath, const std::string& path) {
    if (!InOneFolder(journalPath, path)) RaiseEngineError(errInvalidPath, path);
    return std::filesystem::path(path).filename().string();
}

std::string PathOfJournalEntry(const std::string& journalPath, std::string_view entry,
                               bool legacy) {
    // A legacy path /old/t becomes t before the check; a current entry is checked as it stands.
    const std::string name =
        legacy ? std::filesystem::path(entry).filename().string() : std::string(entry);
    if (!IsPlainName(name)) RaiseEngineError(errHeaderCorrupt, journalPath);
    return (std::filesystem::path(journalPath).parent_path() / name).string();
}

}  // namespace koralind::engine

/*
 * Holds one session's settings, passwords and open databases, and picks its starting folder and
 * language from the process environment. Opening reduces a folder to its canonical path and looks
 * that up among the open directories: a match gains a reference, otherwise a new directory joins
 * the list with one. Closing takes a reference back and destroys the directory at zero, so opens
 * and closes must pair up. Callers get raw pointers, while the session's list owns the objects.
 */
#include "engine/table/data_session.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/base/engine_error_codes.h"
#include "engine/base/path_helpers.h"
#include "engine/base/string_helpers.h"
#include "engine/lang/language_table.h"
#include "engine/table/data_directory.h"
#include "platform/text_compare.h"

namespace koralind::engine {
namespace {

constexpr std::string_view kMemorySessionDatabase = "MEMORY";

std::string CurrentFolder() {
    // The error_code overload reports a missing or unreadable current folder through the variable
    // instead of throwing, so building a session goes on with an empty start-up folder.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string() : AddDirSeparator(folder.string());
}

// The locale name the user's environment gives collation ("de_DE.UTF-8" -> "de_DE").
std::string UserLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first variable that is not empty decides, even when it is "C": LC_ALL=C with
        // LANG=de_DE yields "C" and so language id 0.
        if (value == nullptr || *value == '\0') continue;
        std::string name(value);
        return name.substr(0, name.find_first_of(".@"));
    }
    return {};
}

// The language id of the user's locale: the entry with that exact locale, else the first
// entry of its language; 0 ("ANSI Standard", plain byte order) for "C", "POSIX" or unknown.
std::uint16_t UserDefaultLanguageID() {
    const std::string locale = UserLocaleName();
    if (locale.empty() || locale == "C" || locale == "POSIX") return 0;
    const std::string language = locale.substr(0, locale.find('_'));
    std::uint16_t sameLanguage = 0;
    for (const TLanguageEntry& entry : LanguageList()) {
        if (entry.IcuLocale == locale) return entry.Id;
        const std::string_view entryLanguage = entry.IcuLocale.substr(0, entry.IcuLocale.find('_'));
        // Only the first entry of the language is kept, and the loop runs on because an exact
        // match may still follow. For "de_AT" an entry "de_DE" matches on "de", but a later
        // "de_AT" entry wins.
        if (sameLanguage == 0 && !entry.IcuLocale.empty() && entryLanguage == language)
            sameLanguage = entry.Id;
    }
    return sameLanguage;
}


// Two spellings of one folder (a symbolic link, "a/../a") share a canonical path. Linux folders
// differ by case, so the comparison keeps it.
std::string CanonicalFolder(const std::string& path) {
    const std::string resolved = GetUNCName(path);
    return resolved.empty() ? path : AddDirSeparator(resolved);
}

}  // namespace

TDataSession::TDataSession() : startupDir_(CurrentFolder()) {
    LanguageID = UserDefaultLanguageID();
}

// Directories go whatever their reference counts, last opened first, while the session's settings
// still exist for the tables that read them as they close.
TDataSession::~TDataSession() {
    while (!directories_.empty()) directories_.pop_back();
    RemoveAllPasswords();
}

std::string TDataSession::GetPrivateDir() const {
    return privateDir_.empty() ? startupDir_ : privateDir_;
}

void TDataSession::SetPrivateDir(std::string_view folder) {
    // A blank folder leaves the earlier choice in place, so a private directory once set cannot be
    // cleared this way.
    if (TrimBlanks(folder).empty()) return;
    std::string directory = AddDirSeparator(folder);
    if (directory != privateDir_) privateDir_ = std::move(directory);
}

void TDataSession::AddPassword(std::string_view password) {
    if (password.empty() || HasPassword(password)) return;
    passwords_.emplace_back(password);
}

void TDataSession::RemovePassword(std::string_view password) {
    // One erase is enough, since AddPassword never stores a duplicate.
    const auto found = std::find(passwords_.begin(), passwords_.end(), password);
    if (found != passwords_.end()) passwords_.erase(found);
}

void TDataSession::RemoveAllPasswords() {
    while (!passwords_.empty()) passwords_.pop_back();
}

bool TDataSession::HasPassword(std::string_view password) const {
    return std::find(passwords_.begin(), passwords_.end(), password) != passwords_.end();
}

TDataDirectory* TDataSession::OpenDirectory(std::string_view databaseName, std::string_view path) {
    std::string folder;
    std::string canonical;
    // For the in-memory database the path argument is ignored and both strings stay empty; the
    // empty canonical path is what later opens match on.
    if (!platform::SameText(TrimBlanks(databaseName), kMemorySessionDatabase)) {
        folder = TrimBlanks(path).empty() ? startupDir_ : AddDirSeparator(path);
        canonical = CanonicalFolder(folder);
    }
    for (const auto& directory : directories_) {
        // The database name plays no part in the match: a second name for the same folder gets the
        // existing object, which keeps the name it was first opened with.
        if (directory->CanonicalPath() == canonical) {
            directory->AddReference();
            return directory.get();
        }
    }
    directories_.push_back(
        std::make_unique<TDataDirectory>(*this, std::string(databaseName), folder, canonical));
    // A new directory starts at count 0, so the first open has to add its own reference too.
    directories_.back()->AddReference();
    return directories_.back().get();
}

int TDataSession::CloseDirectory(TDataDirectory* directory) {
    const auto found =
        std::find_if(directories_.begin(), directories_.end(),
                     [directory](const auto& open) { return open.get() == directory; });
    // The search compares addresses only, so a pointer that is not in the list gives the error
    // without being dereferenced.
    if (found == directories_.end() || directory->ReferenceCount() <= 0) return -errAccessDenied;
    // After two opens the first close leaves the count at 1 and the directory open; the second
    // reaches 0, and the erase destroys it, leaving the caller's pointer invalid.
    if (directory->ReleaseReference() == 0) directories_.erase(found);
    return 0;
}

}  // namespace koralind::engine

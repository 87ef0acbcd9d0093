#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace koralind::engine {

class TDataDirectory;

// The engine side of one session component: the settings every lock, file and language decision
// of the engine reads, the table passwords the user has given, and the database directories
// opened in it. Not locked: the session component serialises every engine call of the process
// and makes the right session current before each one.
//
// Passwords are secrets: they are compared here and handed to the table that asks, never
// logged, shown or returned as a list.
class TDataSession {
public:
    static constexpr std::uint8_t kDefaultLockRetryCount = 15;
    static constexpr std::uint16_t kDefaultLockWaitTime = 100;

    TDataSession();
    // Destroys every directory (each rolled back, its tables freed).
    ~TDataSession();
    TDataSession(const TDataSession&) = delete;
    TDataSession& operator=(const TDataSession&) = delete;

    // The process's current folder when the session was made, ending in "/".
    const std::string& StartupDir() const { return startupDir_; }
    // The private directory, or the start-up directory when none was set.
    std::string GetPrivateDir() const;
    // An empty folder is ignored; otherwise trimmed and given a trailing "/".
    void SetPrivateDir(std::string_view folder);

    // Exact, case-sensitive comparisons; an empty password is never stored.
    void AddPassword(std::string_view password);
    void RemovePassword(std::string_view password);
    void RemoveAllPasswords();
    bool HasPassword(std::string_view password) const;
    std::size_t PasswordCount() const { return passwords_.size(); }

    // Opens the database: "MEMORY" (any case) is the in-memory database, shared by every open of
    // it in the session; an empty path is the start-up directory. Two spellings of one folder
    // (a symbolic link, "a/../a") meet in one directory object.
    TDataDirectory* OpenDirectory(std::string_view databaseName, std::string_view path);
    // 0, or -11013 when the directory is not open in this session.
    int CloseDirectory(TDataDirectory* directory);
    std::size_t DirectoryCount() const { return directories_.size(); }

    // Table files are opened write-through and never flushed explicitly.
    bool ForceBufferFlush = false;
    // Off: every record lock first looks for changes other processes made to the table.
    bool StrictChangeDetection = false;
    // User-level locks (record, table, semaphore) make 1 + LockRetryCount attempts,
    // LockWaitTime milliseconds apart.
    std::uint8_t LockRetryCount = kDefaultLockRetryCount;
    std::uint16_t LockWaitTime = kDefaultLockWaitTime;
    // What new tables get by default.
    std::uint16_t LanguageID = 0;
    std::uint16_t SortID = 0;

private:
    std::string startupDir_;
    std::string privateDir_;
    std::vector<std::string> passwords_;
    std::vector<std::unique_ptr<TDataDirectory>> directories_;
};

}  // namespace koralind::engine

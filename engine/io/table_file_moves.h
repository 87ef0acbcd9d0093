#pragma once

// Moving and deleting a table's files as a group, for the maintenance operations that put a new
// table in place of an old one. A table's files are named by a base (the folder path and table
// name, or only the name in memory) and one extension per file.

#include <array>
#include <string>
#include <string_view>

namespace koralind::engine {

using TTableExtensions = std::array<std::string_view, 3>;
inline constexpr TTableExtensions kTableFileExtensions = {".DAT", ".IDX", ".BLB"};
inline constexpr TTableExtensions kBackupFileExtensions = {".DBK", ".IBK", ".BBK"};

// Moves one file to a name that must be free. A rename that would cross file systems becomes a
// copy followed by the deletion of the original; a failed copy leaves no partial target.
// Raises with table as the table name.
void MoveTableFile(const std::string& from, const std::string& to, bool inMemory,
                   std::string_view table);

// Moves each existing file of the table at from (fromExtensions) to to (toExtensions). All or
// nothing: on a failure the files already moved are moved back before the failure is raised.
void MoveTableFiles(std::string_view from, const TTableExtensions& fromExtensions,
                    std::string_view to, const TTableExtensions& toExtensions, bool inMemory,
                    std::string_view table);

// What becomes of the journal a writer that died left beside a table whose files are about to be
// deleted, moved or replaced.
enum class TJournalSettling {
    RollBack,  // the files go on as they were before the interrupted write-back
    Drop,      // the files go: the journal is only removed
};

// Deals with the hot journal beside the table whose data file is dataFilePath, if there is one,
// while this process holds the data file alone (11013 when another process has it open: the
// journal may then be a live writer's). A journal that cannot be rolled back raises, unless it
// is to be dropped anyway. Afterwards no journal lies beside the table, so none outlives it or
// is later rolled back into a new table of that name.
void SettleTableJournal(const std::string& dataFilePath, TJournalSettling settling);

// Deletes each existing file; raises at the first refusal.
void DeleteTableFiles(std::string_view base, const TTableExtensions& extensions, bool inMemory,
                      std::string_view table);
// The same on a path that is failing already: whatever cannot be deleted stays.
void DeleteTableFilesQuietly(std::string_view base, const TTableExtensions& extensions,
                             bool inMemory) noexcept;

}  // namespace koralind::engine

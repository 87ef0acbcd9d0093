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

// Deletes each existing file; raises at the first refusal.
void DeleteTableFiles(std::string_view base, const TTableExtensions& extensions, bool inMemory,
                      std::string_view table);
// The same on a path that is failing already: whatever cannot be deleted stays.
void DeleteTableFilesQuietly(std::string_view base, const TTableExtensions& extensions,
                             bool inMemory) noexcept;

}  // namespace koralind::engine

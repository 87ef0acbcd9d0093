/*
 * Puts a newly written set of table files in the place of a closed cursor's table by moving whole
 * groups of files. SwapInNewTable brings the new files under a staging name and deletes them if
 * the exchange fails. PutNewFilesInPlace sets the old files aside, moves the staged ones in, and
 * undoes the first move when the second fails.
 */
#include "engine/maint/table_swap.h"

#include "engine/base/engine_error.h"

namespace koralind::engine {
namespace {

void PutNewFilesInPlace(TDataCursor& cursor, TDataDirectory& work, const std::string& staging,
                        const std::string& oldBase, bool keepBackup) {
    const bool inMemory = cursor.InMemory();
    TDataDirectory& directory = cursor.Directory();
    const std::string& table = cursor.TableName();
    std::string aside = oldBase;
    const TTableExtensions& asideExtensions =
        keepBackup ? kBackupFileExtensions : kTableFileExtensions;
    if (keepBackup) {
        // Earlier backups go first because the old files are about to take their names.
        DeleteTableFiles(oldBase, kBackupFileExtensions, inMemory, table);
    } else {
        TDataDirectory& names = inMemory ? work : directory;
        aside = names.Path() + names.GetTempTableName(inMemory);
    }
    MoveTableFiles(oldBase, kTableFileExtensions, aside, asideExtensions, inMemory, table);
    try {
        MoveTableFiles(staging, kTableFileExtensions, oldBase, kTableFileExtensions, inMemory,
                       table);
    } catch (...) {
        try {
            MoveTableFiles(aside, asideExtensions, oldBase, kTableFileExtensions, inMemory, table);
        } catch (const EOSTRELEngineError&) {
            // The old table stays whole under its backup or temporary name.
        }
        // Rethrows the failure of the forward move, even when the way back failed too.
        throw;
    }
    if (!keepBackup) DeleteTableFilesQuietly(aside, kTableFileExtensions, inMemory);
}

}  // namespace

void SwapInNewTable(TDataCursor& cursor, TDataDirectory& work, const std::string& newBase,
                    bool keepBackup) {
    const bool inMemory = cursor.InMemory();
    TDataDirectory& directory = cursor.Directory();
    const std::string& table = cursor.TableName();
    const std::string oldBase = inMemory ? table : directory.Path() + table;
    std::string staging = newBase;
    // When the work directory is the table's own, or the table is in memory, newBase serves as the
    // staging name. A failure of this first move leaves the old files untouched.
    if (!inMemory && &work != &directory) {
        staging = directory.Path() + directory.GetTempTableName(false);
        MoveTableFiles(newBase, kTableFileExtensions, staging, kTableFileExtensions, false, table);
    }
    try {
        PutNewFilesInPlace(cursor, work, staging, oldBase, keepBackup);
    } catch (...) {
        DeleteTableFilesQuietly(staging, kTableFileExtensions, inMemory);
        throw;
    }
}

}  // namespace koralind::engine

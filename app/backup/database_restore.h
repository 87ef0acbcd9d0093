#pragma once

#include <cstddef>
#include <string>

#include "app/backup/backup_host.h"

namespace koralind::app::backup {

inline constexpr char kRestoreQuestion[] =
    "ARE YOU SURE YOU WANT TO RESTORE FROM BACKUP? WARNING - THIS WILL DELETE ALL DATA ADDED "
    "SINCE THE BACKUP FOR ALL COLLECTIONS!!! (You cannot undo this action!)";

// File, Restore from Backup: closes the window's tables, asks, and on Yes restores the chosen
// archive into the data folder. Every entry is first extracted into a new staging folder under
// the temp folder; only when every entry came out whole (the archive's block checksums hold and
// each file has its stored size) do the files move into the data folder. The item table of the
// last collection and "collections.dat", "reports.dat" and "weblinks.dat", when the archive
// holds them, are deleted through the engine just before their files move in; files the archive
// lacks stay. A damaged archive, or one with an entry that leads outside the data folder, changes
// nothing and says so. In every case the tables reopen and the collections list is rebuilt; a
// finished restore then says what it restored (RestoreDoneMessage).
void RunRestore(const TBackupSetting& setting);

std::string RestoreDoneMessage(const std::string& archive, std::size_t files);

}  // namespace koralind::app::backup

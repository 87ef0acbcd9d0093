#pragma once

#include <cstddef>
#include <string>

#include "app/backup/backup_host.h"

namespace koralind::app::backup {

inline constexpr char kBackupQuestion[] =
    "This may take a while. Are you sure you want to backup now? ";
inline constexpr char kProposedBackupName[] = "DORezozu.DID";

// File, Backup Database: after the question and the file dialog, with the window's tables
// closed, copies every file of the data folder into the temp folder (the copies stay until
// shutdown) and packs the copies into the chosen archive, each under its bare name. The archive
// replaces a file of that name only once it is complete; a copy or compression that fails stops
// the backup with a message and leaves the old archive as it was. The tables are reopened
// whatever happens; a finished backup says where it went (BackupDoneMessage).
void RunBackup(const TBackupSetting& setting);

// What a finished backup says: the archive, its number of files, and that the collection that
// was open is closed.
std::string BackupDoneMessage(const std::string& archive, std::size_t files);

}  // namespace koralind::app::backup

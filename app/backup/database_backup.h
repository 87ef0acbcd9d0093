#pragma once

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
// whatever happens.
void RunBackup(const TBackupSetting& setting);

}  // namespace koralind::app::backup

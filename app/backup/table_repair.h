#pragma once

#include "app/backup/backup_host.h"

namespace koralind::app::backup {

// File, Optimize / Repair Tables: with the window's tables closed, repairs and then optimises
// every "*.dat" table of the data folder (matched without regard to case), each opened
// exclusively, in physical order and without keeping backup files. The gauge follows the
// engine's progress. An engine error stops the run with its message; the tables reopen
// whatever happens.
void RunRepairAndOptimise(const TBackupSetting& setting);

}  // namespace koralind::app::backup

#pragma once

#include <cstddef>
#include <string>

#include "app/backup/backup_host.h"

namespace koralind::app::backup {

// File, Optimize / Repair Tables: with the window's tables closed, repairs and then optimises
// every "*.dat" table of the data folder (matched without regard to case), each opened
// exclusively, in physical order and without keeping backup files. The gauge follows the
// engine's progress. An engine error stops the run with its message; the tables reopen
// whatever happens; a finished run says how many tables it went through (RepairDoneMessage).
void RunRepairAndOptimise(const TBackupSetting& setting);

std::string RepairDoneMessage(std::size_t tables);

}  // namespace koralind::app::backup

/*
 * Creates the three database maintenance actions and routes each one's trigger to its method.
 */
#include "app/shell/backup_commands.h"

#include "app/shell/main_window.h"

namespace koralind::app {

// The form becomes the QObject parent and deletes this object with itself, so the form_ reference
// stays valid. The form's ActionList1 must already exist when this runs.
TBackupCommands::TBackupCommands(TForm1& form) : QObject(&form), form_(form) {
    TActionList& actions = *form.ActionList1;
    actBackupDatabase = NewAction(*this, actions, "actBackupDatabase", "Backup Database");
    actRestoreBackup = NewAction(*this, actions, "actRestoreBackup", "Restore from Backup");
    actOptimizeRepair = NewAction(*this, actions, "actOptimizeRepair", "Optimize / Repair Tables");
    connect(actBackupDatabase, &QAction::triggered, this, [this] { BackupDatabase(); });
    connect(actRestoreBackup, &QAction::triggered, this, [this] { RestoreFromBackup(); });
    connect(actOptimizeRepair, &QAction::triggered, this, [this] { OptimizeRepairTables(); });
}

void TBackupCommands::BackupDatabase() {}        // the backup group fills this
void TBackupCommands::RestoreFromBackup() {}     // the backup group fills this
void TBackupCommands::OptimizeRepairTables() {}  // the backup group fills this

}  // namespace koralind::app

#pragma once

#include <QObject>

class QAction;

namespace koralind::app {

class TForm1;

// The File menu's backup, restore and table maintenance commands; the backup group (app/backup/)
// fills them.
class TBackupCommands : public QObject {
    Q_OBJECT
public:
    explicit TBackupCommands(TForm1& form);

    QAction* actBackupDatabase;
    QAction* actRestoreBackup;
    QAction* actOptimizeRepair;

    void BackupDatabase();
    void RestoreFromBackup();
    void OptimizeRepairTables();

private:
    TForm1& form_;
};

}  // namespace koralind::app

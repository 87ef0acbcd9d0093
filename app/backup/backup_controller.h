#pragma once

#include <QObject>

#include "app/backup/backup_host.h"

class QAction;
class QWidget;

namespace koralind::app::backup {

// The main window's backup group: File, Backup Database; File, Restore from Backup; File,
// Optimize / Repair Tables, as three actions for its menu and tool bar. The window hands in what
// the commands work with (TBackupSetting: program folder, database name, itself as IBackupHost,
// and file dialogs, Qt's own when left empty). While one command runs all three are disabled,
// since the status bar processes events and a second click would run another over it.
class TBackupController : public QObject {
    Q_OBJECT

public:
    TBackupController(TBackupSetting setting, QWidget* window);

    QAction* BackupAction() const { return backup_; }
    QAction* RestoreAction() const { return restore_; }
    QAction* RepairAction() const { return repair_; }

    // Replaces the file dialogs; tests answer them through it.
    void SetDialogs(TBackupDialogs dialogs) { setting_.Dialogs = std::move(dialogs); }

    void Backup();
    void Restore();
    void RepairAndOptimise();

private:
    template <class Command>
    void RunDisabled(Command command);

    TBackupSetting setting_;
    QAction* backup_;
    QAction* restore_;
    QAction* repair_;
};

// Qt's file dialogs for the archives, over the window: save proposes the name in the folder
// last used, open lists every file.
TBackupDialogs QtBackupDialogs(QWidget* window);

}  // namespace koralind::app::backup

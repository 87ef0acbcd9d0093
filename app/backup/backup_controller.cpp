/*
 * Offers backup, restore and repair as three actions and runs the matching command with the stored
 * setting. Each action calls its method, which hands a command function to RunDisabled; that
 * switches all three actions off, runs the command to its end and switches them on again. The file
 * dialogs are functions within the setting, and the constructor fills in Qt's for those the window
 * left empty.
 */
#include "app/backup/backup_controller.h"

#include <QAction>
#include <QFileDialog>
#include <QWidget>
#include <utility>

#include "app/backup/database_backup.h"
#include "app/backup/database_restore.h"
#include "app/backup/table_repair.h"

namespace koralind::app::backup {

namespace {

// A menu shows the action's text while a tool button takes its icon text, so one action carries
// both captions.
QAction* MakeAction(QObject* owner, const char* menuCaption, const char* buttonCaption) {
    auto* action = new QAction(QString::fromUtf8(menuCaption), owner);
    action->setToolTip(QString::fromUtf8(buttonCaption));
    action->setIconText(QString::fromUtf8(buttonCaption));
    return action;
}

// Qt's file dialogs return an empty path when cancelled, which becomes the nullopt that the
// commands take as cancelled.
std::optional<std::string> Chosen(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

}  // namespace

TBackupController::TBackupController(TBackupSetting setting, QWidget* window)
    : QObject(window),
      setting_(std::move(setting)),
      backup_(MakeAction(this, "Backup Database", "Backup Data")),
      restore_(MakeAction(this, "Restore from Backup", "Restore Data (from a previous backup)")),
      repair_(MakeAction(this, "Optimize / Repair Tables", "Optimize and Repair Tables")) {
    const TBackupDialogs qtDialogs = QtBackupDialogs(window);
    // Each dialog is filled in on its own, so a window may supply just one. SetDialogs does not
    // repeat this and replaces both.
    if (!setting_.Dialogs.SaveArchive) setting_.Dialogs.SaveArchive = qtDialogs.SaveArchive;
    if (!setting_.Dialogs.OpenArchive) setting_.Dialogs.OpenArchive = qtDialogs.OpenArchive;
    connect(backup_, &QAction::triggered, this, [this] { Backup(); });
    connect(restore_, &QAction::triggered, this, [this] { Restore(); });
    connect(repair_, &QAction::triggered, this, [this] { RepairAndOptimise(); });
}

template <class Command>
void TBackupController::RunDisabled(Command command) {
    for (QAction* action : {backup_, restore_, repair_}) action->setEnabled(false);
    // The destructor does the enabling, so the actions also come back when the command throws; the
    // exception itself goes on to the caller.
    struct TEnableAgain {
        TBackupController* Self;
        ~TEnableAgain() {
            for (QAction* action : {Self->backup_, Self->restore_, Self->repair_})
                action->setEnabled(true);
        }
    } enableAgain{this};
    command(setting_);
}

void TBackupController::Backup() {
    RunDisabled(RunBackup);
}

void TBackupController::Restore() {
    RunDisabled(RunRestore);
}

void TBackupController::RepairAndOptimise() {
    RunDisabled(RunRepairAndOptimise);
}

// The functions keep the bare window pointer and must not be called after the window is gone. The
// controller meets this by being the window's child.
TBackupDialogs QtBackupDialogs(QWidget* window) {
    TBackupDialogs dialogs;
    dialogs.SaveArchive = [window](const std::string& proposedName) {
        return Chosen(
            QFileDialog::getSaveFileName(window, QString(), QString::fromStdString(proposedName)));
    };
    dialogs.OpenArchive = [window] { return Chosen(QFileDialog::getOpenFileName(window)); };
    return dialogs;
}

}  // namespace koralind::app::backup

/*
 * Triggers the three actions of a backup controller against the fixture's fake window and checks
 * their texts, their enabled state around a command and the order in which the window's tables are
 * closed and reopened. Backup, repair and restore run in turn on one window, so the log that is
 * compared grows from command to command.
 */
#include "app/backup/backup_controller.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QWidget>

#include "app/backup/database_backup.h"
#include "backup_fixture.h"

namespace koralind::app::backup::test {
namespace {

using BackupControllerTest = BackupTest;

TEST_F(BackupControllerTest, ActionsCarryTheCommands) {
    QWidget window;
    TBackupController* controller = nullptr;
    // The commands run with every action disabled, so a second click cannot start another.
    bool enabledWhileRunning = true;
    // Replaces the fixture's save dialog with one that looks at the controller in the middle of a
    // backup. It captures the pointer by reference, since the controller is built from this
    // setting only afterwards.
    setting_.Dialogs.SaveArchive = [&](const std::string&) {
        enabledWhileRunning = controller->RestoreAction()->isEnabled();
        return ArchiveChoice;
    };
    controller = new TBackupController(setting_, &window);
    const struct {
        QAction* action;
        const char* menu;
        const char* button;
    } actions[] = {
        {controller->BackupAction(), "Backup Database", "Backup Data"},
        {controller->RestoreAction(), "Restore from Backup",
         "Restore Data (from a previous backup)"},
        {controller->RepairAction(), "Optimize / Repair Tables", "Optimize and Repair Tables"},
    };
    for (const auto& row : actions) {
        EXPECT_EQ(row.action->text().toStdString(), row.menu);
        EXPECT_EQ(row.action->toolTip().toStdString(), row.button);
    }

    messages_.Answer = true;
    controller->BackupAction()->trigger();
    EXPECT_FALSE(enabledWhileRunning);
    EXPECT_TRUE(controller->RestoreAction()->isEnabled());
    EXPECT_TRUE(std::filesystem::exists(*ArchiveChoice));
    EXPECT_EQ(Window().Log, (std::vector<std::string>{"close", "reopen"}));

    controller->RepairAction()->trigger();
    messages_.Answer = false;
    controller->RestoreAction()->trigger();
    // Restore is answered with No here and still adds its three entries: two for the backup, two
    // for the repair and three for the restore make seven.
    EXPECT_EQ(Window().Log, (std::vector<std::string>{"close", "reopen", "close", "reopen", "close",
                                                      "reopen", "refresh"}));
}

}  // namespace
}  // namespace koralind::app::backup::test

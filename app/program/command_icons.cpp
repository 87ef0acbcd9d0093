/*
 * Sets the pictures of the window's commands in one pass. Commands registered in ActionList1 are
 * driven by a table that pairs an object name with a theme icon and a Qt fallback. The backup,
 * restore and repair actions are reached through the backup controller instead, so the command
 * groups must be built before this runs.
 */
#include "app/program/command_icons.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

#include "app/backup/backup_controller.h"
#include "app/program/command_groups.h"
#include "app/shell/main_window.h"

namespace koralind::app {
namespace {

struct TCommandIcon {
    const char* Action;     // the action's object name in ActionList1
    const char* ThemeName;  // freedesktop icon naming
    // Also decides the picture on a desktop whose theme lacks ThemeName, so commands that share a
    // fallback, such as actOpenCollection's neighbours actManageTemplates and actNewCollection,
    // look alike there.
    QStyle::StandardPixmap Fallback;
};

// Rows are matched by name and their order has no effect. Renaming an action elsewhere means
// changing its row here too, because a name that is not found is passed over silently.
constexpr TCommandIcon kCommandIcons[] = {
    {"actOpenCollection", "document-open", QStyle::SP_DialogOpenButton},
    {"actCloseCollection", "document-close", QStyle::SP_DialogCloseButton},
    {"actManageTemplates", "document-new", QStyle::SP_FileDialogNewFolder},
    {"actNewCollection", "folder-new", QStyle::SP_FileDialogNewFolder},
    {"actEditCollection", "document-properties", QStyle::SP_FileDialogInfoView},
    {"actCollectionOptions", "document-properties", QStyle::SP_FileDialogInfoView},
    {"actDeleteCollection", "edit-delete", QStyle::SP_TrashIcon},
    {"actNewRecord", "list-add", QStyle::SP_FileIcon},
    {"actSaveRecord", "document-save", QStyle::SP_DialogSaveButton},
    {"actDeleteRecord", "edit-delete", QStyle::SP_TrashIcon},
    {"actDuplicateRecord", "edit-copy", QStyle::SP_FileLinkIcon},
    {"actPriorRecord", "go-previous", QStyle::SP_ArrowBack},
    {"actNextRecord", "go-next", QStyle::SP_ArrowForward},
    {"actRefreshThumbnails", "view-refresh", QStyle::SP_BrowserReload},
    {"actRefreshTree", "view-refresh", QStyle::SP_BrowserReload},
    {"actSearchBar", "edit-find", QStyle::SP_FileDialogContentsView},
    {"actSearchOnline", "system-search", QStyle::SP_FileDialogContentsView},
    {"actShareOnline", "folder-remote", QStyle::SP_DriveNetIcon},
    {"actManageLists", "view-list-details", QStyle::SP_FileDialogListView},
    {"actManageAddIns", "application-x-addon", QStyle::SP_DesktopIcon},
    {"actApplicationOptions", "preferences-system", QStyle::SP_ComputerIcon},
    {"actPreferences", "preferences-system", QStyle::SP_ComputerIcon},
    {"actHelpContents", "help-contents", QStyle::SP_DialogHelpButton},
    {"actAbout", "help-about", QStyle::SP_MessageBoxInformation},
    {"actExit", "application-exit", QStyle::SP_DialogCloseButton},
};

// The fallback is fetched from the current style on each call, even if the theme has the icon, so
// the QApplication must exist by then.
QIcon CommandIcon(const char* themeName, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(QString::fromLatin1(themeName), QApplication::style()->standardIcon(fallback));
}

}  // namespace

void AssignCommandIcons(TForm1& form, TCommandGroups& groups) {
    for (const TCommandIcon& command : kCommandIcons) {
        // Find gives null for a name the list does not hold; that row is skipped and the rest
        // still get their icons.
        if (QAction* action = form.ActionList1->Find(command.Action)) {
            action->setIcon(CommandIcon(command.ThemeName, command.Fallback));
        }
    }
    // groups.Backup is dereferenced unchecked, so it must have been set by the constructor of
    // TCommandGroups.
    backup::TBackupController& backup = *groups.Backup;
    backup.BackupAction()->setIcon(CommandIcon("drive-harddisk", QStyle::SP_DriveHDIcon));
    backup.RestoreAction()->setIcon(CommandIcon("document-revert", QStyle::SP_DialogResetButton));
    backup.RepairAction()->setIcon(CommandIcon("applications-system", QStyle::SP_DialogApplyButton));
}

}  // namespace koralind::app

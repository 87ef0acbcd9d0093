/*
 * Lets the backup commands close and reopen the main window's tables and show progress in its
 * status bar.
 */
#include "app/program/window_backup_host.h"

#include <QCoreApplication>

#include "app/collections/collections_controller.h"
#include "app/common/paint_pending.h"
#include "app/shell/main_window.h"
#include "sql/table.h"

namespace koralind::app {

void TWindowBackupHost::CloseTables() {
    collections_.CloseCollection();
    // The collection is closed first, then whatever is still active. ReopenSystemTables opens only
    // the last three again, not tbl and ftbl.
    for (sql::TOSTRELTable* table :
         {form_.tbl, form_.ftbl, form_.collections, form_.rpts, form_.tblWebLinks}) {
        if (table->Active()) table->Close();
    }
}

void TWindowBackupHost::ReopenSystemTables() {
    for (sql::TOSTRELTable* table : {form_.collections, form_.rpts, form_.tblWebLinks}) {
        if (!table->Active()) table->Open();
    }
}

std::string TWindowBackupHost::ItemTableName() const {
    return form_.tbl->TableName();
}

void TWindowBackupHost::RefreshCollections() {
    collections_.RefreshCollections();
}

void TWindowBackupHost::ShowStatus(const std::string& text) {
    form_.SetStatusText(0, text);
    // A command that keeps this thread busy would otherwise leave the new text unpainted. Pending
    // events are handled here too, so other handlers can run inside this call.
    PaintPendingNow(form_);
    QCoreApplication::processEvents();
}

void TWindowBackupHost::SetGauge(int percent) {
    form_.SetGauge(percent);
}

}  // namespace koralind::app

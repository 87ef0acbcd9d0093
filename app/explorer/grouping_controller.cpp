/*
 * Runs the grouping dialog on the host's item table and hands the resulting field list back to the
 * host. Without an open collection no dialog is built and no fields are set.
 */
#include "app/explorer/grouping_controller.h"

#include <QAction>
#include <QWidget>

#include "app/explorer/grouping_dialog.h"

namespace koralind::app::explorer {

TGroupingController::TGroupingController(IExplorerHost& host, QWidget* window)
    : QObject(window),
      host_(host),
      window_(window),
      customize_(new QAction(QStringLiteral("Customize Collection Explorer"), this)) {
    RunDialog = [](TfrmCollection& dialog) { return dialog.exec() == QDialog::Accepted; };
    connect(customize_, &QAction::triggered, this, &TGroupingController::CustomizeExplorer);
}

void TGroupingController::CustomizeExplorer() {
    if (!host_.RequireOpenCollection()) return;
    TfrmCollection dialog(host_.ItemTable(), host_.GroupedFields(), window_);
    // The dialog changes only its own two lists, so after Cancel the host still answers with the
    // old fields.
    const bool accepted = RunDialog(dialog);
    // Stored and regrouped after Cancel as well: the tree is rebuilt from the collection's row.
    host_.SetGroupedFields(accepted ? dialog.GroupedFields() : host_.GroupedFields());
}

}  // namespace koralind::app::explorer

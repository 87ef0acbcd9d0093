/*
 * Runs the pick-list manager from one action: its trigger reaches ManageLists, which asks the host
 * for an open collection and then builds a fresh dialog on the stack, shown through the
 * replaceable RunDialog.
 */
#include "app/lists/lists_controller.h"

#include <QAction>
#include <QWidget>

#include "app/lists/manage_lists_dialog.h"

namespace koralind::app::lists {

TListsController::TListsController(IListsHost& host, QWidget* window)
    : QObject(window),
      host_(host),
      window_(window),
      manageLists_(new QAction(QStringLiteral("Manage Lists"), this)) {
    RunDialog = [](TfrmManageLists& dialog) { dialog.exec(); };
    connect(manageLists_, &QAction::triggered, this, &TListsController::ManageLists);
}

void TListsController::ManageLists() {
    if (!host_.RequireOpenCollection()) return;
    TfrmManageLists dialog(host_.Database(), host_.CollectionID(), window_);
    RunDialog(dialog);
}

}  // namespace koralind::app::lists

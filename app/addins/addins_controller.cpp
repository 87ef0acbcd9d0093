#include "app/addins/addins_controller.h"

#include <QMenu>

#include "app/shell/main_window.h"

namespace koralind::app {

TAddInsController::TAddInsController(TForm1& form)
    : QObject(&form), AddInsMenu(new QMenu(QStringLiteral("Add-Ins"), &form)), form_(form) {
    AddInsMenu->setObjectName(QStringLiteral("mnuAddIns"));
    actManageAddIns = NewAction(*this, *form.ActionList1, "actManageAddIns", "Manage Add-Ins");
    connect(actManageAddIns, &QAction::triggered, this, [this] { ManageAddIns(); });
}

void TAddInsController::BuildAddInsMenu() {}  // the add-ins group fills this
void TAddInsController::ManageAddIns() {}     // the add-ins group fills this

}  // namespace koralind::app

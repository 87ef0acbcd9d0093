#pragma once

#include <QObject>
#include <functional>

#include "app/lists/lists_host.h"

class QAction;
class QWidget;

namespace koralind::app::lists {

class TfrmManageLists;

// The main window's "Manage Lists" command (tool button and Tools, Manage Lists): with an open
// collection, its pick lists in TfrmManageLists, modally.
class TListsController : public QObject {
    Q_OBJECT

public:
    TListsController(IListsHost& host, QWidget* window);

    QAction* ManageListsAction() const { return manageLists_; }
    void ManageLists();

    // Shows the dialog modally; tests work it without showing it.
    std::function<void(TfrmManageLists& dialog)> RunDialog;

private:
    IListsHost& host_;
    QWidget* window_;
    QAction* manageLists_;
};

}  // namespace koralind::app::lists

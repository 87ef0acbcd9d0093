#pragma once

#include <QObject>

class QAction;
class QMenu;

namespace koralind::app {

class TForm1;

// The add-ins of the open collection: the Tools, Add-Ins menu and the add-in manager.
class TAddInsController : public QObject {
    Q_OBJECT
public:
    explicit TAddInsController(TForm1& form);

    QAction* actManageAddIns;
    // Tools, Add-Ins; filled for the open collection.
    QMenu* AddInsMenu;

    void BuildAddInsMenu();
    void ManageAddIns();

private:
    TForm1& form_;
};

}  // namespace koralind::app

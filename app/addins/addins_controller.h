#pragma once

#include <QIcon>
#include <QObject>
#include <cstdint>
#include <vector>

class QAction;
class QMenu;
class QToolBar;

namespace koralind::app {

class TForm1;
class IAddInsHost;

// The add-ins of the open collection: rows of the system table addins, each a whole script in
// any language of the script engine, for one template or for every collection. They are listed
// under Tools, Add-Ins (and those marked so on the add-in tool bar) and run in the window's
// scripter, where the window is the global object "Koralind". The add-in manager enables,
// disables and removes them.
class TAddInsController : public QObject {
    Q_OBJECT
public:
    TAddInsController(TForm1& form, IAddInsHost& host);

    QAction* actManageAddIns;
    // Tools, Add-Ins (AddIns1); filled for the open collection.
    QMenu* AddInsMenu;
    // The add-in tool bar, shown only while it holds a button.
    QToolBar* PluginToolBar;
    // The icons of the listed add-ins, in menu order (an add-in without one has none here).
    std::vector<QIcon> iladdins;

    // Lists the enabled add-ins of the open collection's template and the global ones, in the
    // order the table gives them; without an open collection only the global ones. Each menu
    // item (and tool button) is an action owned by the window with the add-in's recid as "Tag".
    void BuildAddInsMenu();
    // The click of an add-in's menu item or tool button: runs the add-in of sender's Tag.
    void AddInClick(QObject* sender);
    // Runs the add-in's script in the window's scripter. Its errors, a stop by Escape or by the
    // time budget of the settings included, are shown in a message; the window stays usable.
    // A click while an add-in runs (it may let events through) is ignored.
    void RunAddIn(std::int32_t recid);
    // "Manage Addins", modally.
    void ManageAddIns();

private:
    TForm1& form_;
    IAddInsHost& host_;
    std::vector<QAction*> items_;
    bool running_ = false;
};

}  // namespace koralind::app

#pragma once

#include <QHash>
#include <QWidget>
#include <functional>

#include "app/links/links_host.h"
#include "platform/component.h"

class QAction;
class QTreeWidget;
class QTreeWidgetItem;

namespace koralind::app::links {

class TfrmEditLink;

// The "Web Links" panel: the open collection's links in `lstLinks`, one expanded section per
// group, and the commands "Add Link", "Edit Selected Link" (also a double click on a link) and
// "Delete Selected Link". Each link shows "<LinkID> " and its text as an anchor; the link's
// address and text are escaped, so a stored link cannot change the panel's markup. Clicking an
// anchor opens only what a link field may open (web and mail addresses, plain files).
class TWebLinksPanel : public QWidget {
    Q_OBJECT

public:
    // owner: the component scripts find the list under ("lstLinks"), the main window.
    TWebLinksPanel(ILinksHost& host, QWidget* parent = nullptr,
                   platform::TComponent* owner = nullptr);

    QTreeWidget* lstLinks() const { return list_; }
    QAction* AddAction() const { return add_; }
    QAction* EditAction() const { return edit_; }
    QAction* DeleteAction() const { return delete_; }

    void RefreshWebLinks();
    void AddLink();
    void EditSelectedLink();
    void DeleteSelectedLink();
    // Opens the address of the current row of the links table.
    void OpenCurrentLink();

    // Shows the link dialog; true for OK. Tests answer it without showing it.
    std::function<bool(TfrmEditLink& dialog)> RunEditDialog;

protected:
    // A press on a link's label selects its entry; a double click edits the link.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Edits after the event that asked for it is done: editing rebuilds the list, which deletes
    // the entry and label the event is still being delivered to.
    void EditSelectedLinkLater();
    void LocateLink(QTreeWidgetItem* item);
    // The current link entry; without one, the user is told to select a link to do what.
    QTreeWidgetItem* SelectedLinkOrSay(const char* what) const;
    // The current row, in insert or edit mode, through the dialog: posted on OK, else cancelled.
    void EditCurrentRow();

    ILinksHost& host_;
    QTreeWidget* list_;
    QHash<QObject*, QTreeWidgetItem*> entriesByLabel_;
    QAction* add_;
    QAction* edit_;
    QAction* delete_;
};

}  // namespace koralind::app::links

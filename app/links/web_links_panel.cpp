/*
 * Shows the open collection's links as a tree of groups and lets the user open, add, edit and
 * delete them. The links table's cursor is the shared state: choosing an entry moves it to that
 * link's row, and opening, editing and deleting then work on the row it stands on. Adding and
 * editing both put the table into insert or edit mode and go on in EditCurrentRow, which posts or
 * cancels. After a stored change the whole tree is rebuilt from the table, so pointers to its
 * items do not outlive a refresh.
 */
#include "app/links/web_links_panel.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/common/delete_question.h"
#include "app/common/named_widget.h"
#include "app/links/edit_link_dialog.h"
#include "collection/common/prompts.h"
#include "collection/controls/lists/link_policy.h"
#include "collection/install/database_access.h"
#include "platform/db/field.h"
#include "sql/query.h"
#include "sql/table.h"

namespace koralind::app::links {
namespace {

constexpr int LinkIDRole = Qt::UserRole;

// Quotes are escaped as well as angle brackets, so a quote in an address cannot end the href
// attribute it is put into.
QString Escaped(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped();
}

// Reads the table through a query of its own, not the host's filtered one, so the groups of other
// collections are offered too and the host's cursor stays where it is.
std::vector<std::string> AllGroups(sql::TOSTRELDatabase& database) {
    auto query = collection::NewQuery(database, "select distinct group from weblinks");
    query->Open();
    std::vector<std::string> groups;
    for (query->First(); !query->Eof(); query->Next())
        groups.push_back(query->Fields()[0]->AsString());
    return groups;
}

}  // namespace

TWebLinksPanel::TWebLinksPanel(ILinksHost& host, QWidget* parent, platform::TComponent* owner)
    : QWidget(parent),
      host_(host),
      list_(new TNamedWidget<QTreeWidget>(owner, "lstLinks", this)),
      add_(new QAction(QStringLiteral("Add Link"), this)),
      edit_(new QAction(QStringLiteral("Edit Selected Link"), this)),
      delete_(new QAction(QStringLiteral("Delete Selected Link"), this)) {
    setObjectName(QStringLiteral("pnlWebLinks"));
    list_->setObjectName(QStringLiteral("lstLinks"));
    list_->setHeaderHidden(true);
    list_->setColumnCount(1);
    RunEditDialog = [](TfrmEditLink& dialog) { return dialog.exec() == QDialog::Accepted; };

    connect(add_, &QAction::triggered, this, &TWebLinksPanel::AddLink);
    connect(edit_, &QAction::triggered, this, &TWebLinksPanel::EditSelectedLink);
    connect(delete_, &QAction::triggered, this, &TWebLinksPanel::DeleteSelectedLink);
    connect(list_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { LocateLink(item); });
    // Group captions have no parent item and are not edited. Double clicks on a link's label come
    // through eventFilter instead.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item->parent() != nullptr) EditSelectedLinkLater();
    });

    // The panel lives in the narrow side bar under its own "Web Links" tab: the buttons stand
    // one above the other across its width, so the bar never needs a horizontal scroll.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(list_);
    for (QAction* action : {add_, edit_, delete_}) {
        auto* button = new QToolButton(this);
        button->setDefaultAction(action);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(button);
    }
}

// Rebuilds the tree in one walk over the table. A new section starts whenever the group differs
// from the row before, so the rows must come ordered by group: A, A, B gives two sections, while
// A, B, A would give three.
void TWebLinksPanel::RefreshWebLinks() {
    // Emptied before the tree, so that no label is left mapped to a deleted entry.
    entriesByLabel_.clear();
    list_->clear();
    sql::TOSTRELTable& links = host_.WebLinks();
    QTreeWidgetItem* section = nullptr;
    std::string group;
    // A change of the current item during the walk would reach LocateLink and move the cursor that
    // the loop is stepping.
    const QSignalBlocker quiet(list_);
    for (links.First(); !links.Eof(); links.Next()) {
        const std::string rowGroup = links.FieldByName("Group").AsString();
        // The null test matters for a first row without a group name, which equals the still empty
        // group and would otherwise get no section.
        if (section == nullptr || rowGroup != group) {
            group = rowGroup;
            section = new QTreeWidgetItem(list_, {QString::fromStdString(group)});
            section->setExpanded(true);
        }
        const std::int32_t id = links.FieldByName("LinkID").AsInteger();
        auto* entry = new QTreeWidgetItem(section);
        entry->setData(0, LinkIDRole, id);
        // Address and text go in with one two-argument arg call. Put in one after the other, an
        // address containing %2F would have its %2 taken for the next place marker and replaced by
        // the text.
        auto* label = new QLabel(QStringLiteral("&lt;%1&gt; <a href=\"%2\">%3</a>")
                                     .arg(id)
                                     .arg(Escaped(links.FieldByName("Link").AsString()),
                                          Escaped(links.FieldByName("Text").AsString())),
                                 list_);
        label->setTextFormat(Qt::RichText);
        // The side bar is narrow and cuts long texts: the address shows on hover.
        label->setToolTip(QString::fromStdString(links.FieldByName("Link").AsString()));
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        // Making the entry current moves the table to its row, from which OpenCurrentLink reads
        // the address.
        connect(label, &QLabel::linkActivated, this, [this, entry] {
            list_->setCurrentItem(entry);
            OpenCurrentLink();
        });
        label->installEventFilter(this);
        entriesByLabel_.insert(label, entry);
        list_->setItemWidget(entry, 0, label);
    }
}

// A label covers its entry in the tree, so presses on it are turned into a selection here. A press
// is still passed on, as the label needs it to follow its link, while a double click ends here.
// Objects that are not in the map give null and take the normal path.
bool TWebLinksPanel::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
    if (press || doubleClick) {
        if (QTreeWidgetItem* entry = entriesByLabel_.value(watched)) {
            list_->setCurrentItem(entry);
            if (doubleClick) {
                EditSelectedLinkLater();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Editing can end in a refresh that deletes the clicked entry and its label. Queuing the call lets
// their own event finish first.
void TWebLinksPanel::EditSelectedLinkLater() {
    QMetaObject::invokeMethod(this, &TWebLinksPanel::EditSelectedLink, Qt::QueuedConnection);
}

// Returns a link's entry, or null after telling the user, for example, "You must select a link to
// edit."
QTreeWidgetItem* TWebLinksPanel::SelectedLinkOrSay(const char* what) const {
    QTreeWidgetItem* item = list_->currentItem();
    // A group's caption is no link.
    if (item != nullptr && item->parent() != nullptr) return item;
    collection::ShowMessage(std::string("You must select a link to ") + what + ".");
    return nullptr;
}

// Also receives null, when the tree loses its current item, and group captions, which carry no
// LinkID. Both leave the cursor where it is.
void TWebLinksPanel::LocateLink(QTreeWidgetItem* item) {
    if (item == nullptr || item->parent() == nullptr) return;
    host_.WebLinks().Locate("linkid", platform::Variant(item->data(0, LinkIDRole).toInt()), {});
}

void TWebLinksPanel::OpenCurrentLink() {
    const std::string link = host_.WebLinks().FieldByName("Link").AsString();
    const collection::TLinkDecision decision = collection::DecideLink(link);
    if (!decision.Allowed) {
        collection::ShowMessage(decision.Refusal);
        return;
    }
    // Opens the address from the decision, not the text stored in the row.
    collection::OpenUrlOrSay(decision.Url);
}

// Expects the table in insert or edit mode on the row to change. The dialog's accept() fills in
// the fields and Post stores them. Cancelling leaves the tree as it was.
void TWebLinksPanel::EditCurrentRow() {
    sql::TOSTRELTable& links = host_.WebLinks();
    // Whatever fails on the way, the row leaves insert or edit mode.
    try {
        // Inside the try because reading the groups runs a query that can throw before the dialog
        // is shown.
        TfrmEditLink dialog(links, AllGroups(host_.Database()), window());
        if (!RunEditDialog(dialog)) {
            links.Cancel();
            return;
        }
        links.Post();
    } catch (...) {
        links.Cancel();
        throw;
    }
    // Outside the try: once the row is posted there is no edit left to cancel.
    RefreshWebLinks();
}

void TWebLinksPanel::AddLink() {
    if (!host_.RequireOpenCollection()) return;
    sql::TOSTRELTable& links = host_.WebLinks();
    links.Insert();
    // The dialog does not write the CID, and the table's filter shows only rows that carry the
    // open collection's.
    links.FieldByName("CID").SetAsInteger(host_.CollectionID());
    EditCurrentRow();
}

void TWebLinksPanel::EditSelectedLink() {
    if (!host_.RequireOpenCollection()) return;
    QTreeWidgetItem* item = SelectedLinkOrSay("edit");
    if (item == nullptr) return;
    // Edit works on whichever row the table stands on, so the cursor is put on the selected link
    // again first.
    LocateLink(item);
    host_.WebLinks().Edit();
    EditCurrentRow();
}

void TWebLinksPanel::DeleteSelectedLink() {
    if (!host_.RequireOpenCollection()) return;
    QTreeWidgetItem* item = SelectedLinkOrSay("delete");
    if (item == nullptr) return;
    LocateLink(item);
    // The question quotes the text of the located row, which is the row Delete then removes.
    if (!collection::Confirm(
            DeleteQuestion("Delete selected link?", host_.WebLinks().FieldByName("Text").AsString())))
        return;
    host_.WebLinks().Delete();
    RefreshWebLinks();
}

}  // namespace koralind::app::links

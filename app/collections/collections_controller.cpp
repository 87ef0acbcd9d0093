/*
 * Fills the list of collections and runs the user's commands on them. Each list item carries its
 * collection's CID under Qt::UserRole, and the commands work by that id. Opening points the two
 * item tables, tbl and ftbl, at the collection's table and narrows them to its cid;
 * form.Collection describes what is open, with a CID of -1 for nothing. Closing takes this apart
 * again and is also the way out when an opening fails. Deleting and editing end by filling the
 * list anew, which replaces its items.
 */
#include "platform/db/field.h"
#include "app/collections/collections_controller.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <QKeyEvent>
#include <QListWidget>
#include <QToolButton>
#include <string>

#include "app/collections/collection_deletion.h"
#include "app/collections/collections_host.h"
#include "app/collections/creating_collection_form.h"
#include "app/collections/new_collection_form.h"
#include "app/collections/template_manager_form.h"
#include "app/common/delete_question.h"
#include "app/common/modal_dialogs.h"
#include "app/common/paint_pending.h"
#include "app/settings/options_form.h"
#include "app/shell/main_window.h"
#include "collection/install/collection_error.h"
#include "collection/pages/koralind.h"
#include "collection/common/prompts.h"
#include "collection/controls/tabs/gs_custom_pages.h"
#include "collection/install/template_checks.h"
#include "platform/db/controls_disabled.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

// An empty text gives no items rather than one empty item. Otherwise empty pieces are kept: "a,,b"
// gives three items, and "a," gives two, the last one empty. Spaces and quotes stay as they are.
std::vector<std::string> CommaText(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        const std::size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

void FilterOn(sql::TOSTRELTable& table, const std::string& filter) {
    table.SetFilter(filter);
    table.SetFiltered(true);
}

// Switched off before the text goes, the reverse of FilterOn, so an empty filter is not in force
// in between.
void ClearFilter(sql::TOSTRELTable& table) {
    table.SetFiltered(false);
    table.SetFilter(std::string());
}

// The list's key events: Delete deletes the selected collection.
class TDeleteKeyFilter : public QObject {
public:
    TDeleteKeyFilter(QObject* parent, TCollectionsController& controller)
        : QObject(parent), controller_(controller) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            controller_.DeleteCollection();
            // True ends the event here, so the list does not handle the key as well.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TCollectionsController& controller_;
};

}  // namespace

TCollectionsController::TCollectionsController(TForm1& form, ICollectionsHost& host)
    : QObject(&form), form_(form), host_(host) {
    TActionList& actions = *form.ActionList1;
    actOpenCollection = NewAction(*this, actions, "actOpenCollection", "Open Collection");
    actOpenCollection->setToolTip(QStringLiteral("Open Selected Collection"));
    actCloseCollection = NewAction(*this, actions, "actCloseCollection", "Close Collection");
    actCloseCollection->setToolTip(QStringLiteral("Close Current Collection"));
    actNewCollection = NewAction(*this, actions, "actNewCollection", "New Collection");
    actNewCollection->setIconText(QStringLiteral("+"));
    actEditCollection = NewAction(*this, actions, "actEditCollection", "Edit Collection");
    actEditCollection->setToolTip(QStringLiteral("Edit Selected Collection"));
    actDeleteCollection = NewAction(*this, actions, "actDeleteCollection", "Delete Selected Collection");
    actCollectionOptions = NewAction(*this, actions, "actCollectionOptions", "Collection Options");
    actManageTemplates =
        NewAction(*this, actions, "actManageTemplates", "Manage Collection Templates");
    connect(actOpenCollection, &QAction::triggered, this, [this] { OpenSelectedCollection(); });
    connect(actCloseCollection, &QAction::triggered, this, [this] { CloseCollection(); });
    // A new collection is begun in the template manager, so this leads to the same place as
    // actManageTemplates.
    connect(actNewCollection, &QAction::triggered, this, [this] { ShowTemplateManager(); });
    connect(actEditCollection, &QAction::triggered, this, [this] { EditCollectionProperties(); });
    connect(actDeleteCollection, &QAction::triggered, this, [this] { DeleteCollection(); });
    connect(actCollectionOptions, &QAction::triggered, this, [this] { CollectionOptions(); });
    connect(actManageTemplates, &QAction::triggered, this, [this] { ShowTemplateManager(); });
    connect(form.lvcollections, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { OpenCollection(*item); });
    // The filter is a child of the controller, which frees it along with itself, so the reference
    // the filter holds stays good while events arrive.
    form.lvcollections->installEventFilter(new TDeleteKeyFilter(this, *this));
    // With this policy the list's context menu is made of the actions added to the list itself.
    form.lvcollections->setContextMenuPolicy(Qt::ActionsContextMenu);
    form.lvcollections->addAction(actEditCollection);
}

// Null when the list has no such collection. Needed after RefreshCollections, which leaves earlier
// item pointers dangling.
QListWidgetItem* TCollectionsController::ItemOf(std::int32_t cid) const {
    for (int row = 0; row < form_.lvcollections->count(); ++row) {
        QListWidgetItem* item = form_.lvcollections->item(row);
        if (item->data(Qt::UserRole).toInt() == cid) return item;
    }
    return nullptr;
}

void TCollectionsController::RefreshCollections() {
    sql::TOSTRELTable& table = *form_.collections;
    // Reopened rather than refreshed: the row it stood on may have been deleted.
    table.Close();
    table.Open();
    // Deletes the items, so a pointer to one taken before this call must not be used after it.
    form_.lvcollections->clear();
    QIcon lastIcon;
    // The table was just opened and stands on its first row, so the loop needs no First.
    for (; !table.Eof(); table.Next()) {
        auto* item = new QListWidgetItem(
            QString::fromStdString(table.FieldByName("FriendlyName").AsString()), form_.lvcollections);
        item->setData(Qt::UserRole, table.FieldByName("CID").AsInteger());
        const QString iconFile =
            QString::fromStdString(form_.AppPath + "icons/" + table.FieldByName("Icon").AsString());
        // Collection icons are small; the list shows them at 32 by 32.
        const QPixmap picture(iconFile);
        // An entry whose icon file is missing or unreadable takes the icon of the entry before it,
        // or none while no icon has loaded yet.
        if (QFileInfo(iconFile).isFile() && !picture.isNull()) {
            lastIcon = QIcon(picture.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        item->setIcon(lastIcon);
    }
    // Also reached after the last collection is deleted, since DeleteCollection ends by calling
    // this method.
    if (form_.lvcollections->count() == 0 &&
        collection::Confirm("You do not appear to have any collections. Would you like to create "
                            "one now?")) {
        ShowTemplateManager();
    }
}

void TCollectionsController::OpenSelectedCollection() {
    QListWidgetItem* item = form_.lvcollections->currentItem();
    // Qt keeps a current item even when the selection has been cleared, so both are checked.
    if (item == nullptr || !item->isSelected()) {
        form_.ShowSidePanel(TForm1::spCollections);
        collection::ShowMessage("You must select a collection to open.");
        return;
    }
    OpenCollection(*item);
}

void TCollectionsController::OpenCollection(QListWidgetItem& item) {
    const std::int32_t cid = item.data(Qt::UserRole).toInt();
    const std::string caption = item.text().toStdString();
    const std::string cidFilter = "cid=" + std::to_string(cid);
    TForm1& form = form_;

    form.ThumbsValid = false;
    host_.DropPendingReads();
    TfrmCreatingCollection busy(&form, "Opening Collection", "Opening Collection " + caption + "...");
    form.Busy = true;
    try {
        // The columns belong to the collection still open, so they are saved while form.Collection
        // describes it and before RemoveGridColumns takes them away.
        if (form.Collection.CID != -1 && form.frmOptions->cbxRememberColumns->isChecked()) {
            host_.SaveGridColumns();
        }
        host_.ClearSearch();
        form.SetStatusText(3, "");
        host_.ClearExplorerTree();
        form.Collection.GroupValues.clear();
        form.GSPages1->SetActivePageIndex(0);

        sql::TOSTRELTable& row = *form.collections;
        // The cursor stays on this row to the end of the opening; the fields read further down
        // (sort field, picture field, tid) depend on it. A row deleted since the list was filled
        // throws, and the handler below then closes whatever was open.
        if (!row.Locate("CID", platform::Variant(cid), {})) {
            throw collection::ECollectionError("The collection " + caption + " no longer exists.");
        }
        const std::string tableName = row.FieldByName("tablename").AsString();
        // The name is data from the collections row, so it is checked before any table is pointed
        // at it.
        collection::CheckItemTableName(tableName);
        form.Collection.GroupedFields = CommaText(row.FieldByName("groupedfields").AsString());
        form.Loading = true;

        // The filters still name the previous collection's cid and would hide the records of the
        // new one.
        ClearFilter(*form.ftbl);
        ClearFilter(*form.tbl);
        form.Vesk->CloseCollection();
        form.tbl->Close();
        host_.RemoveGridColumns();

        // Set while tbl is closed; ftbl likewise is closed before it gets its new name.
        form.tbl->SetTableName(tableName);
        form.Collection.ItemTable = tableName;
        form.Collection.CaptionField = row.FieldByName("previewcaptionfield").AsString();
        form.Collection.SortField = row.FieldByName("SortField").AsString();
        form.ftbl->Close();

        FilterOn(*form.tblWebLinks, cidFilter);
        host_.RefreshWebLinks();

        form.Collection.PictureField = row.FieldByName("PreviewPictureField").AsString();
        // Thumbnails and the slideshow need both a caption field and a picture field; with either
        // one empty, their buttons are disabled.
        const bool pictures = !form.Collection.CaptionField.empty() && !form.Collection.PictureField.empty();
        form.btnGridView->setEnabled(true);
        form.btnThumbnailView->setEnabled(pictures);
        form.btnSlideshow->setEnabled(pictures);

        form.ftbl->SetTableName(tableName);
        form.Vesk->SetCollection(cid);
        form.tbl->Open();
        // The steps below move tbl several times; the grid and the preview read the record
        // once, on the first record of the collection. The edit pages are built on the first
        // visit to the Edit page, not here.
        platform::db::TControlsDisabled quiet(*form.tbl);
        form.ftbl->Open();

        form.ShowGridView();

        // Collections can share an item table, so an open table shows other collections' records
        // too until it is filtered. For collection 7 the filter is "cid=7".
        FilterOn(*form.ftbl, cidFilter);
        FilterOn(*form.tbl, cidFilter);
        form.Collection.BaseFilter = cidFilter;

        form.SetCollectionCaption(" " + caption);
        form.Collection.Name = caption;
        form.Collection.TID = row.FieldByName("tid").AsString();
        form.Collection.BaseTID = row.FieldByName("basetid").AsString();
        form.Collection.OnlineEnabled = row.FieldByName("onlineenabled").AsBoolean();
        // Set after the tables are open and filtered. Until here it still holds the previous
        // collection's id, or -1.
        form.Collection.CID = cid;

        host_.RefreshReports();
        host_.RebuildExplorerTree();
        form.tbl->First();
        // Ended here rather than at the end of the scope, so the controls are live again when the
        // columns are loaded and the window is painted.
        quiet.End();
        host_.LoadGridColumns();
        PaintPendingNow(form);
        // The grid's first page is what the collector waits for; the add-ins menu and the search
        // names, reached for later, follow as soon as the window has shown it.
        QTimer::singleShot(0, this, [this, cid] {
            // By the time the event loop gets here the user may have closed this collection or
            // opened another, whose menu and search names must not be replaced. With the
            // controller as context object, the call is dropped if the controller is gone.
            if (form_.Collection.CID != cid) return;
            host_.BuildAddInsMenu();
            host_.FillSearchNames();
        });

        // Cleared before the signal, so its handlers find the opening finished, and once more
        // after it, so neither flag stays set by what they did.
        form.Busy = false;
        form.Loading = false;
        // The explorer groups the records anew, the preview shows the default view.
        Q_EMIT form.CollectionOpened();
        form.Busy = false;
        form.Loading = false;
    } catch (...) {
        // CloseCollection then resets the rest: a failure can come after tbl has moved to the new
        // table while CID still names the old collection, and that mixture must not stay.
        form.Busy = false;
        form.Loading = false;
        try {
            CloseCollection();
        } catch (...) {
            // The failure of the opening is the one the user hears of.
        }
        // The inner handler has ended by now, so this throws the opening's exception again, not
        // one from CloseCollection.
        throw;
    }
}

// Also runs with nothing open, when called by DeleteCollection, and on a half-made opening, when
// called by OpenCollection. No step may therefore count on open tables or a valid CID, and
// CollectionClosed is emitted in those cases too.
void TCollectionsController::CloseCollection() {
    TForm1& form = form_;
    host_.DropPendingReads();
    form.SetCollectionCaption("");
    form.Loading = true;
    form.ShowSidePanel(TForm1::spCollections);
    form.ThumbsValid = false;
    form.ShowNoCollection();

    form.SetStatusText(3, " ");
    // Left in the bar, the closed collection's search names and text would offer a search the
    // next collection may not have.
    host_.ClearSearch();
    host_.ClearWebLinks();
    host_.ClearReports();
    host_.ClearThumbnails();
    host_.ClearExplorerTree();
    form.GSPages1->SetActivePageIndex(0);
    form.Collection.GroupedFields.clear();

    // Closed before the filters are cleared; on an open table, clearing would bring in the records
    // of other collections that share it.
    form.tbl->Close();
    form.ftbl->Close();
    ClearFilter(*form.tbl);
    ClearFilter(*form.ftbl);
    form.Vesk->CloseCollection();
    host_.RemoveGridColumns();
    form.Vesk->CloseCollection();
    host_.ClearPreview();

    form.Vesk->SetCollection(-1);
    form.Collection.CID = -1;
    form.Loading = false;
    // The focus would otherwise fall to the next control still enabled, the thumbnail size
    // with its text selected, where the next key typed would go.
    form.lvcollections->setFocus(Qt::OtherFocusReason);
    // Emitted last, so handlers find CID at -1 and Loading off.
    Q_EMIT form.CollectionClosed();
}

void TCollectionsController::DeleteCollection() {
    // Any open collection blocks the deletion, not just the selected one: it may share the item
    // table, which is taken for exclusive use when it is dropped.
    if (form_.Collection.CID != -1) {
        collection::ShowMessage("You must close any opened collection first.");
        return;
    }
    QListWidgetItem* item = form_.lvcollections->currentItem();
    if (item == nullptr || !item->isSelected()) {
        form_.ShowSidePanel(TForm1::spCollections);
        collection::ShowMessage("You must select a collection first.");
        return;
    }
    const std::string caption = item->text().toStdString();
    if (!collection::Confirm(DeleteQuestion(
            "Delete selected collection (the collection selected in the collections window)? "
            "(You cannot undo this action and all records and data for the collection will be "
            "deleted)",
            caption))) {
        return;
    }
    // Read before RefreshCollections deletes the item.
    const std::int32_t cid = item->data(Qt::UserRole).toInt();
    // CID is already -1 here, but this makes sure that tbl and ftbl are closed before the item
    // table may be dropped.
    CloseCollection();
    {
        // The block ends the busy window before the list is refreshed, which may ask whether to
        // create a collection.
        TfrmCreatingCollection busy(&form_, "Deleting Collection",
                                    "Deleting Collection " + caption + "...");
        DeleteCollectionData(*form_.Koralind, cid);
    }
    RefreshCollections();
}

// Works on the selected collection, open or not, whereas CollectionOptions works on the open one
// whatever is selected.
void TCollectionsController::EditCollectionProperties() {
    QListWidgetItem* item = form_.lvcollections->currentItem();
    if (item == nullptr || !item->isSelected()) {
        form_.ShowSidePanel(TForm1::spCollections);
        collection::ShowMessage("You must select a collection to edit.");
        return;
    }
    EditProperties(item->data(Qt::UserRole).toInt());
}

void TCollectionsController::CollectionOptions() {
    if (!form_.RequireOpenCollection()) return;
    EditProperties(form_.Collection.CID);
}

void TCollectionsController::EditProperties(std::int32_t cid) {
    {
        TfrmNewCollection dialog(form_);
        // The dialog must know its collection before LoadCollection is called.
        dialog.EditedCID = cid;
        dialog.LoadCollection();
        ExecModal(dialog);
    }
    // Runs however the dialog was closed, as its result is not looked at. The new items carry no
    // selection, so the edited one is found again by its cid and made current.
    RefreshCollections();
    QListWidgetItem* item = ItemOf(cid);
    if (item == nullptr) return;
    form_.lvcollections->setCurrentItem(item);
    // The open collection's name also stands on the caption band and at the explorer's root.
    const std::string name = item->text().toStdString();
    // Goes on only for the open collection under a new name; otherwise the explorer tree need not
    // be rebuilt. The name comes from the refilled list, so it is the stored one, not what was
    // typed in the dialog.
    if (cid != form_.Collection.CID || name == form_.Collection.Name) return;
    form_.Collection.Name = name;
    form_.SetCollectionCaption(" " + name);
    host_.RebuildExplorerTree();
}

// The manager lives on the stack, so ExecModal has to hold the caller until the dialog is closed.
// RefreshCollections, which calls this for an empty list, waits as well.
void TCollectionsController::ShowTemplateManager() {
    TfrmTemplateMan manager(form_, *this, host_);
    manager.FillTemplates();
    ExecModal(manager);
}

}  // namespace koralind::app

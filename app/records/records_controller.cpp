/*
 * Carries out the commands on records: new, save, delete, duplicate, the clipboard and the switch
 * between preview and edit page. Each command posts or commits what is being typed before it
 * relies on the table, and sets the form's Loading flag around table changes. Filing a new record
 * is left to the table's handlers, which are attached here and share the duplicating_ flag with
 * DuplicateRecord. Thumbnails and the preview are brought up to date through the host.
 */
#include "app/records/records_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

#include "app/common/delete_question.h"
#include "app/records/record_copy.h"
#include "app/records/record_deletion.h"
#include "app/records/record_table_events.h"
#include "app/records/records_host.h"
#include "app/settings/options_form.h"
#include "app/shell/main_window.h"
#include "collection/common/prompts.h"
#include "collection/controls/tabs/gs_custom_pages.h"
#include "collection/pages/koralind.h"
#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "platform/scoped_value.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

using platform::TScopedValue;

// The grid does not repaint for the life of the scope: a command that moves through several
// records shows only where it ends.
class TRepaintPause {
public:
    // The former state is kept and put back, so a pause inside another does not switch painting on
    // too early.
    explicit TRepaintPause(QWidget& widget) : widget_(widget), enabled_(widget.updatesEnabled()) {
        widget_.setUpdatesEnabled(false);
    }
    ~TRepaintPause() { widget_.setUpdatesEnabled(enabled_); }
    TRepaintPause(const TRepaintPause&) = delete;
    TRepaintPause& operator=(const TRepaintPause&) = delete;

private:
    QWidget& widget_;
    bool enabled_;
};

// A record being inserted counts as well as one being edited, since both hold values not yet
// posted.
bool Editing(const platform::db::TDataSet& records) {
    return records.State() == platform::db::dsEdit || records.State() == platform::db::dsInsert;
}

std::int32_t ItemIdOf(const platform::db::TDataSet& records) {
    return records.FieldByName("ITEMID").AsInteger();
}

// The current record as the user knows it: its caption, else its item number.
std::string RecordName(const TOpenCollection& collection, const platform::db::TDataSet& records) {
    const std::string caption = collection.CaptionField.empty()
                                    ? std::string()
                                    : records.FieldByName(collection.CaptionField).AsString();
    return caption.empty() ? "item " + std::to_string(ItemIdOf(records)) : caption;
}

void MarkModifiedSincePublish(platform::db::TDataSet& records) {
    records.FieldByName("kvModifiedSincePublish").SetAsBoolean(true);
}

// The widget whose clipboard command runs: an editable combo box or spin box passes the command
// to its line edit.
QWidget* ClipboardTarget(QWidget* focused) {
    if (focused == nullptr) return nullptr;
    // inherits compares by class name and takes in derived widgets, date editors for instance. A
    // combo box that is not editable has no line edit and stays the target itself.
    if (qobject_cast<QComboBox*>(focused) != nullptr || focused->inherits("QAbstractSpinBox")) {
        if (auto* edit = focused->findChild<QLineEdit*>()) return edit;
    }
    return focused;
}

}  // namespace

// The form is this object's QObject parent and so deletes it. The actions call the methods below.
TRecordsController::TRecordsController(TForm1& form, IRecordsHost& host)
    : QObject(&form), form_(form), host_(host) {
    TActionList& actions = *form.ActionList1;
    actNewRecord = NewAction(*this, actions, "actNewRecord", "New Record", Qt::Key_F3);
    actSaveRecord = NewAction(*this, actions, "actSaveRecord", "Save Current Record", Qt::Key_F2);
    actDeleteRecord = NewAction(*this, actions, "actDeleteRecord", "Delete Current Record",
                                QKeySequence(Qt::CTRL | Qt::Key_Delete));
    actDuplicateRecord = NewAction(*this, actions, "actDuplicateRecord", "Duplicate Record",
                                   QKeySequence(Qt::CTRL | Qt::Key_D));
    actCut = NewAction(*this, actions, "actCut", "Cut", QKeySequence(Qt::CTRL | Qt::Key_X));
    actCopy = NewAction(*this, actions, "actCopy", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C));
    actPaste = NewAction(*this, actions, "actPaste", "Paste", QKeySequence(Qt::CTRL | Qt::Key_V));
    actViewPreview = NewAction(*this, actions, "actViewPreview", "Preview");
    actViewEdit = NewAction(*this, actions, "actViewEdit", "Edit");
    actNewRecord->setToolTip(QStringLiteral("New Record (Shortcut F3)"));
    actSaveRecord->setToolTip(QStringLiteral("Save Current Record (Shortcut F2)"));
    actDuplicateRecord->setToolTip(QStringLiteral("Duplicate Record (Shortcut CTRL-D)"));
    connect(actNewRecord, &QAction::triggered, this, [this] { NewRecord(); });
    connect(actSaveRecord, &QAction::triggered, this, [this] { SaveRecord(); });
    connect(actDeleteRecord, &QAction::triggered, this, [this] { DeleteRecord(); });
    connect(actDuplicateRecord, &QAction::triggered, this, [this] { DuplicateRecord(); });
    connect(actCut, &QAction::triggered, this, [this] { Cut(); });
    connect(actCopy, &QAction::triggered, this, [this] { Copy(); });
    connect(actPaste, &QAction::triggered, this, [this] { Paste(); });
    connect(actViewPreview, &QAction::triggered, this, [this] { ShowPage(0); });
    connect(actViewEdit, &QAction::triggered, this, [this] { ShowPage(1); });

    AttachRecordTableEvents(form, host, duplicating_);
    // The pages ask here before they switch, so ActivePage is still the page being left. Setting
    // allowChange to false keeps the user there.
    form.GSPages1->OnChanging = [this](platform::TObject*, std::int32_t tab, bool& allowChange) {
        const auto* page =
            dynamic_cast<const collection::TGSPage*>(form_.GSPages1->Tabs().Objects(tab));
        allowChange = AllowPageChange(page);
    };
}

// ---- the page switch ----------------------------------------------------------------------------

void TRecordsController::ShowPage(int index) {
    form_.GSPages1->SetActivePageIndex(index);
}

bool TRecordsController::AllowPageChange(const collection::TGSPage* page) {
    if (!form_.RequireOpenCollection()) return false;
    // The edit page opens only with a record to show; without one the stale thumbnails go too and
    // the switch is refused. Moving from the edit page to another one first posts and renders.
    if (page == form_.EditPage()) {
        if (!form_.tbl->Active() || form_.tbl->IsEmpty()) {
            host_.ClearThumbnails();
            return false;
        }
        EnterEditPage();
    } else if (form_.GSPages1->ActivePage() == form_.EditPage()) {
        LeaveEditPage();
    }
    return true;
}

void TRecordsController::EnterEditPage() {
    TScopedValue loading(form_.Loading, true);
    // The pages are built before the data source is enabled, so their controls exist when data
    // reaches them.
    form_.BuildEditPages();
    form_.Vesk->DataSource()->SetEnabled(true);
}

void TRecordsController::LeaveEditPage() {
    // This must come before the state check: a control may hand over its value only when it loses
    // the focus, and the post below has to include it.
    CommitFocusedControl();
    if (Editing(*form_.tbl)) {
        form_.tbl->Post();
        form_.PreviewDirty = true;
    }
    // The table's handlers set PreviewDirty on an insert too, so the preview can need rendering
    // though nothing was posted here. The flag is cleared after rendering, so a failure leaves it
    // set for the next time.
    if (form_.PreviewDirty) {
        host_.RenderPreview();
        form_.PreviewDirty = false;
    }
    form_.Vesk->DataSource()->SetEnabled(false);
    // The pages are built anew on the next visit, so that they take little memory meanwhile.
    if (form_.frmOptions->cbxCloseEditor->isChecked()) form_.Vesk->CloseCollection();
}

void TRecordsController::CommitFocusedControl() {
    QWidget* focused = form_.focusWidget();
    if (focused == nullptr) return;
    // Taking the focus away makes the control finish its input; giving it back leaves the user
    // where they were.
    focused->clearFocus();
    focused->setFocus();
}

void TRecordsController::PostPendingEdit() {
    if (Editing(*form_.tbl)) form_.tbl->Post();
}

// A search is undone: the records shown are again those of the explorer's node.
void TRecordsController::FilterRecordsOn(const std::string& filter) {
    if (form_.tbl->Filter() != filter) form_.tbl->SetFilter(filter);
}

// ---- the record commands ----------------------------------------------------------------------

void TRecordsController::NewRecord() {
    if (!form_.RequireOpenCollection()) return;
    // Tells the two kinds of failure apart. Before the insert has succeeded there is no record to
    // show; after it the record is already posted, so it gets its thumbnail even though the error
    // is passed on.
    bool added = false;
    try {
        TScopedValue loading(form_.Loading, true);
        TScopedValue inDataChange(form_.InDataChange, true);
        TRepaintPause pause(*form_.grdreport);
        FilterRecordsOn(form_.Collection.BaseFilter);
        // Built once the record is inserted, the pages would refresh the table to show it, and
        // that posts it: built first, they leave the new record in edit.
        form_.BuildEditPages();
        // The table's handlers file the record under the collection and the explorer's node and
        // post it, so it has its item id from here on.
        form_.tbl->Insert();
        added = true;
        MarkModifiedSincePublish(*form_.tbl);
        ShowPage(1);
    } catch (...) {
        if (added) AddNewRecordThumbnail();
        throw;
    }
    // By now the scope above has ended, so Loading, InDataChange and the grid's painting are back
    // to what they were. The same holds in the catch block.
    AddNewRecordThumbnail();
    FocusFirstField();
}

void TRecordsController::FocusFirstField() {
    collection::TGSPages* pages = form_.Vesk->PageControl();
    QWidget* page = pages != nullptr ? pages->ActivePage() : nullptr;
    if (page == nullptr) return;
    // The focus chain is a ring through the whole window, so the walk ends when it is back at
    // page. Widgets outside the page are passed over; the first enabled, visible one that Tab can
    // reach gets the focus.
    for (QWidget* widget = page->nextInFocusChain(); widget != page;
         widget = widget->nextInFocusChain()) {
        if (page->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) &&
            widget->isEnabled() && widget->isVisibleTo(page)) {
            widget->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void TRecordsController::SaveRecord() {
    if (!form_.RequireOpenCollection()) return;
    // The focused control hands over its value first, or the post would miss the text still being
    // typed.
    CommitFocusedControl();
    {
        TScopedValue loading(form_.Loading, true);
        PostPendingEdit();
    }
    // With no record left to edit, the first page is shown and the old pictures and preview are
    // cleared.
    if (form_.tbl->IsEmpty()) {
        ShowPage(0);
        host_.ClearThumbnails();
        host_.ClearPreview();
    }
}

void TRecordsController::DeleteRecord() {
    if (!form_.RequireOpenCollection()) return;
    if (form_.tbl->IsEmpty()) {
        collection::ShowMessage("There is no record to delete.");
        return;
    }
    // The user is asked only when the option is ticked; otherwise the record is deleted at once.
    if (form_.frmOptions->cbxConfirmDelete->isChecked() &&
        !collection::Confirm(DeleteQuestion("Delete selected record?",
                                                RecordName(form_.Collection, *form_.tbl)))) {
        return;
    }
    {
        TScopedValue loading(form_.Loading, true);
        PostPendingEdit();
        // What follows the record on screen becomes current, as F6 would have found it.
        const int deleted = form_.tbl->RecNo() - 1;
        // The neighbour is looked up before the delete, while the record still has its place in
        // the grid. The one after it is preferred, then the one before it; if both are negative,
        // the current record is not moved.
        int following = host_.GridNeighbourOfCurrentRecord(1);
        if (following < 0) following = host_.GridNeighbourOfCurrentRecord(-1);
        try {
            DeleteAndLogRecord(*form_.Koralind, *form_.tbl, form_.Collection.CID);
        } catch (...) {
            // The transaction put the record back; the table's buffers learn of it.
            form_.tbl->Refresh();
            throw;
        }
        form_.tbl->Refresh();
        // ftbl is refreshed along with tbl because Duplicate looks up its source record there.
        form_.ftbl->Refresh();
        // following and deleted count from 0, RecNo from 1. Deleting RecNo 5 gives deleted 4; a
        // neighbour in row 5 moves up one and is now RecNo 5, while one in row 3 keeps its place
        // and is RecNo 4.
        if (following >= 0) form_.tbl->SetRecNo(following > deleted ? following : following + 1);
    }
    host_.RenderPreview();
}

void TRecordsController::DuplicateRecord() {
    if (!form_.RequireOpenCollection()) return;
    // While this is set, the table's AfterInsert leaves out the explorer node's values, so the
    // copy takes its fields from the source alone. The scope resets it on an error too.
    TScopedValue duplicating(duplicating_, true);
    try {
        Duplicate();
    } catch (...) {
        // A copy that failed may have moved the current record, so the preview is rendered on this
        // path as well.
        host_.RenderPreview();
        throw;
    }
    host_.RenderPreview();
}

void TRecordsController::Duplicate() {
    sql::TOSTRELTable& records = *form_.tbl;
    sql::TOSTRELTable& sources = *form_.ftbl;
    // The source is read through ftbl, not tbl, so text still being typed must be posted before it
    // can be copied.
    PostPendingEdit();
    if (records.IsEmpty()) {
        collection::ShowMessage("There is no record to duplicate.");
        return;
    }
    const std::string collectionFilter = "cid=" + std::to_string(form_.Collection.CID);
    // ftbl is opened up to the whole collection and refreshed, so that it finds the record
    // whatever it was filtered on and with the values just posted.
    sources.SetFilter(collectionFilter);
    sources.Refresh();
    const std::int32_t sourceId = ItemIdOf(records);
    if (!sources.Locate("ITEMID", platform::Variant(sourceId), {})) return;

    std::int32_t itemId = 0;
    std::string caption;
    {
        TScopedValue loading(form_.Loading, true);
        // This comes before shown is read below, so the filter put back after the copy is the
        // explorer node's and not that of a search.
        FilterRecordsOn(form_.Collection.BaseFilter);
        TScopedValue inDataChange(form_.InDataChange, true);
        {
            TRepaintPause pause(*form_.grdreport);
            // The copy has no group values until its fields are copied: it is made where every
            // record of the collection shows.
            const std::string shown = records.Filter();
            records.SetFilter(collectionFilter);
            try {
                records.Insert();
                MarkModifiedSincePublish(records);
                // The id is known already, because the table's AfterInsert has posted the new
                // record and put it back in edit. The field copy below leaves it alone.
                itemId = ItemIdOf(records);
                CopyRecordFields(sources, records);
                if (!form_.Collection.CaptionField.empty()) {
                    caption = DuplicateCaption(sources.FieldByName(form_.Collection.CaptionField).AsString(),
                                               form_.frmOptions->cbxCopyof->isChecked());
                    records.FieldByName(form_.Collection.CaptionField).SetAsString(caption);
                }
                // The field copy also brought over the source's publish mark; BeforePost sets it
                // again during this post.
                records.Post();
            } catch (...) {
                // The grid shows what it showed before; the copy's values are dropped.
                records.Cancel();
                records.SetFilter(shown);
                throw;
            }
            records.SetFilter(shown);
            // Changing the filter can move the current record, so the copy is found again by its
            // id.
            records.Locate("ITEMID", platform::Variant(itemId), {});
        }
        records.Refresh();
        // The list rows follow once the copy itself is posted. They have a transaction of their
        // own, so an error here leaves the copied record in place.
        CopyListRows(*form_.Koralind, form_.Collection.CID, sourceId, itemId);
        if (form_.ThumbsValid) host_.AddCopiedThumbnail(sourceId, itemId, caption);
    }
}

void TRecordsController::AddNewRecordThumbnail() {
    // Only a visible thumbnail view gets the new entry. Its caption is empty when the collection
    // names no caption field.
    if (!host_.ThumbnailViewShown()) return;
    const std::string caption = form_.Collection.CaptionField.empty()
                                    ? std::string()
                                    : form_.tbl->FieldByName(form_.Collection.CaptionField).AsString();
    host_.AddBlankThumbnail(ItemIdOf(*form_.tbl), caption);
}

// ---- the clipboard
// --------------------------------------------------------------------------------

namespace {

void RunClipboardCommand(QWidget* focused, const char* command) {
    if (QWidget* target = ClipboardTarget(focused)) {
        // The command is looked up by name among the widget's slots and runs before this returns.
        // A widget without such a slot is left as it is, and the result is not checked.
        QMetaObject::invokeMethod(target, command, Qt::DirectConnection);
    }
}

}  // namespace

void TRecordsController::Cut() {
    // The form's own focus widget is asked for, so the command goes to a control in this window,
    // not to one in another window.
    RunClipboardCommand(form_.focusWidget(), "cut");
}
void TRecordsController::Copy() {
    RunClipboardCommand(form_.focusWidget(), "copy");
}
void TRecordsController::Paste() {
    RunClipboardCommand(form_.focusWidget(), "paste");
}

}  // namespace koralind::app

#include "platform/db/field.h"
#include "app/collections/collections_controller.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QKeyEvent>
#include <QListWidget>
#include <QToolButton>
#include <string>

#include "app/addins/addins_controller.h"
#include "app/browser/browser_controller.h"
#include "app/collections/collection_deletion.h"
#include "app/collections/creating_collection_form.h"
#include "app/collections/new_collection_form.h"
#include "app/collections/template_manager_form.h"
#include "app/common/modal_dialogs.h"
#include "app/links/links_controller.h"
#include "app/preview/preview_controller.h"
#include "app/settings/options_form.h"
#include "app/shell/main_window.h"
#include "collection/install/collection_error.h"
#include "collection/pages/koralind.h"
#include "app/thumbnails/thumbnails_controller.h"
#include "collection/common/prompts.h"
#include "collection/controls/tabs/gs_custom_pages.h"
#include "collection/install/template_checks.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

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
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TCollectionsController& controller_;
};

}  // namespace

TCollectionsController::TCollectionsController(TForm1& form) : QObject(&form), form_(form) {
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
    connect(actNewCollection, &QAction::triggered, this, [this] { ShowTemplateManager(); });
    connect(actEditCollection, &QAction::triggered, this, [this] { EditCollectionProperties(); });
    connect(actDeleteCollection, &QAction::triggered, this, [this] { DeleteCollection(); });
    connect(actCollectionOptions, &QAction::triggered, this, [this] { CollectionOptions(); });
    connect(actManageTemplates, &QAction::triggered, this, [this] { ShowTemplateManager(); });
    connect(form.lvcollections, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { OpenCollection(*item); });
    form.lvcollections->installEventFilter(new TDeleteKeyFilter(this, *this));
    form.lvcollections->setContextMenuPolicy(Qt::ActionsContextMenu);
    form.lvcollections->addAction(actEditCollection);
}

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
    form_.lvcollections->clear();
    QIcon lastIcon;
    for (; !table.Eof(); table.Next()) {
        auto* item = new QListWidgetItem(
            QString::fromStdString(table.FieldByName("FriendlyName").AsString()), form_.lvcollections);
        item->setData(Qt::UserRole, table.FieldByName("CID").AsInteger());
        const QString iconFile =
            QString::fromStdString(form_.AppPath + "icons/" + table.FieldByName("Icon").AsString());
        // Collection icons are small; the list shows them at 32 by 32.
        const QPixmap picture(iconFile);
        if (QFileInfo(iconFile).isFile() && !picture.isNull()) {
            lastIcon = QIcon(picture.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        item->setIcon(lastIcon);
    }
    if (form_.lvcollections->count() == 0 &&
        collection::Confirm("You do not appear to have any collections. Would you like to create "
                            "one now?")) {
        ShowTemplateManager();
    }
}

void TCollectionsController::OpenSelectedCollection() {
    QListWidgetItem* item = form_.lvcollections->currentItem();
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
    TfrmCreatingCollection busy(&form, "Opening Collection", "Opening Collection " + caption + "...");
    form.Busy = true;
    try {
        if (form.CurrentCID != -1 && form.frmOptions->cbxRememberColumns->isChecked()) {
            form.Browser->SaveGridColumns();
        }
        form.Browser->ClearSearch();
        form.SetStatusText(3, "");
        form.Browser->ClearExplorerTree();
        form.GroupValues.clear();
        form.GSPages1->SetActivePageIndex(0);

        sql::TOSTRELTable& row = *form.collections;
        if (!row.Locate("CID", platform::Variant(cid), {})) {
            throw collection::ECollectionError("The collection " + caption + " no longer exists.");
        }
        const std::string tableName = row.FieldByName("tablename").AsString();
        collection::CheckItemTableName(tableName);
        form.GroupedFields = CommaText(row.FieldByName("groupedfields").AsString());
        form.Loading = true;

        ClearFilter(*form.ftbl);
        ClearFilter(*form.tbl);
        form.Vesk->CloseCollection();
        form.tbl->Close();
        form.Browser->RemoveGridColumns();

        form.tbl->SetTableName(tableName);
        form.DataTableName = tableName;
        form.CaptionField = row.FieldByName("previewcaptionfield").AsString();
        form.ftbl->Close();

        FilterOn(*form.tblWebLinks, cidFilter);
        form.Links->RefreshWebLinks();

        form.PictureField = row.FieldByName("PreviewPictureField").AsString();
        const bool pictures = !form.CaptionField.empty() && !form.PictureField.empty();
        form.btnThumbnailView->setEnabled(pictures);
        form.btnSlideshow->setEnabled(pictures);

        form.ftbl->SetTableName(tableName);
        form.Vesk->SetCollection(cid);
        form.tbl->Open();
        form.ftbl->Open();
        form.BuildEditPages();

        form.ShowGridView();

        FilterOn(*form.ftbl, cidFilter);
        FilterOn(*form.tbl, cidFilter);
        form.BaseFilter = cidFilter;

        form.SetCollectionCaption(" " + caption);
        form.CollectionName = caption;
        form.CurrentTID = row.FieldByName("tid").AsString();
        form.CurrentBaseTID = row.FieldByName("basetid").AsString();
        form.OnlineEnabled = row.FieldByName("onlineenabled").AsBoolean();
        form.CurrentCID = cid;

        form.Preview->RefreshReports();
        form.Browser->RebuildExplorerTree();
        form.AddIns->BuildAddInsMenu();
        form.repaint();
        form.tbl->First();
        form.Browser->FillSearchNames();
        form.Browser->LoadGridColumns();
        form.repaint();

        form.Busy = false;
        form.Loading = false;
        form.Browser->RebuildExplorerTree();
        form.Preview->LoadDefaultPreview();
        form.Preview->RenderPreview();
        form.Busy = false;
        form.Loading = false;
    } catch (...) {
        form.Busy = false;
        form.Loading = false;
        try {
            CloseCollection();
        } catch (...) {
            // The failure of the opening is the one the user hears of.
        }
        throw;
    }
}

void TCollectionsController::CloseCollection() {
    TForm1& form = form_;
    form.SetCollectionCaption("");
    form.Loading = true;
    form.ShowSidePanel(TForm1::spCollections);
    form.ThumbsValid = false;
    form.ShowThumbnailView();

    form.SetStatusText(3, " ");
    form.Links->ClearWebLinks();
    form.Preview->ClearReports();
    form.Thumbnails->ClearThumbnails();
    form.Browser->ClearExplorerTree();
    form.GSPages1->SetActivePageIndex(0);
    form.GroupedFields.clear();

    form.tbl->Close();
    form.ftbl->Close();
    ClearFilter(*form.tbl);
    ClearFilter(*form.ftbl);
    form.Vesk->CloseCollection();
    form.Browser->RemoveGridColumns();
    form.Vesk->CloseCollection();
    form.Preview->ClearPreview();

    form.Vesk->SetCollection(-1);
    form.CurrentCID = -1;
    form.Loading = false;
    form.AddIns->BuildAddInsMenu();
}

void TCollectionsController::DeleteCollection() {
    if (form_.CurrentCID != -1) {
        collection::ShowMessage("You must close any opened collection first.");
        return;
    }
    QListWidgetItem* item = form_.lvcollections->currentItem();
    if (item == nullptr || !item->isSelected()) {
        form_.ShowSidePanel(TForm1::spCollections);
        collection::ShowMessage("You must select a collection first.");
        return;
    }
    if (!collection::Confirm("Delete selected collection (the collection selected in the "
                             "collections window)? (You cannot undo this action and all records "
                             "and data for the collection will be deleted)")) {
        return;
    }
    const std::int32_t cid = item->data(Qt::UserRole).toInt();
    const std::string caption = item->text().toStdString();
    CloseCollection();
    {
        TfrmCreatingCollection busy(&form_, "Deleting Collection",
                                    "Deleting Collection " + caption + "...");
        DeleteCollectionData(*form_.Koralind, cid);
    }
    RefreshCollections();
}

void TCollectionsController::EditCollectionProperties() {
    QListWidgetItem* item = form_.lvcollections->currentItem();
    if (item == nullptr || !item->isSelected()) return;
    EditProperties(item->data(Qt::UserRole).toInt());
}

void TCollectionsController::CollectionOptions() {
    if (!form_.RequireOpenCollection()) return;
    EditProperties(form_.CurrentCID);
}

void TCollectionsController::EditProperties(std::int32_t cid) {
    {
        TfrmNewCollection dialog(form_);
        dialog.EditedCID = cid;
        dialog.LoadCollection();
        ExecModal(dialog);
    }
    RefreshCollections();
}

void TCollectionsController::ShowTemplateManager() {
    TfrmTemplateMan manager(form_);
    manager.FillTemplates();
    ExecModal(manager);
}

}  // namespace koralind::app

#include "app/browser/browser_controller.h"

#include <QCheckBox>
#include <QToolButton>

#include "app/browser/grid_columns_table.h"
#include "app/browser/record_grid.h"
#include "app/common/modal_dialogs.h"
#include "app/common/record_filter.h"
#include "app/common/wrapping_bar_layout.h"
#include "app/explorer/explorer_host.h"
#include "app/explorer/explorer_tree.h"
#include "app/explorer/grouping_controller.h"
#include "app/explorer/grouping_dialog.h"
#include "app/preview/preview_controller.h"
#include "app/search/search_bar.h"
#include "app/settings/options_form.h"
#include "app/shell/main_window.h"
#include "app/thumbnails/thumbnails_controller.h"
#include "collection/common/prompts.h"
#include "collection/controls/tabs/gs_custom_pages.h"
#include "collection/install/database_access.h"
#include "platform/db/field.h"
#include "platform/scoped_value.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

class TWindowExplorerHost : public explorer::IExplorerHost {
public:
    explicit TWindowExplorerHost(TForm1& form) : form_(form) {}
    bool RequireOpenCollection() override { return form_.RequireOpenCollection(); }
    platform::db::TDataSet& ItemTable() override { return *form_.ftbl; }
    std::vector<std::string> GroupedFields() const override { return form_.GroupedFields; }
    // The collection's row keeps them as comma text, read back when it opens.
    void SetGroupedFields(const std::vector<std::string>& fields) override {
        std::string commaText;
        for (const std::string& field : fields) commaText += (commaText.empty() ? "" : ",") + field;
        sql::TOSTRELTable& row = *form_.collections;
        if (!row.Locate("CID", platform::Variant(form_.CurrentCID), {})) return;
        row.Edit();
        row.FieldByName("groupedfields").SetAsString(commaText);
        row.Post();
        row.FlushBuffers();
        form_.GroupedFields = fields;
        form_.Browser->RebuildExplorerTree();
    }

private:
    TForm1& form_;
};

std::int32_t CurrentItemId(const sql::TOSTRELTable& table) {
    if (!table.Active() || table.IsEmpty()) return -1;
    const platform::db::TField* itemId = table.FindField("ITEMID");
    return itemId != nullptr ? itemId->AsInteger() : -1;
}

QToolButton* BarButton(QWidget* bar, const char* name, const QString& text, const QString& hint) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    return button;
}

}  // namespace

TBrowserController::TBrowserController(TForm1& form)
    : QObject(&form), Grid(new TRecordGrid(form, this)), form_(form) {
    TActionList& actions = *form.ActionList1;
    actPriorRecord = NewAction(*this, actions, "actPriorRecord", "Prior Record", Qt::Key_F5);
    actNextRecord = NewAction(*this, actions, "actNextRecord", "Next Record", Qt::Key_F6);
    actCustomizeExplorer =
        NewAction(*this, actions, "actCustomizeExplorer", "Customize Collection Explorer");
    actSearchBar = NewAction(*this, actions, "actSearchBar", "Display Search Bar");
    actSearchBar->setCheckable(true);
    actGroupPanel = NewAction(*this, actions, "actGroupPanel", "Toggle Grid Group Panel Visible");
    actGroupPanel->setCheckable(true);
    connect(actPriorRecord, &QAction::triggered, this, [this] { PriorRecord(); });
    connect(actNextRecord, &QAction::triggered, this, [this] { NextRecord(); });
    connect(actCustomizeExplorer, &QAction::triggered, this, [this] { CustomizeExplorer(); });
    connect(actSearchBar, &QAction::triggered, this, [this] { ToggleSearchBar(); });
    connect(actGroupPanel, &QAction::toggled, this,
            [this](bool visible) { ShowGroupPanel(visible); });
    connect(form.btnGridView, &QToolButton::clicked, this, [this] { GridViewClicked(); });
    connect(form.btnThumbnailView, &QToolButton::clicked, this, [this] { ThumbnailViewClicked(); });

    // The grid's buttons on the navigation bar, after the view buttons.
    auto* bar = static_cast<TWrappingBarLayout*>(form.BrowserBar->layout());
    int place = bar->indexOf(form.btnSlideshow) + 1;
    bar->insertWidget(place++, &Grid->CustomizeButton());
    QToolButton* groupPanel =
        BarButton(form.BrowserBar, "btnGroupPanel", QStringLiteral("Group Panel"),
                  QStringLiteral("Toggle Grid Group Panel Visible"));
    actGroupPanel->setIconText(QStringLiteral("Group Panel"));
    groupPanel->setDefaultAction(actGroupPanel);
    bar->insertWidget(place++, groupPanel);
    QToolButton* prior = BarButton(form.BrowserBar, "btnPriorRecord", QStringLiteral("\u25C0"),
                                   QStringLiteral("Previous Record (Based on sort. Shortcut F5)"));
    connect(prior, &QToolButton::clicked, this, [this] { PriorRecord(); });
    bar->insertWidget(place++, prior);
    QToolButton* next = BarButton(form.BrowserBar, "btnNextRecord", QStringLiteral("\u25B6"),
                                  QStringLiteral("Next Record (Based on sort. Shortcut F6)"));
    connect(next, &QToolButton::clicked, this, [this] { NextRecord(); });
    bar->insertWidget(place++, next);
    auto* favourites = new QWidget(form.BrowserBar);
    favourites->hide();
    btnFavorites = BarButton(favourites, "btnFavorites", QStringLiteral("Favourite"), QString());
    btnFavorites->setCheckable(true);
    btnFavorites->setEnabled(false);

    form.tbl->AfterScroll = [this](platform::db::TDataSet*) { TableScrolled(); };
    explorerHost_ = std::make_unique<TWindowExplorerHost>(form);
    Grouping = new explorer::TGroupingController(*explorerHost_, &form);
    Grouping->RunDialog = [](explorer::TfrmCollection& dialog) {
        return ExecModal(dialog) == QDialog::Accepted;
    };
    Explorer = new explorer::TExplorerTree(form);
    SearchBar = new search::TSearchBar(form, *actSearchBar);
}

TBrowserController::~TBrowserController() = default;

void TBrowserController::SaveGridColumns() {
    if (form_.CurrentCID == -1 || Grid->Model().Columns().empty()) return;
    const platform::TScopedValue<bool> busy(form_.Busy, true);
    WriteGridColumns(*form_.Koralind, form_.CurrentCID, Grid->PlacedColumns());
}

void TBrowserController::LoadGridColumns() {
    const platform::TScopedValue<bool> busy(form_.Busy, true);
    std::unique_ptr<sql::TOSTRELQuery> rows =
        collection::NewQuery(*form_.Koralind, GridColumnsSelect(form_.CurrentCID));
    rows->Open();
    std::vector<TGridColumn> columns = ReadGridColumns(*rows);
    rows->Close();
    Grid->SetColumns(std::move(columns));
}

void TBrowserController::RemoveGridColumns() {
    Grid->RemoveColumns();
}
void TBrowserController::ClearExplorerTree() {
    Explorer->Clear();
}
void TBrowserController::RebuildExplorerTree() {
    Explorer->Rebuild();
}
void TBrowserController::ClearSearch() {
    SearchBar->ClearSearch();
}
void TBrowserController::FillSearchNames() {
    SearchBar->FillSearchNames();
}
void TBrowserController::ApplyGridMode(bool partialLoad) {
    Grid->SetReadAll(!partialLoad);
}

void TBrowserController::ShowGroupPanel(bool visible) {
    form_.GroupPanelSlot->setVisible(visible);
    if (actGroupPanel->isChecked() != visible) actGroupPanel->setChecked(visible);
    if (form_.frmOptions != nullptr) form_.frmOptions->GroupVisible->setChecked(visible);
}

void TBrowserController::PriorRecord() {
    if (!form_.RequireOpenCollection()) return;
    form_.tbl->Prior();
    form_.Thumbnails->SelectThumbnailOf(CurrentItemId(*form_.tbl));
}

void TBrowserController::NextRecord() {
    if (!form_.RequireOpenCollection()) return;
    form_.tbl->Next();
    form_.Thumbnails->SelectThumbnailOf(CurrentItemId(*form_.tbl));
}

void TBrowserController::GridViewClicked() {
    form_.SetStatusText(0, "");
    form_.ShowGridView();
    form_.lvstamps->setViewMode(QListView::ListMode);
}

void TBrowserController::ThumbnailViewClicked() {
    form_.ShowThumbnailView();
    form_.lvstamps->setViewMode(QListView::IconMode);
    if (form_.Loading) return;
    if (!form_.ThumbsValid) form_.Thumbnails->RefreshThumbnails();
    form_.Thumbnails->SelectThumbnailOf(CurrentItemId(*form_.tbl));
}

void TBrowserController::TableScrolled() {
    if (form_.Busy || form_.Loading) return;
    ShowRecordCount(form_);
    form_.PreviewDirty = true;
    const platform::db::TField* favourite = form_.tbl->FindField("kvFavorites");
    btnFavorites->setChecked(favourite != nullptr && !form_.tbl->IsEmpty() &&
                             favourite->AsBoolean());
    if (form_.GSPages1->ActivePageIndex() == 0) form_.Preview->RenderPreview();
}

void TBrowserController::CustomizeExplorer() {
    Grouping->CustomizeExplorer();
}
void TBrowserController::ToggleSearchBar() {
    SearchBar->ToggleBar();
}

}  // namespace koralind::app

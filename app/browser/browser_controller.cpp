/*
 * Connects the record grid, the record and view buttons and their actions to the main form and its
 * table. Keys and buttons for the prior and next record meet in StepRecord, which moves the table
 * and has the host select the matching thumbnail; the form's CurrentRecordChanged signal leads to
 * TableScrolled for the rest. form_.Busy is the shared guard: loading and saving columns raise it,
 * and the slots for scrolling and changed records do nothing meanwhile.
 */
#include "app/browser/browser_controller.h"

#include <QCheckBox>
#include <QToolButton>

#include "app/browser/browser_host.h"
#include "app/browser/grid_columns_table.h"
#include "app/browser/record_grid.h"
#include "app/shell/record_filter.h"
#include "app/common/wrapping_bar_layout.h"
#include "app/settings/options_form.h"
#include "app/shell/main_window.h"
#include "collection/common/prompts.h"
#include "collection/controls/tabs/gs_custom_pages.h"
#include "collection/install/database_access.h"
#include "platform/db/field.h"
#include "platform/scoped_value.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

// Gives -1 when there is no record to name: the table is closed, empty or has no ITEMID field.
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

// The form is the QObject parent and so deletes this controller. TRecordGrid receives this before
// the actions, form_ and host_ are set, so its constructor may keep the pointer but must not use
// those members.
TBrowserController::TBrowserController(TForm1& form, IBrowserHost& host)
    : QObject(&form), Grid(new TRecordGrid(form, this)), form_(form), host_(host) {
    TActionList& actions = *form.ActionList1;
    actPriorRecord = NewAction(*this, actions, "actPriorRecord", "Prior Record", Qt::Key_F5);
    actNextRecord = NewAction(*this, actions, "actNextRecord", "Next Record", Qt::Key_F6);
    actGroupPanel = NewAction(*this, actions, "actGroupPanel", "Toggle Grid Group Panel Visible");
    actGroupPanel->setCheckable(true);
    connect(actPriorRecord, &QAction::triggered, this, [this] { PriorRecord(); });
    connect(actNextRecord, &QAction::triggered, this, [this] { NextRecord(); });
    // Unlike triggered, toggled also fires when code calls setChecked, so the panel follows the
    // action however its state changes.
    connect(actGroupPanel, &QAction::toggled, this,
            [this](bool visible) { ShowGroupPanel(visible); });
    connect(form.btnGridView, &QToolButton::clicked, this, [this] { GridViewClicked(); });
    connect(form.btnThumbnailView, &QToolButton::clicked, this, [this] { ThumbnailViewClicked(); });

    // The grid's buttons on the navigation bar, after the view buttons.
    auto* bar = static_cast<TWrappingBarLayout*>(form.BrowserBar->layout());
    // Each insertion advances place to keep the buttons in order: with btnSlideshow at 4, the
    // customize button goes to 5, the group panel to 6, prior to 7 and next to 8.
    int place = bar->indexOf(form.btnSlideshow) + 1;
    bar->insertWidget(place++, &Grid->CustomizeButton());
    QToolButton* groupPanel =
        BarButton(form.BrowserBar, "btnGroupPanel", QStringLiteral("Group Panel"),
                  QStringLiteral("Toggle Grid Group Panel Visible"));
    // setDefaultAction takes the button's label from the action's icon text; without this line the
    // long action text would appear on the bar.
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
    // Disabled, so a click cannot flip it; its state is set from the current record in
    // TableScrolled.
    btnFavorites->setEnabled(false);

    connect(&form, &TForm1::CurrentRecordChanged, this, [this] { TableScrolled(); });
    connect(&form, &TForm1::RecordsChanged, this, [this] {
        if (!form_.Busy) ShowRecordCount(form_);
    });
    // An empty collection never scrolls, which is when the count is shown otherwise.
    connect(&form, &TForm1::CollectionOpened, this, [this] { ShowRecordCount(form_); });
}

void TBrowserController::SaveGridColumns() {
    // CID -1 means no open collection. An empty column list is not written either, so a grid
    // without columns cannot overwrite a stored layout.
    if (form_.Collection.CID == -1 || Grid->Model().Columns().empty()) return;
    const platform::TScopedValue<bool> busy(form_.Busy, true);
    WriteGridColumns(*form_.Koralind, form_.Collection.CID, Grid->PlacedColumns());
}

void TBrowserController::LoadGridColumns() {
    const platform::TScopedValue<bool> busy(form_.Busy, true);
    std::unique_ptr<sql::TOSTRELQuery> rows =
        collection::NewQuery(*form_.Koralind, GridColumnsSelect(form_.Collection.CID));
    rows->Open();
    // The columns are read out into their own list before the query closes, and the grid is built
    // from that list.
    std::vector<TGridColumn> columns = ReadGridColumns(*rows);
    rows->Close();
    Grid->SetColumns(std::move(columns), form_.Collection.SortField);
}

void TBrowserController::RemoveGridColumns() {
    Grid->RemoveColumns();
}
void TBrowserController::ApplyGridMode(bool partialLoad) {
    Grid->SetReadAll(!partialLoad);
}

void TBrowserController::ShowGroupPanel(bool visible) {
    form_.GroupPanelSlot->setVisible(visible);
    // setChecked fires toggled, which calls this method again; by then the action already equals
    // visible, so the inner call skips this line and the recursion ends after one round.
    if (actGroupPanel->isChecked() != visible) actGroupPanel->setChecked(visible);
    if (form_.frmOptions != nullptr) form_.frmOptions->GroupVisible->setChecked(visible);
}

void TBrowserController::PriorRecord() { StepRecord(-1); }

void TBrowserController::NextRecord() { StepRecord(1); }

void TBrowserController::StepRecord(int step) {
    if (!form_.RequireOpenCollection()) return;
    sql::TOSTRELTable& table = *form_.tbl;
    if (form_.GridViewShown()) {
        // A pending edit is posted first: it may move its record to another place in the grid.
        table.CheckBrowseMode();
        // Grid positions count from 0 and record numbers from 1, so position 0 becomes record 1. A
        // negative position means there is no neighbour, and the record stays.
        const int position = Grid->NeighbourOfCurrentRecord(step);
        if (position >= 0) table.SetRecNo(position + 1);
    } else if (step > 0) {
        table.Next();
    } else {
        table.Prior();
    }
    // Runs even when the record did not move, which brings the thumbnail selection back to the
    // current record.
    host_.SelectThumbnailOf(CurrentItemId(table));
}

void TBrowserController::GridViewClicked() {
    form_.SetStatusText(0, "");
    form_.ShowGridView();
    form_.lvstamps->setViewMode(QListView::ListMode);
}

void TBrowserController::ThumbnailViewClicked() {
    // The view must be shown before RefreshThumbnails, which builds only for a visible view. The
    // selection comes last so that it applies to the rebuilt thumbnails.
    form_.ShowThumbnailView();
    form_.lvstamps->setViewMode(QListView::IconMode);
    // While loading, only the view is switched; nothing is built or selected.
    if (form_.Loading) return;
    if (!form_.ThumbsValid) host_.RefreshThumbnails();
    host_.SelectThumbnailOf(CurrentItemId(*form_.tbl));
}

void TBrowserController::TableScrolled() {
    if (form_.Busy || form_.Loading) return;
    ShowRecordCount(form_);
    form_.PreviewDirty = true;
    const platform::db::TField* favourite = form_.tbl->FindField("kvFavorites");
    // A missing field or an empty table reads as no favourite, and both are tested before the
    // value is read.
    btnFavorites->setChecked(favourite != nullptr && !form_.tbl->IsEmpty() &&
                             favourite->AsBoolean());
}

}  // namespace koralind::app

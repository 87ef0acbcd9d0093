/*
 * Keeps a table view and the dataset behind it in step, in both directions. The data link reports
 * changes and moves of the dataset, which FollowDataSet and SelectCurrentRecord carry into the
 * model and the selection; a row picked in the view moves the table through PickRow. The model
 * holds the columns' widths, visibility and grouping, and the header is brought in line with them
 * by ApplyHeader and read back by RememberHeader. Two flags, selecting_ and applyingHeader_, keep
 * the object's own changes from being taken for the user's. Header drags are made in eventFilter.
 */
#include "app/browser/record_grid.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QLayout>
#include <QMouseEvent>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <numeric>
#include <utility>

#include "app/browser/cell_text_widths.h"
#include "app/browser/grid_column_chooser.h"
#include "app/browser/grid_column_widths.h"
#include "app/browser/grid_group_panel.h"
#include "app/browser/group_row_delegate.h"
#include "app/shell/main_window.h"
#include "collection/common/prompts.h"
#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

constexpr int kDefaultColumnWidth = 100;
// The rows whose values a column is widened for, from the top: the first block of records, which
// the grid reads for its first page anyway.
constexpr int kMeasuredRows = TRecordGridModel::kBlockRows;
// A cell's margins left and right of its text, and the room a header keeps for its sort mark.
constexpr int kCellMargins = 12;
constexpr int kSortMarkRoom = 16;
// Pressing this close to a section's edge resizes it rather than dragging it.
constexpr int kResizeMargin = 5;

}  // namespace

// The form's grid, table and panel slot are used here at once, so they must exist already, and the
// slot must have a layout.
TRecordGrid::TRecordGrid(TForm1& form, QObject* parent)
    : QObject(parent),
      form_(form),
      view_(*form.grdreport),
      header_(*form.grdreport->horizontalHeader()),
      model_(new TRecordGridModel(this)),
      ownSource_(std::make_unique<TTableRecordSource>(*form.tbl, &link_)),
      guards_(form.Busy, form.Loading) {
    model_->SetSource(ownSource_.get());
    view_.setModel(model_);
    // A view does not take ownership of its delegate; the constructor of TGroupRowDelegate makes
    // the view its parent, which deletes it.
    view_.setItemDelegate(new TGroupRowDelegate(view_));
    view_.setTextElideMode(Qt::ElideRight);
    view_.setWordWrap(false);
    view_.setSelectionMode(QAbstractItemView::SingleSelection);
    view_.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Widths are the collection's own: the last column is not stretched into them.
    header_.setStretchLastSection(false);
    // The header's own dragging is off because eventFilter starts a real drag instead, which can
    // also end on the group panel.
    header_.setSectionsMovable(false);
    header_.setHighlightSections(false);
    headerViewport_ = header_.viewport();
    headerViewport_->setAcceptDrops(true);
    headerViewport_->installEventFilter(this);
    gridViewport_ = view_.viewport();
    gridViewport_->installEventFilter(this);

    groupPanel_ = new TGridGroupPanel(form.GroupPanelSlot);
    form.GroupPanelSlot->layout()->addWidget(groupPanel_);
    form.GroupPanelSlot->hide();
    groupPanel_->OnDropped = [this](int column, int position, bool fromPanel) {
        DropOnGroupPanel(column, position, fromPanel);
    };
    groupPanel_->OnGroupDragStarted = [this](int column) { StartGroupDrag(column); };
    groupPanel_->OnGroupDragEnded = [this](int column, bool dropped) { EndGroupDrag(column, dropped); };

    chooser_ = new TGridColumnChooser(&form);
    chooser_->OnShownChanged = [this](int column, bool shown) { SetColumnShown(column, shown); };
    customizeButton_ = new QToolButton(form.BrowserBar);
    customizeButton_->setObjectName(QStringLiteral("btnCustomizeColumns"));
    customizeButton_->setText(QStringLiteral("Columns"));
    customizeButton_->setToolTip(QStringLiteral("Customize Grid Columns"));
    customizeButton_->setCheckable(true);
    customizeButton_->setAutoRaise(true);
    connect(customizeButton_, &QToolButton::toggled, this, [this](bool down) { ShowColumnChooser(down); });
    connect(chooser_, &QDialog::finished, this, [this] {
        // Without the blocker, unchecking would emit toggled and call ShowColumnChooser while the
        // dialog is still finishing.
        const QSignalBlocker quiet(customizeButton_);
        customizeButton_->setChecked(false);
        guards_.CustomizingEnded();
    });

    // A model reset makes the header set up its sections anew, so order and widths are saved
    // before it and put back after it. Both handlers are connected after setModel, so the view's
    // own handling of the reset has run when ApplyHeader starts.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { RememberHeader(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        ApplyHeader();
        SelectCurrentRecord();
    });
    connect(&header_, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // Hiding a section reports width 0; storing that would lose the width the column should
        // have when shown again.
        if (applyingHeader_ || width <= 0) return;
        const TGridColumn& current = model_->Columns().at(column);
        model_->SetColumnLayout(column, width, current.Visible);
    });
    connect(&header_, &QHeaderView::sectionMoved, this, [this] {
        // Moves made by ApplyHeader and DropHeaderOnColumn run under this flag; the latter saves
        // the header itself.
        if (applyingHeader_) return;
        RememberHeader();
        guards_.ColumnMoved();
    });
    connect(view_.selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // SelectCurrentRecord changes the current row too. Without the flag its selection
                // would come back here and try to move the table.
                if (!selecting_ && current.isValid()) PickRow(current.row());
            });
    connect(&view_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (model_->IsGroupRow(index.row())) model_->ToggleGroup(index.row());
    });

    link_.OnChanged = [this](bool recordsEdited) { FollowDataSet(recordsEdited); };
    // Noted while the record is still current: RemoveLeftRecord needs its position once the record
    // is gone.
    link_.OnLeaving = [this] { leftPosition_ = CurrentPosition(); };
    link_.OnScrolled = [this] {
        if (!RevealCurrentRecord()) SelectCurrentRecord();
    };
    // tbl keeps a block of records in its buffers, which the grid's first page comes from.
    link_.SetBufferCount(TRecordGridModel::kBlockRows);
    // Comes last, so that the callbacks and the buffer count are in place when the link gets its
    // dataset.
    link_.SetDataSource(form.dsgrid);
}

// Detached while the members its callbacks use still exist.
TRecordGrid::~TRecordGrid() { link_.SetDataSource(nullptr); }

// Changes the model's source alone. ownSource_ stays alive, and FollowDataSet goes on releasing it
// when tbl closes.
void TRecordGrid::SetSource(IGridRecordSource* source) { model_->SetSource(source); }

void TRecordGrid::SetColumns(std::vector<TGridColumn> columns, const std::string& sortField) {
    headerOrder_.clear();
    // Noted now, so that the next FollowDataSet does not take the view for a changed one and read
    // the records again.
    followedView_ = form_.tbl->Active() ? RecordViewOf(*form_.tbl) : std::string();
    model_->SetColumns(std::move(columns));
    const int sortColumn = sortField.empty() ? -1 : model_->ColumnOfField(sortField);
    // Sorting is asked for only where the model reads all records, as in SetReadAll. An empty or
    // unmatched sort field leaves the records unsorted here.
    if (sortColumn >= 0 && model_->ReadsAll()) view_.sortByColumn(sortColumn, Qt::AscendingOrder);
    FitColumns();
    FillGroupPanel();
    FillColumnChooser();
}

// Collects for each shown column its stored width, its caption's width and its widest text among
// the top rows, lets FitColumnWidths share out the room, and stores the result in the model before
// ApplyHeader puts it on the header.
void TRecordGrid::FitColumns() {
    const std::vector<TGridColumn>& columns = model_->Columns();
    const bool grouping = model_->Grouping();
    const QFontMetrics captionFont(header_.font());
    TCellTextWidths cellWidths(view_.font());
    const int captionMargins =
        2 * view_.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header_) + kSortMarkRoom;
    const int rows = std::min(model_->rowCount(), kMeasuredRows);
    std::vector<int> shown;
    std::vector<TColumnWidthNeed> needs;
    for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
        // Skips the columns that ApplyHeader hides. shown and needs grow together, so widths[i]
        // belongs to column shown[i].
        if (!columns[column].Visible || (grouping && columns[column].Grouped())) continue;
        TColumnWidthNeed need;
        need.Stored = columns[column].Width > 0 ? columns[column].Width : kDefaultColumnWidth;
        need.Caption = captionFont.horizontalAdvance(
                           model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()) +
                       captionMargins;
        for (int row = 0; row < rows; ++row) {
            // A group row carries a caption that runs across the columns, so it says nothing about
            // the width of one.
            if (model_->IsGroupRow(row)) continue;
            const QString text = model_->index(row, column).data().toString();
            need.Values = std::max(need.Values, cellWidths.Of(text) + kCellMargins);
        }
        shown.push_back(column);
        needs.push_back(need);
    }
    // The room beside a vertical scroll bar, whether one shows now or not: rows added later do not
    // push the columns under it.
    const int available = view_.maximumViewportSize().width() -
                          view_.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view_);
    // The last argument is a third of the room but at least the default width: 1200 gives 400,
    // while 240 gives 100 rather than 80.
    const std::vector<int> widths = FitColumnWidths(needs, available, std::max(available / 3, kDefaultColumnWidth));
    for (std::size_t i = 0; i < shown.size(); ++i) model_->SetColumnLayout(shown[i], widths[i], true);
    ApplyHeader();
}

void TRecordGrid::RemoveColumns() {
    headerOrder_.clear();
    followedView_.clear();
    model_->Clear();
    FillGroupPanel();
    FillColumnChooser();
}

std::vector<TPlacedGridColumn> TRecordGrid::PlacedColumns() const {
    std::vector<TPlacedGridColumn> placed;
    const std::vector<TGridColumn>& columns = model_->Columns();
    for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
        TPlacedGridColumn item{columns[column], column};
        // While the header has another number of sections than the model has columns, its places
        // and sizes mean nothing for them; the column's index and stored width are then given.
        if (header_.count() == static_cast<int>(columns.size())) {
            item.Position = header_.visualIndex(column);
            // A hidden section has size 0, so the stored width is kept for it.
            if (!header_.isSectionHidden(column)) item.Column.Width = header_.sectionSize(column);
        }
        placed.push_back(std::move(item));
    }
    return placed;
}

// Sorting and grouping by the user are offered together with reading all records, and withdrawn
// with it.
void TRecordGrid::SetReadAll(bool readAll) {
    model_->SetReadAll(readAll);
    view_.setSortingEnabled(readAll);
    groupPanel_->SetGroupingAvailable(readAll);
}

// ---- following tbl --------------------------------------------------------------------------

void TRecordGrid::FollowDataSet(bool recordsEdited) {
    // Goes from the cheapest way to the dearest: a closed table empties the grid, one record added
    // or deleted is taken alone, a changed view or count reloads, and otherwise the current record
    // is compared with the grid's copy.
    sql::TOSTRELTable& table = *form_.tbl;
    if (!table.Active()) {
        // Whoever closed tbl may drop, restructure or back up its table: the grid's own cursor
        // on it goes too.
        ownSource_->Release();
        followedView_.clear();
        // An already empty model is left as it is, which spares a needless reset.
        if (model_->RecordCount() != 0) model_->Reload();
        return;
    }
    if (model_->Columns().empty()) return;
    const std::string view = RecordViewOf(table);
    // A new record posted after the last, or the record just left deleted, is taken alone too,
    // as an edit below.
    const int count = table.RecordCount();
    // With 40 records in the grid, a count of 41 after an edit tries the append and 39 tries the
    // removal. The counts are tested first because both calls change state: one may add a record,
    // the other uses up leftPosition_.
    if (view == followedView_ &&
        ((recordsEdited && count == model_->RecordCount() + 1 && AppendCurrentRecord()) ||
         (count + 1 == model_->RecordCount() && RemoveLeftRecord()))) {
        if (!RevealCurrentRecord()) SelectCurrentRecord();
        return;
    }
    // Also reached when the append or the removal above declined: the count still differs, and the
    // records are read again.
    if (view != followedView_ || count != model_->RecordCount()) {
        followedView_ = view;
        model_->Reload();
        RevealCurrentRecord();
        return;  // the reload selects the current record
    }
    // An edit that ended changed the current record alone: the grid takes that one anew (moved
    // in its order when its keys changed) rather than read every record again, unless it holds
    // no copy of it to compare with.
    if (!RefreshCurrentRecord() && recordsEdited) {
        model_->Reload();
        RevealCurrentRecord();
        return;
    }
    if (!RevealCurrentRecord()) SelectCurrentRecord();
}

// The current record read anew from tbl's own buffer: a refresh or another cursor may have
// changed it, or moved other records to its place.
bool TRecordGrid::RefreshCurrentRecord() {
    // Answers true when the grid now agrees with the current record, even if that took a reload,
    // and false when there was nothing to compare: a state other than browse, an empty table, or
    // no copy held.
    const sql::TOSTRELTable& table = *form_.tbl;
    if (table.State() != platform::db::dsBrowse || table.IsEmpty()) return false;
    const int position = table.RecNo() - 1;
    const TGridRecord* shown = model_->CachedRecord(position);
    if (shown == nullptr) return false;
    const TGridRecord current = CurrentGridRecord(ColumnFields(table), table.FindField("ITEMID"));
    if (current.ItemId != shown->ItemId) {
        // Another ITEMID at this position means that records have shifted, so updating one would
        // not do. The pointer shown came from the model and is not used after the reload.
        model_->Reload();
    } else if (current.Texts != shown->Texts) {
        model_->UpdateRecord(position, current);
    }
    return true;
}

bool TRecordGrid::AppendCurrentRecord() {
    const sql::TOSTRELTable& table = *form_.tbl;
    // With 40 records held, a new last one has RecNo 41, and 41 - 1 equals 40. A record that
    // landed elsewhere in the order fails this test and leads to a reload.
    if (table.State() != platform::db::dsBrowse || table.RecNo() - 1 != model_->RecordCount())
        return false;
    return model_->AppendRecord(CurrentGridRecord(ColumnFields(table), table.FindField("ITEMID")));
}

// The record left last is the one deleted when the current record now stands where the one after
// it stood, or, when it was the last, where the one before it stood.
bool TRecordGrid::RemoveLeftRecord() {
    // Taken out at once, so that a later deletion is not judged by an old position.
    const int left = std::exchange(leftPosition_, -1);
    const sql::TOSTRELTable& table = *form_.tbl;
    if (left < 0 || table.State() != platform::db::dsBrowse || table.IsEmpty()) return false;
    const platform::db::TField* itemId = table.FindField("ITEMID");
    // Without an ITEMID there is no telling which record is current, and so which one was deleted.
    if (itemId == nullptr) return false;
    const int position = table.RecNo() - 1;
    const TGridRecord* after = model_->CachedRecord(left + 1);
    const TGridRecord* before = model_->CachedRecord(left - 1);
    const int current = itemId->AsInteger();
    // The model still counts the deleted record. Of ten records with the one at 4 deleted, the
    // current one stands at 4 with the ITEMID held for 5; with the one at 9 deleted, it stands at
    // 8 with the ITEMID held for 8.
    const bool nextCame = position == left && after != nullptr && after->ItemId == current;
    const bool priorCame = position == left - 1 && left == model_->RecordCount() - 1 &&
                           before != nullptr && before->ItemId == current;
    return (nextCame || priorCame) && model_->RemoveRecord(left);
}

std::vector<const platform::db::TField*> TRecordGrid::ColumnFields(
    const sql::TOSTRELTable& table) const {
    // One entry per column in the model's order, null where the table lacks the field, which
    // CurrentGridRecord accepts.
    std::vector<const platform::db::TField*> fields;
    for (const TGridColumn& column : model_->Columns())
        fields.push_back(table.FindField(column.FieldName));
    return fields;
}

int TRecordGrid::CurrentPosition() const {
    const sql::TOSTRELTable& table = *form_.tbl;
    if (!table.Active() || table.IsEmpty()) return -1;
    // A record being inserted gets no position here; one being edited keeps its own.
    if (table.State() != platform::db::dsBrowse && table.State() != platform::db::dsEdit) return -1;
    return table.RecNo() - 1;
}

bool TRecordGrid::RevealCurrentRecord() {
    const int position = CurrentPosition();
    // Where the answer is used, false makes the caller select the record itself.
    return position >= 0 && model_->RevealPosition(position);
}

int TRecordGrid::NeighbourOfCurrentRecord(int step) const {
    return model_->NeighbourPosition(CurrentPosition(), step);
}

void TRecordGrid::SelectCurrentRecord() {
    const int row = model_->RowOfPosition(CurrentPosition());
    QItemSelectionModel& selection = *view_.selectionModel();
    // Stays set through the selection changes below, since they emit currentRowChanged, which
    // would otherwise call PickRow.
    selecting_ = true;
    if (row < 0) {
        selection.clear();
    } else {
        // The leftmost section's column, or 0 when the header has no sections and answers -1.
        const int column = std::max(0, header_.logicalIndex(0));
        const QModelIndex index = model_->index(row, column);
        selection.setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The first record of a group shows under its group rows: scrolled up to alone, it
        // stood at the top with no caption telling which group it is in.
        int groupRow = row;
        while (groupRow > 0 && model_->IsGroupRow(groupRow - 1)) --groupRow;
        if (groupRow < row) view_.scrollTo(model_->index(groupRow, column));
        // Scrolled to after the group row: where both do not fit, the record is the one that stays
        // in view.
        view_.scrollTo(index);
    }
    selecting_ = false;
}

void TRecordGrid::PickRow(int row) {
    const int position = model_->PositionOfRow(row);
    sql::TOSTRELTable& table = *form_.tbl;
    // A row without a position, as a group row, leaves the table where it is.
    if (position < 0) return;
    if (form_.Busy || form_.Loading || !table.Active()) {
        // The window is moving the table itself: the row goes back to its record afterwards.
        QMetaObject::invokeMethod(this, [this] { SelectCurrentRecord(); }, Qt::QueuedConnection);
        return;
    }
    // Already there, so nothing to do. During an insert the new record is the current one, and
    // RecNo may still equal the picked row's number, so the move is made all the same.
    if (table.State() != platform::db::dsInsert && table.RecNo() == position + 1) return;
    try {
        table.SetRecNo(position + 1);
    } catch (const std::exception& error) {
        // The table may not have moved, so the selection is put back on its current record. The
        // call is queued because this code runs inside the view's own change of row.
        collection::ShowMessage(error.what());
        QMetaObject::invokeMethod(this, [this] { SelectCurrentRecord(); }, Qt::QueuedConnection);
    }
}

// ---- columns, header and groups -------------------------------------------------------------

std::vector<int> TRecordGrid::GroupOrder() const {
    // The grouped columns' indexes, outermost first: with GroupIndex 1 on column 0 and 0 on column
    // 2, the result is 2, 0.
    const std::vector<TGridColumn>& columns = model_->Columns();
    std::vector<int> order;
    for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
        if (columns[column].Grouped()) order.push_back(column);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return columns[a].GroupIndex < columns[b].GroupIndex; });
    return order;
}

void TRecordGrid::Regroup(const std::vector<int>& groupOrder) {
    guards_.ReloadGroups([&] {
        // Comes before FillGroupPanel, which reads the new grouping back from the model's columns.
        model_->SetGrouping(groupOrder);
        FillGroupPanel();
    });
}

void TRecordGrid::RememberHeader() {
    if (applyingHeader_) return;
    const std::vector<TGridColumn>& columns = model_->Columns();
    // Sections that do not match the columns in number belong to another set, and their order and
    // sizes must not be stored for this one.
    if (header_.count() != static_cast<int>(columns.size())) return;
    headerOrder_.clear();
    // Indexed by place on screen: 2, 0, 1 means that column 2 stands leftmost.
    for (int visual = 0; visual < header_.count(); ++visual) headerOrder_.push_back(header_.logicalIndex(visual));
    for (int column = 0; column < header_.count(); ++column) {
        // A hidden section reports size 0, so the width stored for its column stays.
        if (!header_.isSectionHidden(column) && header_.sectionSize(column) > 0) {
            model_->SetColumnLayout(column, header_.sectionSize(column), columns[column].Visible);
        }
    }
}

void TRecordGrid::ApplyHeader() {
    const std::vector<TGridColumn>& columns = model_->Columns();
    const int count = static_cast<int>(columns.size());
    if (header_.count() != count) return;
    applyingHeader_ = true;
    // A remembered order of another length cannot be applied, so the columns start in their own
    // order.
    if (static_cast<int>(headerOrder_.size()) != count) {
        headerOrder_.resize(count);
        std::iota(headerOrder_.begin(), headerOrder_.end(), 0);
    }
    // Places are settled from left to right. Moving a section leftwards shifts just those between
    // the two places, so settled ones stay: from 0, 1, 2 to 2, 0, 1 takes a single move.
    for (int visual = 0; visual < count; ++visual) {
        const int from = header_.visualIndex(headerOrder_[visual]);
        if (from != visual) header_.moveSection(from, visual);
    }
    const bool grouping = model_->Grouping();
    int captionColumn = -1;
    for (int visual = 0; visual < count; ++visual) {
        const int column = headerOrder_[visual];
        // A grouped column is hidden only while the model is grouping; otherwise it shows as an
        // ordinary one.
        const bool hidden = !columns[column].Visible || (grouping && columns[column].Grouped());
        header_.setSectionHidden(column, hidden);
        if (hidden) continue;
        header_.resizeSection(column, columns[column].Width > 0 ? columns[column].Width : kDefaultColumnWidth);
        if (captionColumn < 0) captionColumn = column;
    }
    // Group captions go to the leftmost shown column, or to column 0 when none is shown.
    model_->SetGroupCaptionColumn(std::max(captionColumn, 0));
    applyingHeader_ = false;
}

void TRecordGrid::FillGroupPanel() {
    std::vector<TGridGroupPanel::TGroupedColumn> grouped;
    // Left empty when not all records are read, even if columns have a group index.
    if (model_->ReadsAll()) {
        for (int column : GroupOrder()) {
            grouped.push_back({column, model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()});
        }
    }
    groupPanel_->SetGroupedColumns(grouped);
}

void TRecordGrid::FillColumnChooser() {
    std::vector<TGridColumnChooser::TChoice> choices;
    const std::vector<TGridColumn>& columns = model_->Columns();
    // Hidden columns are listed too, so that a place in the chooser is the model's column index,
    // which SetColumnShown relies on.
    for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
        choices.push_back({model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                           columns[column].Visible});
    }
    chooser_->SetColumns(choices);
}

void TRecordGrid::StartHeaderDrag(int) { guards_.HeaderDragStarted(); }

// A targetColumn of -1 stands for a drag that nothing accepted or a drop beyond the last section:
// the guard is ended and no column moves.
void TRecordGrid::DropHeaderOnColumn(int column, int targetColumn) {
    const std::vector<TGridColumn>& columns = model_->Columns();
    const bool ontoGrouped = targetColumn >= 0 && targetColumn < static_cast<int>(columns.size()) &&
                             columns[targetColumn].Grouped();
    guards_.HeaderDragEnded(ontoGrouped);
    if (targetColumn >= 0 && targetColumn != column) {
        // The flag keeps sectionMoved from reporting this move as well, so the new order has to be
        // saved by hand right after it.
        applyingHeader_ = true;
        header_.moveSection(header_.visualIndex(column), header_.visualIndex(targetColumn));
        applyingHeader_ = false;
        RememberHeader();
        if (!ontoGrouped) guards_.HeaderMoved();
    }
    // The drop regroups; the reload ends the guard it set.
    if (ontoGrouped) Regroup(GroupOrder());
}

void TRecordGrid::DropOnGroupPanel(int column, int groupPosition, bool fromPanel) {
    // Grouping needs all records; the drag is still ended, so that its guard does not stay set.
    if (!model_->ReadsAll()) {
        guards_.HeaderDragEnded(false);
        return;
    }
    std::vector<int> order = GroupOrder();
    const auto at = std::find(order.begin(), order.end(), column);
    if (at != order.end()) {
        // Taking the column out shifts the later ones down by one. In A, B, C with A dropped at 2,
        // the position becomes 1 and the result is B, A, C.
        if (at - order.begin() < groupPosition) --groupPosition;
        order.erase(at);
    }
    if (fromPanel) {
        guards_.HeaderDragEnded(true);
    } else {
        guards_.GroupColumnAdded();
    }
    // A position past the end adds the column as the innermost group.
    order.insert(order.begin() + std::clamp(groupPosition, 0, static_cast<int>(order.size())), column);
    Regroup(order);
}

void TRecordGrid::StartGroupDrag(int) { guards_.HeaderDragStarted(); }

void TRecordGrid::DropGroupOnHeader(int column) {
    guards_.GroupColumnDragEnded();
    std::vector<int> order = GroupOrder();
    // A column that is not in the order changes nothing here; the others keep their sequence.
    std::erase(order, column);
    Regroup(order);
}

void TRecordGrid::EndGroupDrag(int, bool dropped) {
    // A drag that was dropped has been ended by DropOnGroupPanel or DropGroupOnHeader already.
    if (!dropped) guards_.GroupColumnDragEnded();
}

void TRecordGrid::SetColumnShown(int column, bool shown) {
    const TGridColumn& current = model_->Columns().at(column);
    model_->SetColumnLayout(column, current.Width, shown);
    ApplyHeader();
    // The test leaves the chooser alone when the change came from it, and brings it in line when
    // the change came from elsewhere.
    if (chooser_->ColumnCount() > column && chooser_->Shown(column) != shown) chooser_->SetShown(column, shown);
    if (shown) {
        guards_.ColumnShown();
    } else {
        guards_.ColumnHidden();
    }
}

void TRecordGrid::ShowColumnChooser(bool shown) {
    if (customizeButton_->isChecked() != shown) {
        // When called from code the button must follow, but without emitting toggled, which would
        // call this method again.
        const QSignalBlocker quiet(customizeButton_);
        customizeButton_->setChecked(shown);
    }
    if (shown) {
        // Filled at each opening, as captions and visibility may have changed while it was closed.
        FillColumnChooser();
        chooser_->show();
        chooser_->raise();
    } else if (chooser_->isVisible()) {
        // Closing emits finished, whose handler unchecks the button and tells the guards.
        chooser_->close();
    }
}

bool TRecordGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == gridViewport_) {
        // A wider grid gives its columns the room (the window opened small, or was enlarged),
        // once the grid has laid itself out: a scroll bar that comes or goes resizes it again.
        if (event->type() == QEvent::Resize && !fitPending_) {
            // Several resizes before the queued call runs lead to one fit.
            fitPending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Cleared before fitting, so that a resize caused by the new widths can ask
                    // for another fit. Columns and table are tested now because either may have
                    // gone since the call was queued.
                    fitPending_ = false;
                    if (!model_->Columns().empty() && form_.tbl->Active()) FitColumns();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
    if (watched != headerViewport_) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            const int column = header_.logicalIndexAt(at);
            // Forgotten first, so that a press that starts no drag does not leave an earlier
            // column behind. The event then goes on to the header, which still sorts and resizes.
            pressedColumn_ = -1;
            if (mouse->button() != Qt::LeftButton || column < 0) break;
            const int left = header_.sectionViewportPosition(column);
            const int right = left + header_.sectionSize(column);
            // For a section from 100 to 180, presses at 100 to 104 and from 176 on are left to
            // resizing; 105 to 175 can start a drag.
            if (at.x() - left < kResizeMargin || right - at.x() < kResizeMargin) break;
            pressedColumn_ = column;
            pressAt_ = at;
            break;
        }
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (pressedColumn_ < 0 || !(mouse->buttons() & Qt::LeftButton)) break;
            // Small movements during a click are not a drag, so sorting by a click keeps working.
            if ((mouse->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance()) break;
            const int column = pressedColumn_;
            // Cleared before exec, which runs an event loop of its own: a mouse move handled in
            // there must not start a second drag.
            pressedColumn_ = -1;
            StartHeaderDrag(column);
            auto* drag = new QDrag(headerViewport_);
            drag->setMimeData(ColumnMimeData(column, kHeaderColumnMime));
            // exec returns once the drag is over. An accepted drop was dealt with by its target,
            // here or on the group panel; an ignored one reached no handler and is ended now.
            if (drag->exec(Qt::MoveAction) == Qt::IgnoreAction) DropHeaderOnColumn(column, -1);
            return true;
        }
        case QEvent::MouseButtonRelease:
            pressedColumn_ = -1;
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            const QMimeData& data = *drag->mimeData();
            if (DraggedColumn(data, kHeaderColumnMime) || DraggedColumn(data, kGroupColumnMime)) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QMimeData& data = *drop->mimeData();
            if (const std::optional<int> column = DraggedColumn(data, kHeaderColumnMime)) {
                drop->acceptProposedAction();
                // Beyond the last section logicalIndexAt answers -1, which DropHeaderOnColumn
                // takes as no move.
                DropHeaderOnColumn(*column, header_.logicalIndexAt(drop->position().toPoint()));
                return true;
            }
            if (const std::optional<int> grouped = DraggedColumn(data, kGroupColumnMime)) {
                drop->acceptProposedAction();
                // A grouped column dropped on the header leaves the grouping, wherever on the
                // header it lands.
                DropGroupOnHeader(*grouped);
                return true;
            }
            break;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace koralind::app

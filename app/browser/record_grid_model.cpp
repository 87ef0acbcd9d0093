/*
 * Serves a source's records to a Qt table view, either one row per position, read in blocks on
 * demand, or, with all records read, sorted and split into collapsible groups. In the second form
 * records_ stays in the source's order, order_ lists positions as sorted, and rows_ lists what is
 * on view, group rows included. PlaceRows derives these tables, and each new order goes through
 * it. Large loads and sorts run off the window's thread. Their results come back through queued
 * calls that carry a generation number, so that an overtaken result is dropped instead of shown.
 */
#include "app/browser/record_grid_model.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <algorithm>
#include <numeric>
#include <system_error>
#include <utility>

namespace koralind::app {
namespace {

// Separates the values of a group's path: no display text holds it.
constexpr QChar kPathSeparator(0x1f);

}  // namespace

TRecordGridModel::TRecordGridModel(QObject* parent) : QAbstractTableModel(parent), collator_(GridCollator()) {}

// CancelLoad moves a running loader_ into cancelledLoads_, so clearing the map destroys it
// together with the loaders cancelled before it, while the model's other members still exist.
TRecordGridModel::~TRecordGridModel() {
    CancelLoad();
    cancelledLoads_.clear();
}

// The source is kept as a plain pointer and not deleted here, so it must outlive its use by the
// model. A null source leaves the grid without records.
void TRecordGridModel::SetSource(IGridRecordSource* source) {
    source_ = source;
    Reload();
}

void TRecordGridModel::SetReadAll(bool readAll) {
    if (readAll_ == readAll) return;
    readAll_ = readAll;
    // Sorting needs every record, so the sort column is given up when only blocks are read; sort()
    // refuses to set one in that state.
    if (!readAll_) sortColumn_ = -1;
    Reload();
}

void TRecordGridModel::SetColumns(std::vector<TGridColumn> columns) {
    columns_ = std::move(columns);
    // The sort column is an index into the old columns, and the collapsed paths hold values
    // without naming their columns, so neither may carry over to the new ones.
    sortColumn_ = -1;
    collapsed_.clear();
    if (groupCaptionColumn_ >= static_cast<int>(columns_.size())) groupCaptionColumn_ = 0;
    Reload();
}

// Only stores the values: no signal goes out and no rows are rebuilt. An unknown column throws
// from at().
void TRecordGridModel::SetColumnLayout(int column, int width, bool visible) {
    TGridColumn& current = columns_.at(column);
    current.Width = width;
    current.Visible = visible;
}

// The place in the list becomes the group level: {3, 1} groups by column 3 first and by column 1
// within it. Columns not listed lose their level.
void TRecordGridModel::SetGrouping(const std::vector<int>& columns) {
    for (TGridColumn& column : columns_) column.GroupIndex = -1;
    for (std::size_t level = 0; level < columns.size(); ++level) {
        columns_.at(columns[level]).GroupIndex = static_cast<int>(level);
    }
    // A load still running is told the new keys. If its result was ordered by others all the same,
    // TakeLoad notices and orders again.
    if (loader_) loader_->SetKeys(OrderKeys());
    Reorder();
}

TGridOrderKeys TRecordGridModel::OrderKeys() const {
    return {GroupColumns(), sortColumn_, sortOrder_ == Qt::DescendingOrder};
}

bool TRecordGridModel::Grouping() const { return readAll_ && !GroupColumns().empty(); }

void TRecordGridModel::SetGroupCaptionColumn(int column) {
    if (column == groupCaptionColumn_) return;
    groupCaptionColumn_ = column;
    // The caption stands in one cell of a group row, so both the old and the new cell must be
    // repainted. Without groups nothing on view depends on it.
    if (!groups_.empty()) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// The names go to the source in column order, which is why the Texts of a record are indexed by
// column number throughout.
std::vector<std::string> TRecordGridModel::FieldNames() const {
    std::vector<std::string> names;
    for (const TGridColumn& column : columns_) names.push_back(column.FieldName);
    return names;
}

// Returns the grouped columns by level, not by place: after SetGrouping({2, 0}) the scan finds 0
// and 2, and the sort by GroupIndex makes it {2, 0}.
std::vector<int> TRecordGridModel::GroupColumns() const {
    std::vector<int> grouped;
    for (int column = 0; column < static_cast<int>(columns_.size()); ++column) {
        if (columns_[column].Grouped()) grouped.push_back(column);
    }
    std::stable_sort(grouped.begin(), grouped.end(), [this](int a, int b) {
        return columns_[a].GroupIndex < columns_[b].GroupIndex;
    });
    return grouped;
}

void TRecordGridModel::ReleaseRecords() {
    // The group keys are numbered per position of records_, so they are forgotten together with
    // the records.
    groupKeys_.Forget();
    if (static_cast<int>(records_.size()) >= kBackgroundLoadRecords) {
        // A large vector is handed to release_ rather than emptied here; the exchange leaves
        // records_ empty and usable at once.
        release_.Release(std::exchange(records_, {}));
    } else {
        records_.clear();
    }
}

void TRecordGridModel::Reload() {
    // Both the load and the ordering under way concern the records about to be replaced, so they
    // are set aside before anything else changes.
    CancelLoad();
    DropOrdering();
    beginResetModel();
    blocks_.clear();
    ReleaseRecords();
    recordCount_ = 0;
    if (source_ != nullptr && !columns_.empty()) {
        source_->Invalidate();
        source_->SetFields(FieldNames());
        recordCount_ = source_->Count();
        // A background load is tried only from the threshold up. When it starts, records_ stays
        // empty and recordCount_ holds the source's count until TakeLoad; when it cannot, the
        // records are read here.
        if (readAll_ && (recordCount_ < backgroundLoadRecords_ || !StartLoad())) {
            records_ = source_->Read(0, recordCount_);
            // The read may bring another number of records than Count() gave; what was read
            // decides.
            recordCount_ = static_cast<int>(records_.size());
        }
    }
    BuildRows();
    endResetModel();
}

// Returns false, with the generation untouched, when the source offers no reading for another
// thread; Reload then reads directly.
bool TRecordGridModel::StartLoad() {
    TGridRecordReading reading = source_->ReadingElsewhere();
    if (!reading) return false;
    const std::uint64_t generation = ++loadGeneration_;
    loader_ = std::make_unique<TGridRecordLoader>(
        std::move(reading), OrderKeys(), [this, generation](std::shared_ptr<TLoadedGridRecords> loaded) {
            // The loader's callback only queues the call, so that TakeLoad changes the model in
            // the model's own thread.
            QMetaObject::invokeMethod(
                this, [this, generation, loaded] { TakeLoad(generation, loaded); }, Qt::QueuedConnection);
        });
    return true;
}

// The loader is not destroyed here but parked under its generation until its queued TakeLoad
// arrives. It must be parked before StartLoad raises loadGeneration_, or it would be filed under
// the wrong number.
void TRecordGridModel::CancelLoad() {
    updatedDuringLoad_.clear();
    if (!loader_) return;
    loader_->Cancel();
    cancelledLoads_.emplace(loadGeneration_, std::move(loader_));
}

void TRecordGridModel::TakeLoad(std::uint64_t generation, const std::shared_ptr<TLoadedGridRecords>& loaded) {
    // Cancelling does not raise the generation, so a cancelled load may still carry the newest
    // number; the empty loader_ tells it apart.
    if (generation != loadGeneration_ || !loader_) {
        cancelledLoads_.erase(generation);  // its thread has ended its work
        if (loaded != nullptr) release_.Release(std::move(loaded->Records));
        return;
    }
    loader_.reset();
    DropOrdering();
    beginResetModel();
    blocks_.clear();
    ReleaseRecords();
    if (loaded == nullptr) {
        // Read here what could not be read elsewhere, as below the threshold.
        updatedDuringLoad_.clear();
        records_ = source_->Read(0, recordCount_);
        recordCount_ = static_cast<int>(records_.size());
        BuildRows();
    } else {
        records_ = std::move(loaded->Records);
        recordCount_ = static_cast<int>(records_.size());
        // A record read anew here while the load ran may be newer than the load's copy.
        bool moved = false;
        for (auto& [position, record] : updatedDuringLoad_) {
            // The load may have brought fewer records than were counted when it began, so a kept
            // update can lie past the end.
            if (position >= recordCount_) continue;
            // A changed text in any column counts as a move, whether or not it is a key; the
            // loaded order and group keys are then made anew.
            moved = moved || records_[position].Texts != record.Texts;
            records_[position] = std::move(record);
        }
        updatedDuringLoad_.clear();
        if (moved || loaded->Keys != OrderKeys()) {
            BuildRows();
        } else {
            // Numbered on the loader's thread: on this one, 100,000 records held the window for
            // most of a tenth of a second.
            groupKeys_ = std::move(loaded->GroupKeys);
            PlaceRows(std::move(loaded->Order));
        }
    }
    endResetModel();
    Q_EMIT Loaded();
}

void TRecordGridModel::Clear() {
    CancelLoad();
    DropOrdering();
    // The source is released while the old rows still stand; the reset after it empties the model,
    // and source_ itself stays set for a later SetColumns.
    if (source_ != nullptr) source_->Release();
    beginResetModel();
    columns_.clear();
    blocks_.clear();
    ReleaseRecords();
    recordCount_ = 0;
    sortColumn_ = -1;
    collapsed_.clear();
    BuildRows();
    endResetModel();
}

// Without all records at hand there is no order to make, and the empty one passed on makes
// PlaceRows just clear its tables.
void TRecordGridModel::BuildRows() {
    PlaceRows(readAll_ && !Loading() ? GridOrder(records_, OrderKeys(), collator_) : std::vector<int>());
}

void TRecordGridModel::ShowRowsInOrder(std::vector<int> sorted) {
    beginResetModel();
    PlaceRows(std::move(sorted));
    endResetModel();
}

// The rows of the records in the order given, with the rows of their groups.
void TRecordGridModel::PlaceRows(std::vector<int> sorted) {
    rows_.clear();
    groups_.clear();
    rowOfPosition_.clear();
    order_.clear();
    orderOfPosition_.clear();
    // Here a row number is the position itself, so the tables stay empty and the lookups answer
    // without them.
    if (RowsByPosition()) return;
    // Each position starts without a row. AddGroupRows fills in the visible ones, so -1 remains
    // for a record inside a collapsed group.
    rowOfPosition_.assign(records_.size(), -1);
    const std::vector<int> groupColumns = GroupColumns();
    // The numbering is kept when it fits the same group columns and record count, so opening or
    // closing a group does not number the values again.
    if (!groupKeys_.BuiltFor(groupColumns, records_.size())) groupKeys_.Build(records_, groupColumns);
    AddGroupRows(sorted, groupColumns, 0, 0, sorted.size(), QString(), true);
    orderOfPosition_.assign(sorted.size(), -1);
    // This is the inverse of the order: for sorted {2, 0, 1} it becomes {1, 2, 0}, since position
    // 0 stands at place 1.
    for (std::size_t place = 0; place < sorted.size(); ++place) orderOfPosition_[sorted[place]] = static_cast<int>(place);
    order_ = std::move(sorted);
}

// Handles the slice [begin, end) of the order, whose records share the values of all levels above.
// Each run of equal keys becomes a group and is passed to the next level; past the last level the
// records themselves get rows. This relies on the order being sorted by the group columns, as
// equal values standing apart would make separate groups.
void TRecordGridModel::AddGroupRows(const std::vector<int>& sorted, const std::vector<int>& groupColumns,
                                    std::size_t level, std::size_t begin, std::size_t end,
                                    const QString& path, bool shown) {
    if (level == groupColumns.size()) {
        if (!shown) return;
        for (std::size_t i = begin; i < end; ++i) {
            rowOfPosition_[sorted[i]] = static_cast<int>(rows_.size());
            rows_.push_back({sorted[i], -1});
        }
        return;
    }
    const int column = groupColumns[level];
    for (std::size_t first = begin; first < end;) {
        const QString& value = records_[sorted[first]].Texts.at(column);
        const int key = groupKeys_.Key(level, sorted[first]);
        std::size_t last = first + 1;
        while (last < end && groupKeys_.Key(level, sorted[last]) == key) ++last;
        TGroup group{static_cast<int>(level), column, value, static_cast<int>(last - first),
                     path + kPathSeparator + value};
        // A group within a collapsed one is still counted and stored in groups_ but gets no row,
        // so what it holds stays hidden even if its own path is not collapsed.
        const bool expanded = shown && !collapsed_.contains(group.Path);
        if (shown) rows_.push_back({-1, static_cast<int>(groups_.size())});
        // Copied because the group is moved away on the next line, and the recursion may
        // reallocate groups_.
        const QString groupPath = group.Path;
        groups_.push_back(std::move(group));
        AddGroupRows(sorted, groupColumns, level + 1, first, last, groupPath, expanded);
        first = last;
    }
}

// Gives -1 both for a position out of range and for a record hidden in a collapsed group.
int TRecordGridModel::RowOfPosition(int position) const {
    if (position < 0 || position >= recordCount_) return -1;
    if (RowsByPosition()) return position;
    return rowOfPosition_.at(position);
}

// A group row stands for no record and gives -1, as does a row out of range.
int TRecordGridModel::PositionOfRow(int row) const {
    if (row < 0 || row >= rowCount()) return -1;
    if (RowsByPosition()) return row;
    return rows_[row].Position;
}

// Steps through the order, not the rows, so records in collapsed groups count too. With order {2,
// 0, 1}, the neighbour of position 0 is 1 for step 1 and 2 for step -1; step 2 passes the end and
// gives -1.
int TRecordGridModel::NeighbourPosition(int position, int step) const {
    if (position < 0 || position >= recordCount_) return -1;
    if (RowsByPosition()) {
        const int neighbour = position + step;
        return neighbour >= 0 && neighbour < recordCount_ ? neighbour : -1;
    }
    const int place = orderOfPosition_.at(position) + step;
    return place >= 0 && place < static_cast<int>(order_.size()) ? order_[place] : -1;
}

// Opens each collapsed group on the way to the record and returns true only if the rows were
// rebuilt. False also covers a record that already has a row.
bool TRecordGridModel::RevealPosition(int position) {
    if (RowsByPosition() || position < 0 || position >= recordCount_ || rowOfPosition_.at(position) >= 0) return false;
    QString path;
    bool opened = false;
    for (int column : GroupColumns()) {
        path += kPathSeparator + records_[position].Texts.at(column);
        // The erase stands before the || so that it runs at every level; the other way round, the
        // first opened group would leave the inner ones closed.
        opened = collapsed_.erase(path) > 0 || opened;
    }
    if (!opened) return false;
    ShowRowsInOrder(std::vector<int>(order_));
    return true;
}

bool TRecordGridModel::IsGroupRow(int row) const {
    return !RowsByPosition() && row >= 0 && row < static_cast<int>(rows_.size()) && rows_[row].Group >= 0;
}

void TRecordGridModel::ToggleGroup(int row) {
    if (!IsGroupRow(row)) return;
    // This refers into groups_, which the rebuild clears, so it must not be used after
    // ShowRowsInOrder.
    const QString& path = groups_[rows_[row].Group].Path;
    if (!collapsed_.erase(path)) collapsed_.insert(path);
    ShowRowsInOrder(std::vector<int>(order_));
}

// Looks only at what is held in memory and never reads from the source: null means not read yet or
// out of range.
const TGridRecord* TRecordGridModel::CachedRecord(int position) const {
    if (position < 0 || position >= recordCount_) return nullptr;
    if (!RowsByPosition()) return &records_[position];
    const auto block = blocks_.find(position / kBlockRows);
    if (block == blocks_.end()) return nullptr;
    const std::size_t offset = position % kBlockRows;
    return offset < block->second.Records.size() ? &block->second.Records[offset] : nullptr;
}

// May read a whole block from the source. The pointer is good only until the records change or a
// later call drops its block, so it should not be kept.
const TGridRecord* TRecordGridModel::RecordAt(int position) const {
    if (!RowsByPosition() || source_ == nullptr) return CachedRecord(position);
    if (position < 0 || position >= recordCount_) return nullptr;
    const int number = position / kBlockRows;
    auto block = blocks_.find(number);
    if (block == blocks_.end()) {
        if (blocks_.size() >= kCachedBlocks) {
            // With the cache full, the block with the smallest LastUse, the one unused for
            // longest, makes room. The count is set afresh on every access below.
            blocks_.erase(std::min_element(blocks_.begin(), blocks_.end(), [](const auto& a, const auto& b) {
                return a.second.LastUse < b.second.LastUse;
            }));
        }
        block = blocks_.emplace(number, TBlock{source_->Read(number * kBlockRows, kBlockRows), 0}).first;
    }
    block->second.LastUse = ++uses_;
    const std::size_t offset = position % kBlockRows;
    // The last block can be shorter than kBlockRows, so the offset is checked against what was
    // really read.
    return offset < block->second.Records.size() ? &block->second.Records[offset] : nullptr;
}

void TRecordGridModel::UpdateRecord(int position, const TGridRecord& record) {
    if (position < 0 || position >= recordCount_) return;
    // Kept for TakeLoad, which puts it over the load's possibly older copy.
    if (Loading()) updatedDuringLoad_[position] = record;
    if (!RowsByPosition()) {
        std::vector<int> keys = GroupColumns();
        if (sortColumn_ >= 0) keys.push_back(sortColumn_);
        // Must be worked out before the record is overwritten, as it compares the old texts of the
        // group and sort columns with the new ones.
        const bool moves = std::any_of(keys.begin(), keys.end(), [&](int column) {
            return records_[position].Texts.at(column) != record.Texts.at(column);
        });
        records_[position] = record;
        groupKeys_.Set(position, record);
        if (moves && Ordering()) {
            // The order being made is of the keys before: it is made anew, the record shown
            // where it stands meanwhile.
            Reorder();
        } else if (moves) {
            std::vector<int> order = order_;
            // Only this one position is out of place, so it is moved within a copy of the order
            // instead of sorting all records again.
            MoveInGridOrder(order, position, records_, OrderKeys(), collator_);
            ShowRowsInOrder(std::move(order));
            return;
        }
    } else {
        const auto block = blocks_.find(position / kBlockRows);
        // A block that is not cached needs no update: it is read from the source when next asked
        // for.
        if (block == blocks_.end()) return;
        const std::size_t offset = position % kBlockRows;
        if (offset >= block->second.Records.size()) return;
        block->second.Records[offset] = record;
    }
    const int row = RowOfPosition(position);
    // A record in a collapsed group has no row to repaint.
    if (row >= 0) Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// Refused while rows go by position or an order is being made, as that order would lack the new
// record. On false nothing has changed and the caller must bring the record in another way.
bool TRecordGridModel::AppendRecord(const TGridRecord& record) {
    if (RowsByPosition() || Ordering() || columns_.empty()) return false;
    const int position = recordCount_;
    records_.push_back(record);
    groupKeys_.Set(position, record);
    recordCount_ = static_cast<int>(records_.size());
    std::vector<int> order = order_;
    // The new position goes to the end first and is then moved to where its keys belong.
    order.push_back(position);
    MoveInGridOrder(order, position, records_, OrderKeys(), collator_);
    ShowRowsInOrder(std::move(order));
    return true;
}

bool TRecordGridModel::RemoveRecord(int position) {
    if (RowsByPosition() || Ordering() || position < 0 || position >= recordCount_) return false;
    records_.erase(records_.begin() + position);
    groupKeys_.Erase(position);
    recordCount_ = static_cast<int>(records_.size());
    std::vector<int> order;
    order.reserve(records_.size());
    for (const int other : order_) {
        // Positions after the removed one move down by one, as in records_: taking 0 out of {2, 0,
        // 1} leaves {1, 0}. The rest keeps its order, so nothing is sorted.
        if (other != position) order.push_back(other > position ? other - 1 : other);
    }
    ShowRowsInOrder(std::move(order));
    return true;
}

// The table is flat, groups being ordinary rows, so a valid parent has no children.
int TRecordGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return RowsByPosition() ? recordCount_ : static_cast<int>(rows_.size());
}

int TRecordGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// An open group at level 1 with caption Year, value 1900 and 3 records gives four spaces, the open
// mark and "Year: 1900 (3)". The arg() call applies to the last literal alone, so a %1 inside a
// value stays as it is.
QString TRecordGridModel::GroupCaption(const TGroup& group) const {
    const TGridColumn& column = columns_.at(group.Column);
    const QString caption = QString::fromStdString(column.Caption.empty() ? column.FieldName : column.Caption);
    const bool expanded = !collapsed_.contains(group.Path);
    return QString(group.Level * 4, QLatin1Char(' ')) + (expanded ? QStringLiteral("\u25BE ") : QStringLiteral("\u25B8 ")) +
           caption + QStringLiteral(": ") + group.Value + QStringLiteral(" (%1)").arg(group.Count);
}

QVariant TRecordGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    if (IsGroupRow(index.row())) {
        const TGroup& group = groups_[rows_[index.row()].Group];
        switch (role) {
            case Qt::DisplayRole:
                return index.column() == groupCaptionColumn_ ? GroupCaption(group) : QVariant();
            case Qt::BackgroundRole:
                return QBrush(QColor(0xe4, 0xe8, 0xef));
            case Qt::FontRole: {
                QFont font;
                font.setBold(true);
                return font;
            }
            case GroupCaptionRole:
                return GroupCaption(group);
            case GroupRowRole:
                return true;
            case GroupLevelRole:
                return group.Level;
            default:
                return {};
        }
    }
    // Other roles are turned away before RecordAt, so that a view asking for them does not cause a
    // read from the source.
    if (role != Qt::DisplayRole && role != ItemIdRole && role != GroupRowRole) return {};
    if (role == GroupRowRole) return false;
    const TGridRecord* record = RecordAt(PositionOfRow(index.row()));
    if (record == nullptr) return {};
    if (role == ItemIdRole) return record->ItemId;
    return index.column() < static_cast<int>(record->Texts.size()) ? record->Texts[index.column()] : QVariant();
}

QVariant TRecordGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    if (section < 0 || section >= columnCount()) return {};
    const TGridColumn& column = columns_[section];
    return QString::fromStdString(column.Caption.empty() ? column.FieldName : column.Caption);
}

// Field names are matched without regard to case, and the first match wins; -1 means no such
// column.
int TRecordGridModel::ColumnOfField(const std::string& fieldName) const {
    for (int column = 0; column < static_cast<int>(columns_.size()); ++column) {
        if (QString::fromStdString(columns_[column].FieldName)
                .compare(QString::fromStdString(fieldName), Qt::CaseInsensitive) == 0) {
            return column;
        }
    }
    return -1;
}

// Ignored unless all records are read. A negative column passes and means no sort column; the
// group columns still order the rows.
void TRecordGridModel::sort(int column, Qt::SortOrder order) {
    if (!readAll_ || column >= columnCount()) return;
    sortColumn_ = column;
    sortOrder_ = order;
    if (loader_) loader_->SetKeys(OrderKeys());
    Reorder();
}

// Few records are ordered at once; many keep their rows until their order, made off the
// window's thread, replaces them.
void TRecordGridModel::Reorder() {
    if (RowsByPosition() || static_cast<int>(records_.size()) < backgroundLoadRecords_ ||
        !StartOrdering()) {
        // With few records StartOrdering has not run, so a sorter left from before is set aside
        // here, or its late result would replace these rows.
        DropOrdering();
        beginResetModel();
        BuildRows();
        endResetModel();
    }
}

bool TRecordGridModel::StartOrdering() {
    // Comes before the new generation, since the old sorter is filed under the current number.
    DropOrdering();
    const std::uint64_t generation = ++orderGeneration_;
    try {
        sorter_ = std::make_unique<TGridRecordSorter>(
            GridOrderSnapshot(records_, OrderKeys()),
            [this, generation](std::optional<std::vector<int>> order) {
                QMetaObject::invokeMethod(
                    this,
                    [this, generation, order = std::move(order)]() mutable {
                        TakeOrder(generation, std::move(order));
                    },
                    Qt::QueuedConnection);
            });
    } catch (const std::system_error&) {
        // No thread could be started. The caller then orders the records itself.
        return false;
    }
    return true;
}

// Parks the sorter until its own TakeOrder call comes in. As the generation stays the same, it is
// the empty sorter_ that marks that call as outdated.
void TRecordGridModel::DropOrdering() {
    if (sorter_) outdatedSorters_.emplace(orderGeneration_, std::move(sorter_));
}

void TRecordGridModel::TakeOrder(std::uint64_t generation, std::optional<std::vector<int>> order) {
    if (generation != orderGeneration_ || !sorter_) {
        outdatedSorters_.erase(generation);  // its thread has ended its work
        return;
    }
    sorter_.reset();
    beginResetModel();
    // A missing order, or one for another number of records, cannot be placed, so the order is
    // made here instead. Ordered is emitted either way.
    if (order.has_value() && order->size() == records_.size()) {
        PlaceRows(std::move(*order));
    } else {
        BuildRows();
    }
    endResetModel();
    Q_EMIT Ordered();
}

}  // namespace koralind::app

#pragma once

#include <QAbstractTableModel>
#include <QCollator>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/browser/grid_column.h"
#include "app/browser/grid_group_keys.h"
#include "app/browser/grid_record_loader.h"
#include "app/browser/grid_record_order.h"
#include "app/browser/grid_record_sorter.h"
#include "app/browser/grid_record_source.h"
#include "app/common/background_release.h"

namespace koralind::app {

// The records of the open collection as the grid shows them, one column per grid column.
//
// Reading part of the records (the "Standard Grid Mode"), a row is the record at that position
// of the source, read when the view first asks for it, in blocks kept in a bounded cache: only
// the rows shown are read, whatever the number of records, and the grid neither sorts nor
// groups. Reading all records, the model holds every record, sorts by a column and groups by
// the grouped columns (in their group order): a group row ("Country: France (12)") stands before
// its records, which show until the user collapses it. A source of many records that can be read
// elsewhere is read all on a thread of its own, which orders and groups them too; until they come,
// the grid shows the records by position as in the Standard Grid Mode, so that its first page
// shows at once and the window is served meanwhile.
class TRecordGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // GroupCaptionRole: a group row's caption, in every column.
    enum TRole { GroupRowRole = Qt::UserRole + 1, GroupLevelRole, GroupCaptionRole, ItemIdRole };
    static constexpr int kBlockRows = 64;
    static constexpr std::size_t kCachedBlocks = 16;
    // Reading all, from this many records on the records are read off the window's thread: fewer
    // read faster than a thread starts and the window repaints twice.
    static constexpr int kBackgroundLoadRecords = 4096;

    explicit TRecordGridModel(QObject* parent = nullptr);
    // Cancels a load and waits for its thread.
    ~TRecordGridModel() override;

    // The source the records come from (not owned); none: no records.
    void SetSource(IGridRecordSource* source);
    void SetReadAll(bool readAll);
    bool ReadsAll() const { return readAll_; }
    // The grid's columns; the records are read again.
    void SetColumns(std::vector<TGridColumn> columns);
    const std::vector<TGridColumn>& Columns() const { return columns_; }
    // A column's width and whether the user shows it: the rows stay as they are.
    void SetColumnLayout(int column, int width, bool visible);
    // Groups by the columns given, outermost first (their group indexes 0, 1, ...); every other
    // column is no longer grouped.
    void SetGrouping(const std::vector<int>& columns);
    // Whether rows are grouped now: reading all records with a grouped column.
    bool Grouping() const;
    // The column whose cell of a group row holds its caption (the first one shown).
    void SetGroupCaptionColumn(int column);

    // Counts the records again (and reads them all when reading all); the cache is dropped.
    void Reload();
    // No columns and no records; the source lets go of the records.
    void Clear();
    int RecordCount() const { return recordCount_; }
    // Whether every record is being read off the window's thread now; Loaded follows.
    bool Loading() const { return loader_ != nullptr; }
    // A sort or grouping of many records is being made off the window's thread; the rows keep
    // their order until it is made (Ordered).
    bool Ordering() const { return sorter_ != nullptr; }
    void SetBackgroundLoadThreshold(int records) { backgroundLoadRecords_ = records; }

    // Rows and record positions: the row of a record (-1 while its group is collapsed or the
    // position is outside the records), the position of a row (-1 for a group row).
    int RowOfPosition(int position) const;
    int PositionOfRow(int row) const;
    bool IsGroupRow(int row) const;
    void ToggleGroup(int row);
    // The order the grid shows the records in, collapsed groups included: the position of the
    // record step records after (before, for a negative step) the one at position, or -1 past
    // either end.
    int NeighbourPosition(int position, int step) const;
    // Expands the groups that hide the record at position; true when its row was hidden.
    bool RevealPosition(int position);
    // The column bound to the field, by name in any letter case; -1 for none.
    int ColumnOfField(const std::string& fieldName) const;
    // The record at a position when it is at hand (read already), else null; nothing is read.
    const TGridRecord* CachedRecord(int position) const;
    // The record at a position read anew elsewhere (the current record of the dataset).
    void UpdateRecord(int position, const TGridRecord& record);
    // A record added after the last position, placed in the grid's order among the records
    // read; false, and nothing done, unless every record is read and in its place.
    bool AppendRecord(const TGridRecord& record);
    // The record at position taken out, those after it moving up one position; false, and
    // nothing done, unless every record is read and in its place.
    bool RemoveRecord(int position);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

Q_SIGNALS:
    // The records read off the window's thread are shown in the grid's order.
    void Loaded();
    // The order made off the window's thread is shown.
    void Ordered();

private:
    struct TViewRow {
        int Position = -1;  // a record row
        int Group = -1;     // a group row
    };
    struct TGroup {
        int Level = 0;
        int Column = 0;
        QString Value;
        int Count = 0;
        QString Path;
    };
    struct TBlock {
        std::vector<TGridRecord> Records;
        std::uint64_t LastUse = 0;
    };

    // Rows are records by position: in the Standard Grid Mode, and while a load runs.
    bool RowsByPosition() const { return !readAll_ || Loading(); }
    const TGridRecord* RecordAt(int position) const;
    std::vector<std::string> FieldNames() const;
    std::vector<int> GroupColumns() const;
    TGridOrderKeys OrderKeys() const;
    bool StartLoad();
    void CancelLoad();
    void TakeLoad(std::uint64_t generation, const std::shared_ptr<TLoadedGridRecords>& loaded);
    void Reorder();
    bool StartOrdering();
    void DropOrdering();
    void TakeOrder(std::uint64_t generation, std::optional<std::vector<int>> order);
    // Empties records_; many records are freed elsewhere.
    void ReleaseRecords();
    void BuildRows();
    void PlaceRows(std::vector<int> sorted);
    // PlaceRows in a reset of the model: the rows the view shows change all at once.
    void ShowRowsInOrder(std::vector<int> sorted);
    void AddGroupRows(const std::vector<int>& sorted, const std::vector<int>& groupColumns,
                      std::size_t level, std::size_t begin, std::size_t end, const QString& path,
                      bool shown);
    QString GroupCaption(const TGroup& group) const;

    IGridRecordSource* source_ = nullptr;
    bool readAll_ = true;
    std::vector<TGridColumn> columns_;
    int recordCount_ = 0;
    int groupCaptionColumn_ = 0;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QCollator collator_;

    // Reading part: the blocks read, by block number.
    mutable std::map<int, TBlock> blocks_;
    mutable std::uint64_t uses_ = 0;
    // Reading all: every record, and the rows they make.
    std::vector<TGridRecord> records_;
    // The grouped columns' texts of records_ as numbers, for placing the rows.
    TGridGroupKeys groupKeys_;
    std::vector<TViewRow> rows_;
    std::vector<TGroup> groups_;
    std::vector<int> rowOfPosition_;
    // The positions in the grid's order, and the place of each position in it.
    std::vector<int> order_;
    std::vector<int> orderOfPosition_;
    // The paths of the groups the user collapsed; every other group shows its records.
    std::set<QString> collapsed_;

    // The load running, its number (a result of an older number is dropped), the loads
    // cancelled whose threads have not ended yet, and the records read anew meanwhile.
    int backgroundLoadRecords_ = kBackgroundLoadRecords;
    std::unique_ptr<TGridRecordLoader> loader_;
    std::uint64_t loadGeneration_ = 0;
    std::map<std::uint64_t, std::unique_ptr<TGridRecordLoader>> cancelledLoads_;
    // The order being made, its number (an order of an older number is dropped), and those
    // dropped whose threads have not ended yet.
    std::unique_ptr<TGridRecordSorter> sorter_;
    std::uint64_t orderGeneration_ = 0;
    std::map<std::uint64_t, std::unique_ptr<TGridRecordSorter>> outdatedSorters_;
    TBackgroundRelease release_;
    std::map<int, TGridRecord> updatedDuringLoad_;
};

}  // namespace koralind::app

#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/exp_token_stack.h"
#include "sql/engine/row_condition.h"
#include "sql/engine/sql_heap_object.h"

namespace koralind::engine {
class TDataCursor;
class TFilterColumns;
}  // namespace koralind::engine

namespace koralind::sql {

class TDataQuery;
class TDirectoryReference;
class TTableJoin;

// One table of a statement's FROM clause (or the target of INSERT, UPDATE and DELETE), as the
// parser writes it: where the table lies, its name and its correlation name. The planner adds
// the cursor, the record buffer and the joins.
class TSourceTable : public TSqlHeapObject {
public:
    // The directory name of a table written with MEMORY.
    static constexpr std::string_view kMemoryDirectory = "Memory";

    TSourceTable(TDataQuery& query, std::uint16_t number);
    // The joins first (their filters live on other tables' cursors), then the cursor, then the
    // directory it was opened in.
    ~TSourceTable();
    TSourceTable(const TSourceTable&) = delete;
    TSourceTable& operator=(const TSourceTable&) = delete;

    // An in-memory table is named by the file-name part of name in the directory "Memory"; a
    // name with a folder ("/", "\" or ":") by its file-name part in that folder; any other name
    // is a table of the statement's database (databaseDirectory). Without a correlation name
    // yet, the table's file name without extension becomes it.
    void SetTableName(std::string_view name, std::string_view databaseDirectory);
    void SetCorrelationName(std::string_view name) { CorrelationName = name; }

    TDataQuery& Query;
    bool InMemory = false;
    std::uint16_t Position = 0;  // place in the join order, set by the planner
    std::uint16_t Number;        // place in the FROM clause, from 1
    std::string DirectoryName;
    std::string TableName;  // without its folder
    std::string CorrelationName;

    // ---- planning and the join walk (join_walk.cpp) ----
    // Opens the table for reading, or for writing when writable, and sizes the record buffer.
    void Open(bool writable);
    bool IsOpen() const { return Cursor != nullptr; }
    // The table's field of that name (any case); 0 when there is none.
    std::uint16_t FieldNumber(std::string_view name) const;
    // ANDs comparison into the first join to child of the same kind; otherwise a new join at
    // the end of the list.
    void AddJoin(std::uint8_t kind, std::uint8_t op, TSourceTable& child,
                 engine::ExpressionPtr comparison);
    // A join with a condition leads to child.
    bool HasJoinTo(const TSourceTable& child) const;
    // Before the first combination of this table's subtree; false when there is none.
    bool Rewind();
    // The next combination of rows of this table and its subtree; false at the end.
    bool Advance();
    // Every field NULL: the row of a table without a matching record.
    void ClearRecord();
    // The rows the join leading here found in its probe (record images of Record's size, one
    // after another, and the numbers of those to read in order) stand in for the cursor's
    // records until ReadFromCursor.
    void ReadFromRows(const std::uint8_t* images, std::span<const std::int32_t> rows);
    void ReadFromCursor();
    // The cursor's next record that passes OwnFilter and OwnCondition into Record; false at the
    // end.
    bool ReadNextFromCursor();

    std::unique_ptr<TDirectoryReference> Directory;
    std::unique_ptr<engine::TDataCursor> Cursor;
    // Reads this table's columns from Record for conditions and result columns.
    std::unique_ptr<engine::TFilterColumns> Columns;
    std::vector<std::uint8_t> Record;  // the current row
    // The conditions on this table's columns alone that the row condition tests and no cursor
    // filter applies, for a table joined to the driving table by inner joins alone: a row that
    // fails them is in no combination that passes, so it is passed over as soon as it is read.
    TRowCondition OwnCondition;
    // The driving table's filter that no index serves, as prepared for its cursor: tested as the
    // cursor's filter would test it, on each record the walk reads, instead of on every record
    // before the walk and then again on those read.
    TRowCondition OwnFilter;
    // The parts of the join residual that read this table and tables above it alone: tested as
    // each row is read, so that no combination is built below a row that fails them.
    TRowCondition PlacedCondition;
    // The rows the walk of the last execution read from this table: what a join order cost.
    std::int64_t RowsExamined = 0;
    std::vector<std::unique_ptr<TTableJoin>> Joins;
    int CurrentJoin = 0;

private:
    // No further combination until the next Rewind.
    bool exhausted_ = false;
    const std::uint8_t* probeImages_ = nullptr;
    std::span<const std::int32_t> probeRows_;
    std::size_t probeNext_ = 0;
    void First();
    bool ReadNext();
    bool ReadNextRow();
    bool PrepareJoin(int index);
    bool PrepareJoinsFrom(int first);
    bool AdvanceJoin(int index);
};

// The two orders of the source tables: as written in FROM, and the join order the planner chose.
inline bool ByFromOrder(const TSourceTable& a, const TSourceTable& b) {
    return a.Number < b.Number;
}
inline bool ByJoinOrder(const TSourceTable& a, const TSourceTable& b) {
    return a.Position < b.Position;
}

// The folder part of a table name written with one ("" for none) and its file-name part. A
// folder is taken from a table name only through TableFolderPart, which raises 11010 for a name
// that is not a table's file name in a plain folder (engine::IsTableNameOrPath).
std::string TableFolderPart(std::string_view name);
std::string TableFilePart(std::string_view name);

}  // namespace koralind::sql

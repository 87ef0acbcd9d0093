#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursor/data_cursor_events.h"
#include "engine/expr/exp_token_stack.h"
#include "engine/expr/sub_query_source.h"
#include "sql/engine/definition_records.h"
#include "sql/engine/directory_reference.h"
#include "sql/engine/query_kinds.h"
#include "sql/engine/query_plan.h"
#include "sql/engine/select_records.h"
#include "sql/engine/source_table.h"
#include "sql/engine/sql_heap_object.h"
#include "sql/engine/update_records.h"

namespace koralind::engine {
class TDataCursor;
class TDataDirectory;
}  // namespace koralind::engine

namespace koralind::sql {

class TQueryStatement;

// (current record, percent done, abort): the progress of a data-changing statement; setting
// abort stops it.
using TQueryProgressEvent =
    std::function<void(std::int32_t currentRecord, std::uint16_t percentDone, bool& abort)>;

// What a SELECT holds beyond its lists.
struct TSelectOptions {
    bool Distinct = false;
    bool AvgUsed = false;
    bool ComputedColumn = false;
    bool MultipleTables = false;  // a JOIN or a comma in FROM
    bool NoJoinOptimize = false;
    bool HasCondition = false;  // WHERE or JOIN ... ON
    bool HasHaving = false;
    bool HasOrderBy = false;
    bool OrderByNoCase = false;
    bool HasGroupBy = false;
    bool IntoMemory = false;
    bool InsertSelect = false;  // INSERT ... SELECT
    bool WithLocks = false;
};

// The options of a table a statement creates or changes, and of a data-changing run.
struct TTableOptions {
    bool Encrypted = false;
    std::string Password;
    std::uint16_t LanguageID = 0;
    std::uint16_t SortID = 0;
    // Wider than the table header's 16 bits, and the user versions checked against them, so
    // that a value out of range is refused rather than wrapped.
    std::int32_t BlobBlockSize = 512;
    std::string Description;
    std::uint16_t UserMajorVersion = 1;
    std::uint16_t UserMinorVersion = 0;
    std::int32_t LastAutoInc = -1;  // ALTER TABLE: -1 keeps the table's counter
    bool NoAutoInc = false;
    bool NoBackup = false;
    std::int32_t CommitInterval = 0;
};

// Which table options the statement wrote. ALTER TABLE keeps the table's own value of every
// option not written.
struct TGivenOptions {
    bool Encrypted = false;
    bool Language = false;
    bool Sort = false;
    bool BlobBlockSize = false;
    bool Description = false;
    bool UserMajorVersion = false;
    bool UserMinorVersion = false;
    bool CommitInterval = false;
};

// One parsed statement: the main statement of a TQueryStatement, the SELECT of an INSERT ...
// SELECT, or a sub-select of a condition. The parsers fill the kind, the options and the
// records; Prepare plans it and Execute runs it. Owned by its statement.
class TDataQuery : public engine::TSubQuerySource, public TSqlHeapObject {
public:
    explicit TDataQuery(TQueryStatement& statement);
    // Source tables first, then the result cursor and its directory, then the records.
    ~TDataQuery() override;
    TDataQuery(const TDataQuery&) = delete;
    TDataQuery& operator=(const TDataQuery&) = delete;

    TQueryStatement& Statement() const { return statement_; }

    // Back to the state of a new query, except the ORDER BY NOCASE flag, the records, the
    // condition trees, the request-live flag and the maximum row count.
    void Reset();
    // Parses the statement at the tokenizer's current token (the keyword that decides the
    // kind). A sub-query (a SELECT inside another statement) stops where its clauses end; any
    // other statement must end with ";" (consumed) or the end of the text. The session's
    // language settings are installed for the parse and always put back.
    void ParseStatement(bool subQuery);
    // Appends the "?" tokens of the query to list in the order of the text, those of its
    // sub-selects where the sub-select stands.
    void RegisterParameters(std::vector<engine::TExpToken*>& list) const;
    // Plans the parsed query: a data definition statement gets its target cursor.
    void Prepare();
    // Runs the prepared query and stores its execution time; the result cursor of a SELECT,
    // nil for the other kinds.
    engine::TDataCursor* Execute();
    // The progress callback, when one is set.
    void ReportProgress(std::int32_t current, std::uint16_t percent, bool& abort) const;

    // After each table reference of FROM: another source table with the same correlation name
    // (any case) is refused.
    void CheckCorrelationName(const TSourceTable& table) const;
    // Marks a JOIN ... ON condition's logical nodes and comparisons as coming from a JOIN and
    // gives each comparison between two columns the join kind.
    static void MarkJoinCondition(TJoinKind kind, engine::TExpToken& condition);

    // engine::TSubQuerySource; the sub-select's result comes from the planner and executor.
    int ResultColumnCount() const override;
    bool BindSubQueryColumn(engine::TExpToken& node) override;
    void SetSubQueryFilter(engine::TExpToken& condition) override;
    std::int64_t ResultRecordCount() override;
    bool HasMatchingRow(engine::TExpToken& condition) override;

    // ---- what the parsers set ----
    bool IsSubQuery = false;
    TQueryKind Kind = qkNone;
    double ExecutionTime = 0;  // seconds, of the last execution
    bool RequestLive = false;
    std::int32_t RowsAffected = 0;
    std::int32_t MaxRowCount = -1;  // -1: no limit
    engine::TPasswordEvent PasswordCallback;
    TQueryProgressEvent ProgressCallback;
    TSelectOptions Options;
    // SELECT: the INTO table; CREATE TABLE, CREATE INDEX, ALTER TABLE, DROP TABLE: the target;
    // DROP INDEX: the table part.
    std::string TableName;
    std::string IndexName;        // DROP INDEX
    bool TargetInMemory = false;  // the target was written with MEMORY
    TTableOptions TableOptions;
    TGivenOptions Given;
    // The SELECT of an INSERT ... SELECT (the statement owns it).
    TDataQuery* InsertSelect = nullptr;
    // Set on that SELECT, whose FROM clause leaves NOAUTOINC and COMMIT to the INSERT.
    bool SelectOfInsert = false;

    std::vector<std::unique_ptr<TSourceTable>> SourceTables;
    std::vector<std::unique_ptr<TResultField>> ResultFields;
    std::vector<std::unique_ptr<TUpdateField>> UpdateFields;
    std::vector<std::unique_ptr<TUpdateValue>> UpdateValues;
    std::vector<std::unique_ptr<TCreateField>> CreateFields;
    std::vector<std::unique_ptr<TCreateIndex>> CreateIndexes;
    std::vector<std::unique_ptr<TOrderByField>> OrderByFields;
    std::vector<std::unique_ptr<TGroupByField>> GroupByFields;

    // WHERE with every JOIN ... ON condition ANDed on, in the order written.
    engine::ExpressionPtr Condition;
    engine::ExpressionPtr Having;

    // The result cursor of a SELECT (the driving table's own cursor for a live result), or the
    // target cursor of a data definition statement.
    engine::TDataCursor* ResultCursor() const;
    // Whether the result of a SELECT is a source table's own cursor.
    bool Live = false;
    // Whether the planner held a small temporary result in memory, though the statement asked
    // for none: a copy of it still goes to disk.
    bool SmallResultInMemory = false;
    // What the planner decided (sql_planner.cpp, condition_planning.cpp).
    TQueryPlan Plan;

private:
    // ---- data definition execution (table_definition_execution.cpp) ----
    void PrepareTargetTable();
    void SetTargetCursorMode();
    void ExecuteCreateTable();
    void ExecuteCreateIndex();
    void ExecuteAlterTable();
    void ExecuteDropTable();
    void ExecuteDropIndex();

    // ---- planning and running of SELECT, INSERT, UPDATE and DELETE ----
    void PrepareDataQuery();
    engine::TDataCursor* ExecuteDataQuery();
    friend class TQueryPlanner;
    friend class TQueryExecutor;

    TQueryStatement& statement_;
    std::unique_ptr<TDirectoryReference> targetDirectory_;
    std::unique_ptr<engine::TDataCursor> resultCursor_;
};

}  // namespace koralind::sql

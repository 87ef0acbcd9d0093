// The query object's life: creation, reset, the parse of one statement, and the dispatch of
// preparation and execution by kind.

#include "sql/engine/data_query.h"

#include <chrono>

#include "engine/cursor/data_cursor.h"
#include "engine/expr/expression_parser.h"
#include "engine/expr/expression_tree.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "platform/text_compare.h"
#include "sql/engine/query_parser.h"
#include "sql/engine/query_statement.h"
#include "sql/engine/sql_error.h"

namespace koralind::sql {

using namespace engine;

TDataQuery::TDataQuery(TQueryStatement& statement) : statement_(statement) {}

// Members are destroyed in reverse order of declaration, so left alone resultCursor_ would go
// before SourceTables. Clearing by hand lets the source tables go while the result cursor still
// exists.
TDataQuery::~TDataQuery() {
    SourceTables.clear();
    resultCursor_.reset();
    // Last, because destroying the reference closes the directory through its session, and the
    // cursor must be gone by then.
    targetDirectory_.reset();
}

void TDataQuery::Reset() {
    // The whole options struct is replaced below, so this one flag is carried across by hand.
    const bool noCase = Options.OrderByNoCase;
    Kind = qkNone;
    IsSubQuery = false;
    Options = TSelectOptions{};
    Options.OrderByNoCase = noCase;
    TableName.clear();
    IndexName.clear();
    TargetInMemory = false;
    RowsAffected = 0;
    ExecutionTime = 0;
    TableOptions = TTableOptions{};
    Given = TGivenOptions{};
}

void TDataQuery::ParseStatement(bool subQuery) {
    Reset();
    // Set after Reset, which puts IsSubQuery back to false.
    IsSubQuery = subQuery;
    TExpressionParser& tokenizer = statement_.Tokenizer();
    // The tokenizer belongs to the statement, so the names left by an earlier parse are emptied
    // before this one reads its tokens.
    tokenizer.ErrorCode = errSql;
    tokenizer.TableName.clear();
    tokenizer.SourceName.clear();
    TQueryParser(*this).ParseStatement();
}

void TDataQuery::Prepare() {
    switch (Kind) {
        case qkCreateTable:
        case qkAlterTable:
        case qkDropTable:
        case qkCreateIndex:
        case qkDropIndex:
            PrepareTargetTable();
            break;
        // Every kind not listed, qkNone included, takes the data query path; Execute splits the
        // kinds the same way, so a new definition kind must be added to both switches.
        default:
            PrepareDataQuery();
            break;
    }
}

TDataCursor* TDataQuery::Execute() {
    // A steady clock keeps the measured time right even if the system time is changed during the
    // run.
    const auto started = std::chrono::steady_clock::now();
    TDataCursor* result = nullptr;
    switch (Kind) {
        case qkCreateTable:
            ExecuteCreateTable();
            break;
        case qkAlterTable:
            ExecuteAlterTable();
            break;
        case qkDropTable:
            ExecuteDropTable();
            break;
        case qkCreateIndex:
            ExecuteCreateIndex();
            break;
        case qkDropIndex:
            ExecuteDropIndex();
            break;
        default:
            result = ExecuteDataQuery();
            break;
    }
    // Reached only when the chosen branch returns; an exception leaves ExecutionTime with its
    // earlier value.
    ExecutionTime =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

void TDataQuery::ReportProgress(std::int32_t current, std::uint16_t percent, bool& abort) const {
    // Calling an empty std::function would throw, so without a callback nothing happens and abort
    // keeps the caller's value.
    if (ProgressCallback) ProgressCallback(current, percent, abort);
}

void TDataQuery::CheckCorrelationName(const TSourceTable& table) const {
    for (const auto& other : SourceTables) {
        // The table may already stand in the list, so it is skipped by address; by name it would
        // clash with itself. With "FROM orders o, items O" the second table is refused.
        if (other.get() == &table) continue;
        if (platform::SameText(other->CorrelationName, table.CorrelationName)) {
            RaiseSqlError("Duplicate table correlation name '" + table.CorrelationName +
                          "' found in source tables");
        }
    }
}

namespace {

bool IsComparison(const TExpToken& node) {
    // The range test relies on the comparison operators standing together in the enumeration, from
    // opEqual to opLessEqual.
    return node.Kind == ekBinary && node.Operator >= opEqual && node.Operator <= opLessEqual;
}

bool IsLogical(const TExpToken& node) {
    return (node.Kind == ekBinary && (node.Operator == opAnd || node.Operator == opOr)) ||
           (node.Kind == ekUnary && node.Operator == opNot);
}

}  // namespace

// Walks down through AND, OR and NOT and stops at the comparisons. For "a.id = b.id AND b.qty > 5"
// the AND and both comparisons get the clause mark, but only "a.id = b.id" gets the join kind,
// since the other has a column on one side only. Any other node is left unmarked and its operands
// are not visited.
void TDataQuery::MarkJoinCondition(TJoinKind kind, TExpToken& condition) {
    if (IsLogical(condition)) {
        condition.PlannerMarks[kJoinClauseMark] = 1;
        if (condition.First != nullptr) MarkJoinCondition(kind, *condition.First);
        // NOT is unary, so only AND and OR have a second operand to follow.
        if (condition.Kind == ekBinary && condition.Second != nullptr)
            MarkJoinCondition(kind, *condition.Second);
    } else if (IsComparison(condition)) {
        condition.PlannerMarks[kJoinClauseMark] = 1;
        if (HasColumnReference(condition.First) && HasColumnReference(condition.Second))
            condition.PlannerMarks[kJoinKindMark] = kind;
    }
}

}  // namespace koralind::sql

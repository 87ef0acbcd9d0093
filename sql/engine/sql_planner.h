#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/expr/exp_token.h"
#include "engine/format/field_descriptor.h"

namespace koralind::sql {

class TDataQuery;
class TSourceTable;

// Plans SELECT, INSERT, UPDATE and DELETE once, at Prepare: opens the source tables, names and
// types the result columns, chooses between a live and a canned result, builds the join tree
// and creates the result table. The filters and the join order are chosen again at each
// execution (the condition steps below, run by the executor).
class TQueryPlanner {
public:
    static void Prepare(TDataQuery& query);

    // ---- conditions (condition_planning.cpp) ----
    // Binds the column references of the WHERE and JOIN condition and the join residual and
    // checks that they are boolean.
    static void CheckConditions(TDataQuery& query);
    // At Prepare, before parameters have values (and so types): binds the column references of
    // the condition and the values to their tables, which the join extraction needs.
    static void ResolveColumnReferences(TDataQuery& query);
    // Type-checks the INSERT and UPDATE values (at each run, once parameters are bound).
    static void CheckUpdateValues(TDataQuery& query);
    // Moves comparisons between two tables into joins and disjunctions spanning tables into the
    // join residual; puts the column on the left of what stays. The joins form a tree below each
    // table without an owner: a comparison that would give a table a second owner or join a
    // tree back into itself goes into the join residual too (an outer join's is refused).
    static void ExtractJoinConditions(TDataQuery& query);
    // Links the tops of those trees to the first of them (by position), the driving table, as
    // products; orders each table's joins as their tables stand in FROM and numbers the
    // positions in the order of the walk.
    static void ConnectJoinTree(TDataQuery& query);
    // Turns the single-table conditions into cursor filters (pass 1: those an index answers;
    // pass 0: the rest) or the row condition. The tree is left as it is.
    static void SplitWhereClause(TDataQuery& query, int pass);
    static bool ShouldReorderJoins(TDataQuery& query, TSourceTable*& smallest);
    static void ReorderJoins(TDataQuery& query, TSourceTable& root);
    // Drops every filter of the source cursors and joins and the row condition.
    static void ResetFilters(TDataQuery& query);
    // Each ANDed part of the join residual goes to the table that can test it as soon as it
    // reads a row, else to the test of each combination; after the join order is chosen.
    static void PlaceJoinResidual(TDataQuery& query);
    // 0 when the expression refers to the columns of at most one table (name: its correlation
    // name, empty when none), 1 when to several.
    static int TableOfExpression(const engine::TExpToken* node, std::string& name);
    static bool HasMultiTableComparison(const engine::TExpToken* node);
    static void SortByPosition(TDataQuery& query);

private:
    static void PrepareSelect(TDataQuery& query);
    static void PrepareDataChange(TDataQuery& query);
    static void OpenSourceTables(TDataQuery& query, bool writable);
    static void BuildResultColumns(TDataQuery& query);
    static void CheckResultColumns(TDataQuery& query);
    static void PlanHaving(TDataQuery& query);
    static void ResolveOrderBy(TDataQuery& query);
    static void ResolveGroupBy(TDataQuery& query);
    static void ResolveDistinct(TDataQuery& query);
    static void FindOrderByIndex(TDataQuery& query);
    static bool IsLiveResult(const TDataQuery& query);
    static void PrepareLive(TDataQuery& query);
    static std::vector<engine::TFieldDescriptor> ResultDescriptors(TDataQuery& query);
    static void CreateResultTable(TDataQuery& query);
    static void SetOrderBySatisfied(TDataQuery& query);
    static void ResolveTargetColumns(TDataQuery& query);
    static void ValuesFromSubQuery(TDataQuery& query);
    static bool RowsCanGoToInsert(const TDataQuery& insert);
};

// The 1-based result column of a name (and qualifier); 0 when none.
int FindResultColumn(const TDataQuery& query, bool aggregatesAllowed, std::string_view name,
                     std::string_view qualifier);

}  // namespace koralind::sql

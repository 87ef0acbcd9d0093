#pragma once

#include <cstdint>
#include <vector>

#include "engine/expr/exp_token_stack.h"
#include "engine/format/field_descriptor.h"
#include "sql/engine/row_condition.h"
#include "sql/engine/sub_select_probe.h"

namespace koralind::engine {
class TFilter;
}

namespace koralind::sql {

class TSourceTable;

// A column an INSERT or UPDATE writes: the target table's field.
struct TTargetColumn {
    engine::TFieldDescriptor Field;
};

// What planning decided about a query beyond its parsed records, and the conditions that the
// join walk tests on every combination of rows. The single-table part of the WHERE condition is
// turned into cursor filters and the row condition again at each execution.
struct TQueryPlan {
    bool Prepared = false;
    TSourceTable* DrivingTable = nullptr;
    // 255: a live result in the physical record order.
    std::uint8_t LiveIndex = 255;
    bool OrderByIndexFound = false;
    bool OrderByComputed = false;
    // Every column an aggregate and no GROUP BY: one result row.
    bool OneRowAggregate = false;
    // One table and SELECT COUNT(*) alone: the filtered record count is the answer.
    bool CountAllShortcut = false;
    // The grouping or DISTINCT sort already gives the ORDER BY order.
    bool OrderBySatisfied = false;
    std::int16_t HiddenColumnCount = 0;
    bool AnyBlob = false;
    // The SELECT of an INSERT ... SELECT whose rows the INSERT writes to its target as the walk
    // finds them: no result table is filled and read back.
    bool RowsGoToInsert = false;
    bool AggregateSeen = false;
    bool PlainSeen = false;
    // Comparisons spanning several tables that cannot become joins, ANDed.
    engine::ExpressionPtr JoinResidual;
    // The parts of JoinResidual that no table tests as it reads its rows, as the walk tests them
    // on each combination; rebuilt at each execution.
    TRowCondition ResidualTest;
    // Single-table conditions that are not cursor filters, ANDed; rebuilt at each execution.
    TRowCondition RowCondition;
    // Per result column: the hidden counter field of an AVG column, else 0.
    std::vector<std::uint16_t> AvgCounterFields;
    // INSERT and UPDATE: the field each value goes to, in value order.
    std::vector<TTargetColumn> Targets;
    // The filter a sub-select's caller set on this query's result cursor.
    engine::TFilter* SubQueryFilter = nullptr;
    // The values of this sub-select's column for the outer query's IN tests.
    TSubSelectProbe SubSelectProbe;
};

}  // namespace koralind::sql

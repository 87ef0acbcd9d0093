#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/expr/exp_token_stack.h"
#include "sql/engine/query_kinds.h"
#include "sql/engine/sql_heap_object.h"

namespace koralind::sql {

class TDataQuery;
class TSourceTable;

// One column of a SELECT list. The parser fills the names, the computed flag, the aggregate and
// the tree; the planner the source table, the field numbers and the result type.
class TResultField : public TSqlHeapObject {
public:
    explicit TResultField(TDataQuery& query) : Query(query) {}

    // Stores the source column and, while no result name is set and it is not "*", names the
    // result column after it.
    void SetSourceColumn(std::string_view name);
    // A name given with AS (or written after the column): the planner keeps it.
    void SetResultName(std::string_view name);

    TDataQuery& Query;
    TSourceTable* SourceTable = nullptr;
    std::string SourceColumn;
    std::int16_t SourceFieldNumber = 0;
    std::string Qualifier;  // table or correlation name written before the column
    std::string ResultName;
    bool DefaultName = true;  // the planner names the column after its source
    std::int16_t ResultFieldNumber = 0;
    bool Computed = false;  // an expression, not a plain column
    std::uint8_t ResultType = 0;
    std::uint8_t ResultSubtype = 0;
    std::int32_t ResultSize = 0;
    std::uint8_t ResultScale = 0;
    TAggregateKind Aggregate = akNone;
    std::string ExpressionText;  // computed columns: the text as written, without line breaks
    engine::ExpressionPtr Expression;
};

// One item of ORDER BY: a column name (with its qualifier) or a 1-based column number.
class TOrderByField : public TSqlHeapObject {
public:
    explicit TOrderByField(TDataQuery& query) : Query(query) {}

    TDataQuery& Query;
    std::string ColumnName;
    std::string Qualifier;
    std::int32_t ColumnNumber = 0;  // 0 when a name was given
    bool Descending = false;
};

// One item of GROUP BY, as for ORDER BY without the direction.
class TGroupByField : public TSqlHeapObject {
public:
    explicit TGroupByField(TDataQuery& query) : Query(query) {}

    TDataQuery& Query;
    std::string ColumnName;
    std::string Qualifier;
    std::int32_t ColumnNumber = 0;
};

}  // namespace koralind::sql

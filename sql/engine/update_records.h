#pragma once

#include <string>

#include "engine/expr/exp_token_stack.h"
#include "sql/engine/sql_heap_object.h"

namespace koralind::sql {

class TDataQuery;

// One target column of INSERT or UPDATE. An INSERT without a column list holds one named "*".
class TUpdateField : public TSqlHeapObject {
public:
    explicit TUpdateField(TDataQuery& query) : Query(query) {}

    TDataQuery& Query;
    std::string ColumnName;
    std::string Qualifier;
    engine::ExpressionPtr Expression;
};

// One INSERT value or UPDATE assignment value.
class TUpdateValue : public TSqlHeapObject {
public:
    explicit TUpdateValue(TDataQuery& query) : Query(query) {}

    TDataQuery& Query;
    std::string Text;  // as written, without line breaks
    engine::ExpressionPtr Expression;
};

}  // namespace koralind::sql

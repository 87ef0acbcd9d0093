/*
 * Passes an SQL message to the engine's expression error as errSql and does not return.
 */
#include "sql/engine/sql_error.h"

#include "engine/base/engine_error_codes.h"
#include "engine/expr/expression_parser.h"

namespace koralind::sql {

void RaiseSqlError(std::string_view message) {
    engine::RaiseExpressionError(engine::errSql, {}, message);
}

}  // namespace koralind::sql

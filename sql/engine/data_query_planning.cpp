// Planning and running of the statements that read and change records (SELECT, INSERT, UPDATE,
// DELETE), and the result of a sub-select as the expression language sees it. The planner and
// executor of these statements are not part of the SQL engine yet: until they are, such a
// statement parses but refuses to be prepared.

#include "engine/cursor/data_cursor.h"
#include "sql/engine/data_query.h"
#include "sql/engine/sql_error.h"

namespace koralind::sql {

namespace {

[[noreturn]] void RefuseDataQuery() {
    RaiseSqlError("SELECT, INSERT, UPDATE and DELETE statements cannot be run yet");
}

}  // namespace

void TDataQuery::PrepareDataQuery() {
    RefuseDataQuery();
}

engine::TDataCursor* TDataQuery::ExecuteDataQuery() {
    RefuseDataQuery();
}

int TDataQuery::ResultColumnCount() const {
    return static_cast<int>(ResultFields.size());
}

bool TDataQuery::BindSubQueryColumn(engine::TExpToken&) {
    RefuseDataQuery();
}

void TDataQuery::SetSubQueryFilter(engine::TExpToken&) {
    RefuseDataQuery();
}

std::int64_t TDataQuery::ResultRecordCount() {
    RefuseDataQuery();
}

}  // namespace koralind::sql

/*
 * Gives the reader thread a function that owns its plan and runs the grouped query through a
 * session opened for that run, apart from the window's own query.
 */
#include "app/explorer/group_row_reader.h"

#include <utility>

#include "app/explorer/group_query.h"
#include "sql/query.h"

namespace koralind::app::explorer {
namespace {

std::vector<TGroupRow> ReadGroupRowsApart(const TGroupReadPlan& plan) {
    TReaderSession reader("ExplorerReader", plan.Table);
    // Declared after the session, so it is destroyed first, also when reading throws.
    sql::TOSTRELQuery query(nullptr);
    reader.Attach(query);
    std::vector<TGroupRow> rows = ReadGroupRows(query, plan.Fields, plan.Table.TableName, plan.Cid);
    query.Close();
    reader.Close();
    return rows;
}

}  // namespace

TGroupRowReader::TGroupRowReader(TGroupReadPlan plan, TFinished finished)
    : TReaderThread([plan = std::move(plan)] { return ReadGroupRowsApart(plan); },
                    std::move(finished), platform::TThreadPriority::Background) {}

}  // namespace koralind::app::explorer

#include "app/explorer/group_row_reader.h"

#include <sys/resource.h>
#include <unistd.h>

#include <utility>

#include "app/explorer/group_query.h"
#include "sql/query.h"

namespace koralind::app::explorer {
namespace {

// Only this thread: the nice value of a Linux thread is its own.
void LowerThisThreadsPriority() {
    constexpr int kLowestPriority = 19;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kLowestPriority);
}

std::vector<TGroupRow> ReadGroupRowsApart(const TGroupReadPlan& plan) {
    LowerThisThreadsPriority();
    TReaderSession reader("ExplorerReader", plan.Table);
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
                    std::move(finished)) {}

}  // namespace koralind::app::explorer

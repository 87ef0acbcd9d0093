/*
 * Runs one search from start to end on a reader thread, with a session and query that exist only
 * for that run.
 */
#include "app/search/search_reader.h"

#include <utility>

#include "sql/query.h"

namespace koralind::app::search {
namespace {

std::string Search(const TSearchRun& run) {
    TReaderSession reader("SearchReader", run.Table);
    sql::TOSTRELQuery query(nullptr);
    reader.Attach(query);
    query.SetSQL(run.Sql);
    BindSearch(query, run);
    std::string itemIds = FoundItemIds(query);
    reader.Close();
    return itemIds;
}

}  // namespace

// The closure owns its copy of the run, so the SQL and text last as long as the thread.
TSearchReader::TSearchReader(TSearchRun run, TFinished finished)
    : TReaderThread([run = std::move(run)] { return Search(run); }, std::move(finished),
                    platform::TThreadPriority::Normal) {}

}  // namespace koralind::app::search

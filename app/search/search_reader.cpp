#include "app/search/search_reader.h"

#include <utility>

#include "sql/query.h"

namespace koralind::app::search {

TSearchReader::TSearchReader(TSearchRun run, TFinished finished)
    : run_(std::move(run)), finished_(std::move(finished)), thread_([this] { Read(); }) {}

TSearchReader::~TSearchReader() {
    thread_.join();
}

void TSearchReader::Read() noexcept {
    std::string itemIds;
    std::exception_ptr failure;
    try {
        TReaderSession reader("SearchReader", run_.Table);
        sql::TOSTRELQuery query(nullptr);
        reader.Attach(query);
        query.SetSQL(run_.Sql);
        BindSearch(query, run_);
        itemIds = FoundItemIds(query);
        reader.Close();
    } catch (...) {
        itemIds.clear();
        failure = std::current_exception();
    }
    finished_(std::move(itemIds), failure);
}

}  // namespace koralind::app::search

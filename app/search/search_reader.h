#pragma once

#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "app/search/search_run.h"

namespace koralind::app::search {

// Runs a search on a thread of its own, through a session, database and query of its own made,
// used and freed there: over a large item table the statement takes longer than the window may
// stand still.
//
// `finished` is called once on the reader's thread with the found item ids, or with the failure
// (a table password the reader's session lacks: it asks no one).
class TSearchReader {
public:
    using TFinished = std::function<void(std::string itemIds, std::exception_ptr failure)>;

    TSearchReader(TSearchRun run, TFinished finished);
    // Waits for the reader's thread.
    ~TSearchReader();
    TSearchReader(const TSearchReader&) = delete;
    TSearchReader& operator=(const TSearchReader&) = delete;

private:
    void Read() noexcept;

    const TSearchRun run_;
    const TFinished finished_;
    std::thread thread_;
};

}  // namespace koralind::app::search

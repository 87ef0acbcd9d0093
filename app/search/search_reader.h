#pragma once

#include <string>

#include "app/common/reader_thread.h"
#include "app/search/search_run.h"

namespace koralind::app::search {

// Runs a search on a thread of its own, through a session, database and query of its own: over a
// large item table the statement takes longer than the window may stand still. The result is the
// found item ids; a table password the reader's session lacks fails it (it asks no one).
class TSearchReader : public TReaderThread<std::string> {
public:
    TSearchReader(TSearchRun run, TFinished finished);
};

}  // namespace koralind::app::search

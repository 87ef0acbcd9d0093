#pragma once

#include <string>
#include <vector>

#include "app/common/reader_session.h"
#include "app/common/reader_thread.h"
#include "app/explorer/group_tree_builder.h"

namespace koralind::app::explorer {

// What the reader needs to run the grouped query, taken on the window's thread.
struct TGroupReadPlan {
    // The item table's folder and name, and the window's language and sort order, so that the
    // groups match its own query's; no filter or order of its own.
    TTableWalk Table;
    int Cid = -1;
    std::vector<std::string> Fields;
};

// Reads the explorer's grouped rows on a thread of its own, through a session, database and
// query of its own: the grouped query over a large item table takes longer than the window may
// stand still. The thread runs at the lowest priority, so that the window's own work (the grid's
// first page) comes first on a busy machine. A table password the reader's session lacks fails
// it (it asks no one).
class TGroupRowReader : public TReaderThread<std::vector<TGroupRow>> {
public:
    TGroupRowReader(TGroupReadPlan plan, TFinished finished);
};

}  // namespace koralind::app::explorer

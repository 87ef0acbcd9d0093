#pragma once

#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/common/reader_session.h"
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
// query of its own made, used and freed there: the grouped query over a large item table takes
// longer than the window may stand still. The thread runs at the lowest priority, so that the
// window's own work (the grid's first page) comes first on a busy machine.
//
// `finished` is called once on the reader's thread with the rows, or with the failure and no
// rows (a table password the reader's session lacks: it asks no one).
class TGroupRowReader {
public:
    using TFinished = std::function<void(std::vector<TGroupRow> rows, std::exception_ptr failure)>;

    TGroupRowReader(TGroupReadPlan plan, TFinished finished);
    // Waits for the reader's thread.
    ~TGroupRowReader();
    TGroupRowReader(const TGroupRowReader&) = delete;
    TGroupRowReader& operator=(const TGroupRowReader&) = delete;

private:
    void Read() noexcept;

    const TGroupReadPlan plan_;
    const TFinished finished_;
    std::thread thread_;
};

}  // namespace koralind::app::explorer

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

}  // namespace

TGroupRowReader::TGroupRowReader(TGroupReadPlan plan, TFinished finished)
    : plan_(std::move(plan)), finished_(std::move(finished)), thread_([this] { Read(); }) {}

TGroupRowReader::~TGroupRowReader() {
    thread_.join();
}

void TGroupRowReader::Read() noexcept {
    LowerThisThreadsPriority();
    std::vector<TGroupRow> rows;
    std::exception_ptr failure;
    try {
        // A table that needs a password fails the read here, and the window reads the groups.
        TReaderSession reader("ExplorerReader", plan_.Table);
        sql::TOSTRELQuery query(nullptr);
        reader.Attach(query);
        rows = ReadGroupRows(query, plan_.Fields, plan_.Table.TableName, plan_.Cid);
        query.Close();
        reader.Close();
    } catch (...) {
        rows.clear();
        failure = std::current_exception();
    }
    finished_(std::move(rows), failure);
}

}  // namespace koralind::app::explorer

#include "app/explorer/group_row_reader.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <utility>

#include "app/explorer/group_query.h"
#include "sql/database.h"
#include "sql/query.h"
#include "sql/session.h"

namespace koralind::app::explorer {
namespace {

// A name no other session of the process has: sessions are found by name.
std::string NewSessionName() {
    static std::atomic<unsigned> next{0};
    return "ExplorerReader" + std::to_string(++next);
}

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
        const std::string name = NewSessionName();
        sql::TOSTRELSession session(nullptr);
        session.SetSessionName(name);
        session.SetLanguageID(plan_.LanguageID);
        session.SetSortID(plan_.SortID);
        // No one to ask on this thread: a table that needs a password fails the read, and the
        // window reads the groups itself.
        session.OnPassword = [](platform::TObject*, bool& continueOpen) { continueOpen = false; };
        // Made as the session's own: without an owner, the database would first join the
        // process's default session, whose list the window's thread changes too.
        sql::TOSTRELDatabase database(&session);
        database.SetSessionName(name);
        database.SetDatabaseName(name);
        database.SetDirectory(plan_.Directory);
        sql::TOSTRELQuery query(nullptr);
        query.SetSessionName(name);
        query.SetDatabaseName(name);
        rows = ReadGroupRows(query, plan_.Fields, plan_.TableName, plan_.Cid);
        query.Close();
        database.Close();
    } catch (...) {
        rows.clear();
        failure = std::current_exception();
    }
    finished_(std::move(rows), failure);
}

}  // namespace koralind::app::explorer

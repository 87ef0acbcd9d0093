#include "app/common/reader_session.h"

#include <atomic>

#include "sql/query.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

std::string NewSessionName(const std::string& kind) {
    static std::atomic<unsigned> next{0};
    return kind + std::to_string(++next);
}

}  // namespace

TTableWalk TableWalkOf(const sql::TOSTRELTable& table) {
    TTableWalk walk;
    walk.Directory = table.Database() != nullptr ? table.Database()->Directory() : "";
    walk.TableName = table.TableName();
    walk.IndexName = table.IndexName();
    walk.IndexFieldNames = table.IndexFieldNames();
    walk.Filter = table.Filter();
    walk.Filtered = table.Filtered();
    walk.FilterOptions = table.FilterOptions();
    if (table.Database() != nullptr && table.Database()->Session() != nullptr) {
        walk.LanguageID = table.Database()->Session()->LanguageID();
        walk.SortID = table.Database()->Session()->SortID();
        walk.PrivateDir = table.Database()->Session()->PrivateDir();
    }
    return walk;
}

TReaderSession::TReaderSession(const std::string& kind, const TTableWalk& walk)
    : name_(NewSessionName(kind)), session_(nullptr), database_(&session_) {
    // The database is made as the session's own: made without an owner, it would first join the
    // process's default session, whose list the window's thread and other readers change too.
    session_.SetSessionName(name_);
    session_.SetLanguageID(walk.LanguageID);
    session_.SetSortID(walk.SortID);
    // A query's result tables go where the window's go, not into the working folder.
    session_.SetPrivateDir(walk.PrivateDir);
    session_.OnPassword = [](platform::TObject*, bool& continueOpen) { continueOpen = false; };
    database_.SetSessionName(name_);
    database_.SetDatabaseName(name_);
    database_.SetDirectory(walk.Directory);
}

void TReaderSession::Attach(sql::TOSTRELQuery& query) const {
    query.SetSessionName(name_);
    query.SetDatabaseName(name_);
}

void TReaderSession::Attach(sql::TOSTRELTable& cursor, const std::string& tableName) const {
    cursor.SetSessionName(name_);
    cursor.SetDatabaseName(name_);
    cursor.SetTableName(tableName);
}

void TReaderSession::AttachWalk(sql::TOSTRELTable& cursor, const TTableWalk& walk) const {
    Attach(cursor, walk.TableName);
    if (!walk.IndexFieldNames.empty()) {
        cursor.SetIndexFieldNames(walk.IndexFieldNames);
    } else {
        cursor.SetIndexName(walk.IndexName);
    }
    cursor.SetFilterOptions(walk.FilterOptions);
    cursor.SetFilter(walk.Filter);
    cursor.SetFiltered(walk.Filtered);
}

}  // namespace koralind::app

#pragma once

#include <string>

#include "platform/db/db_types.h"
#include "sql/database.h"
#include "sql/session.h"

namespace koralind::sql {
class TOSTRELTable;
}

namespace koralind::app {

// Which records of a table a cursor walks, and in which order: the table's folder and name, its
// index and its filter, taken from the window's cursor so that a reader's cursor walks the same
// records.
struct TTableWalk {
    std::string Directory;
    std::string TableName;
    std::string IndexName;
    std::string IndexFieldNames;
    std::string Filter;
    bool Filtered = false;
    platform::db::TFilterOptions FilterOptions;
};

TTableWalk TableWalkOf(const sql::TOSTRELTable& table);

// An engine session of a reader thread's own, with its database on a folder: made, used and freed
// on that thread, since an engine session belongs to the thread that uses it and the window's
// cursors stay on the window's.
class TReaderSession {
public:
    // kind names the reader in the session's name, which no other session of the process has.
    TReaderSession(const std::string& kind, const std::string& directory);
    TReaderSession(const TReaderSession&) = delete;
    TReaderSession& operator=(const TReaderSession&) = delete;

    // Binds a closed cursor to a table of this session's database.
    void Attach(sql::TOSTRELTable& cursor, const std::string& tableName) const;
    // Binds a closed cursor to the walk's table, order and filter in this session.
    void AttachWalk(sql::TOSTRELTable& cursor, const TTableWalk& walk) const;
    void Close() { database_.Close(); }

private:
    std::string name_;
    sql::TOSTRELSession session_;
    sql::TOSTRELDatabase database_;
};

}  // namespace koralind::app

#pragma once

#include <cstdint>
#include <string>

#include "platform/db/db_types.h"
#include "sql/database.h"
#include "sql/session.h"

namespace koralind::sql {
class TOSTRELQuery;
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
    // The window's session's language and sort order, in which the filter's constants are read
    // and texts compare, and its folder of result tables.
    std::uint16_t LanguageID = 0;
    std::uint16_t SortID = 0;
    std::string PrivateDir;
};

TTableWalk TableWalkOf(const sql::TOSTRELTable& table);

// An engine session of a reader thread's own, with its database on a folder: made, used and freed
// on that thread, since an engine session belongs to the thread that uses it and the window's
// cursors stay on the window's. It speaks the window's language, and asks no one for a table
// password: a reader thread cannot show the password dialog, so such a table fails to open there
// and the window reads it itself.
class TReaderSession {
public:
    // kind names the reader in the session's name, which no other session of the process has;
    // the walk gives the folder, language, sort order and the folder of result tables.
    TReaderSession(const std::string& kind, const TTableWalk& walk);
    TReaderSession(const TReaderSession&) = delete;
    TReaderSession& operator=(const TReaderSession&) = delete;

    // Binds a closed cursor to a table of this session's database.
    void Attach(sql::TOSTRELTable& cursor, const std::string& tableName) const;
    // Binds a closed cursor to the walk's table, order and filter in this session.
    void AttachWalk(sql::TOSTRELTable& cursor, const TTableWalk& walk) const;
    // Binds a closed query to this session's database.
    void Attach(sql::TOSTRELQuery& query) const;
    void Close() { database_.Close(); }

private:
    std::string name_;
    sql::TOSTRELSession session_;
    sql::TOSTRELDatabase database_;
};

}  // namespace koralind::app

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sql/engine/sql_heap_object.h"

namespace koralind::sql {

class TDataQuery;

// One table of a statement's FROM clause (or the target of INSERT, UPDATE and DELETE), as the
// parser writes it: where the table lies, its name and its correlation name. The planner adds
// the cursor, the record buffer and the joins.
class TSourceTable : public TSqlHeapObject {
public:
    // The directory name of a table written with MEMORY.
    static constexpr std::string_view kMemoryDirectory = "Memory";

    TSourceTable(TDataQuery& query, std::uint16_t number) : Query(query), Number(number) {}

    // An in-memory table is named by the file-name part of name in the directory "Memory"; a
    // name with a folder ("/", "\" or ":") by its file-name part in that folder; any other name
    // is a table of the statement's database (databaseDirectory). Without a correlation name
    // yet, the table's file name without extension becomes it.
    void SetTableName(std::string_view name, std::string_view databaseDirectory);
    void SetCorrelationName(std::string_view name) { CorrelationName = name; }

    TDataQuery& Query;
    bool InMemory = false;
    std::uint16_t Position = 0;  // place in the join order, set by the planner
    std::uint16_t Number;        // place in the FROM clause, from 1
    std::string DirectoryName;
    std::string TableName;  // without its folder
    std::string CorrelationName;
};

// The two orders of the source tables: as written in FROM, and the join order the planner chose.
inline bool ByFromOrder(const TSourceTable& a, const TSourceTable& b) {
    return a.Number < b.Number;
}
inline bool ByJoinOrder(const TSourceTable& a, const TSourceTable& b) {
    return a.Position < b.Position;
}

// The folder part of a table name written with one ("" for none) and its file-name part.
std::string TableFolderPart(std::string_view name);
std::string TableFilePart(std::string_view name);

}  // namespace koralind::sql

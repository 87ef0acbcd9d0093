#pragma once

#include <string>
#include <vector>

#include "sql/database.h"

namespace koralind::collection {

// Makes the item tables of a new collection before its rows are written (their definitions are
// no part of a transaction). A table whose data file exists is shared with the collections
// already in it; with dropExisting it is dropped and made anew, but only while no collection
// keeps records in it. The tables this setup made are dropped again when it goes without Keep,
// so that a creation that fails leaves none behind.
class TItemTableSetup {
public:
    explicit TItemTableSetup(sql::TOSTRELDatabase& database) : database_(database) {}
    ~TItemTableSetup();
    TItemTableSetup(const TItemTableSetup&) = delete;
    TItemTableSetup& operator=(const TItemTableSetup&) = delete;

    // columnList: the template's column definitions separated by commas. Raises
    // ECollectionError when a table to drop holds records, or the engine's error.
    void Prepare(const std::string& tableName, const std::string& columnList, bool dropExisting);
    void Keep() { created_.clear(); }

private:
    void Run(const std::string& statement);

    sql::TOSTRELDatabase& database_;
    std::vector<std::string> created_;
};

}  // namespace koralind::collection

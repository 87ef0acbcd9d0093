#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/db/field.h"
#include "sql/database.h"
#include "sql/query.h"
#include "sql/table.h"

namespace koralind::collection {

// A query with text, and a table by name, working in database (its session and name), closed.
std::unique_ptr<sql::TOSTRELQuery> NewQuery(sql::TOSTRELDatabase& database, std::string_view text);
std::unique_ptr<sql::TOSTRELTable> NewTable(sql::TOSTRELDatabase& database,
                                            const std::string& tableName);

// The writes of one operation as one transaction of the database (opened when closed): rolled
// back when the guard goes before Commit, so that a failure leaves every table as it was.
class TDatabaseTransaction {
public:
    explicit TDatabaseTransaction(sql::TOSTRELDatabase& database);
    ~TDatabaseTransaction();
    TDatabaseTransaction(const TDatabaseTransaction&) = delete;
    TDatabaseTransaction& operator=(const TDatabaseTransaction&) = delete;

    void Commit();

private:
    sql::TOSTRELDatabase& database_;
    bool open_ = true;
};

}  // namespace koralind::collection

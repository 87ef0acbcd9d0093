/*
 * Builds data sets bound to one database and guards a run of writes with a transaction. The
 * guard's constructor starts the transaction, Commit ends it and clears open_, and the destructor
 * rolls back while open_ is still set.
 */
#include "collection/install/database_access.h"

#include "sql/session.h"

namespace koralind::collection {
namespace {

void BindToDatabase(sql::TOSTRELDBDataSet& dataSet, const sql::TOSTRELDatabase& database) {
    // Without a session the data set keeps the session name it was made with.
    if (database.Session() != nullptr) dataSet.SetSessionName(database.Session()->SessionName());
    dataSet.SetDatabaseName(database.DatabaseName());
}

}  // namespace

std::unique_ptr<sql::TOSTRELQuery> NewQuery(sql::TOSTRELDatabase& database, std::string_view text) {
    auto query = std::make_unique<sql::TOSTRELQuery>(nullptr);
    BindToDatabase(*query, database);
    query->SetSQL(text);
    return query;
}

std::unique_ptr<sql::TOSTRELTable> NewTable(sql::TOSTRELDatabase& database,
                                            const std::string& tableName) {
    auto table = std::make_unique<sql::TOSTRELTable>(nullptr);
    BindToDatabase(*table, database);
    table->SetTableName(tableName);
    return table;
}

TDatabaseTransaction::TDatabaseTransaction(sql::TOSTRELDatabase& database) : database_(database) {
    // A database opened here stays open when the guard goes.
    if (!database_.Connected()) database_.Open();
    database_.StartTransaction();
}

TDatabaseTransaction::~TDatabaseTransaction() {
    if (!open_) return;
    // Nothing may leave a destructor: an exception escaping here would end the program.
    try {
        database_.Rollback();
    } catch (...) {
        // The failure that ends the transaction is the one the caller hears of.
    }
}

void TDatabaseTransaction::Commit() {
    database_.Commit();
    // Cleared only once the commit has returned, so a commit that throws is still rolled back by
    // the destructor.
    open_ = false;
}

}  // namespace koralind::collection

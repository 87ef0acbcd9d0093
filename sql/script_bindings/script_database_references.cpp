/*
 * Counts, for each database, the references scripts have taken, so that scripts can give back no
 * more than they took. Open and Taken raise a count, Close lowers it and then passes the reference
 * to the database's session, and ObjectFreed drops the entry of a database that is freed first.
 * One mutex guards the map throughout.
 */
#include "sql/script_bindings/script_database_references.h"

#include "platform/db/database_error.h"
#include "sql/database.h"
#include "sql/session.h"

namespace koralind::sql::script_bindings {

TScriptDatabaseReferences& TScriptDatabaseReferences::Instance() {
    // Shared, because the free notifications hold their targets weakly; never destroyed, as
    // databases may still be freed during static destruction.
    static auto* instance = new std::shared_ptr<TScriptDatabaseReferences>(
        std::make_shared<TScriptDatabaseReferences>());
    return **instance;
}

TOSTRELDatabase& TScriptDatabaseReferences::Open(TOSTRELSession& session, const std::string& name) {
    TOSTRELDatabase& database = session.OpenDatabase(name);
    Taken(database);
    return database;
}

void TScriptDatabaseReferences::Taken(TOSTRELDatabase& database) {
    platform::MutexLock guard(lock_);
    // Two opens give a count of 2 but one registration, which Close removes again when the count
    // reaches 0.
    if (++counts_[&database] == 1) {
        platform::TFreeNotifications::Add(database, weak_from_this());
    }
}

void TScriptDatabaseReferences::Close(TOSTRELDatabase* database) {
    if (database == nullptr) return;
    {
        platform::MutexLock guard(lock_);
        auto held = counts_.find(database);
        if (held == counts_.end()) {
            platform::db::DatabaseErrorFmt("Database %s was not opened by a script",
                                           {database->DatabaseName()}, database);
        }
        if (--held->second == 0) {
            counts_.erase(held);
            platform::TFreeNotifications::Remove(*database, this);
        }
    }
    // The guard's scope has ended, so a notification raised by this close can take the lock in
    // ObjectFreed.
    if (database->Session() != nullptr) database->Session()->CloseDatabase(database);
}

void TScriptDatabaseReferences::ObjectFreed(platform::TObject* object) {
    platform::MutexLock guard(lock_);
    counts_.erase(object);
}

}  // namespace koralind::sql::script_bindings

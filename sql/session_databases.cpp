/*
 * Opens, shares, counts and frees the databases of one session, and lists their names and tables.
 * OpenDatabase and CloseDatabase form a pair around refCount_: the first adds one after a
 * successful open, the second takes it back, and when none is left the database is closed or
 * deleted. A database that OpenDatabase has to make itself is marked temporary, and that mark
 * later chooses deletion over closing. GetTableNames wraps such a pair around one engine call.
 */
#include <algorithm>
#include <string>

#include "engine/table/data_directory.h"
#include "platform/text_compare.h"
#include "sql/database.h"
#include "sql/session.h"
#include "sql/text_helpers.h"

namespace koralind::sql {

// A shared database owned by requester wins over a match by name in the whole session; a temporary
// one is made when both searches fail. The count rises after Open has succeeded, so a failed open
// leaves it as it was.
TOSTRELDatabase& TOSTRELSession::OpenDatabase(std::string_view databaseName,
                                              const platform::TComponent* requester) {
    TSessionLock lock(*this);
    TOSTRELDatabase* database = FindSharedDatabase(databaseName, requester);
    if (database == nullptr) database = FindDatabase(databaseName);
    TOSTRELDatabase* created = nullptr;
    try {
        if (database == nullptr) {
            created = new TOSTRELDatabase(this);
            created->SetTemporary(true);
            created->SetDatabaseName(std::string(databaseName));
            created->SetKeepConnection(keepConnections_);
            database = created;
        }
        database->Open();
    } catch (...) {
        // created is null when the database was found rather than made, so an existing database
        // survives its own failed open.
        delete created;
        throw;
    }
    ++database->refCount_;
    return *database;
}

// After two opens the first close takes the count from 2 to 1 and returns. An extra close finds 0
// and leaves it there.
void TOSTRELSession::CloseDatabase(TOSTRELDatabase* database) {
    if (database == nullptr) return;
    if (database->refCount_ > 0) --database->refCount_;
    if (database->refCount_ != 0 || database->KeepConnection() || database->closing_) return;
    if (!database->Temporary()) {
        database->Close();
    } else if (!database->ComponentState().Contains(platform::TComponentStateFlag::csDestroying)) {
        // A temporary database that is already being destroyed must not be deleted a second time
        // from here.
        delete database;
    }
}

TOSTRELDatabase* TOSTRELSession::FindDatabase(std::string_view databaseName) const {
    for (TOSTRELDatabase* database : databases_) {
        // An unnamed database can match an empty name only when it is temporary.
        if ((!database->DatabaseName().empty() || database->Temporary()) &&
            platform::SameText(database->DatabaseName(), databaseName)) {
            return database;
        }
    }
    return nullptr;
}

TOSTRELDatabase* TOSTRELSession::FindSharedDatabase(std::string_view name,
                                                    const platform::TComponent* requester) const {
    // Without this test a null requester would equal the Owner() of a database that has no owner.
    if (requester == nullptr) return nullptr;
    for (TOSTRELDatabase* database : databases_) {
        if (database->Owner() == requester && database->HandleShared() &&
            platform::SameText(database->DatabaseName(), name)) {
            return database;
        }
    }
    return nullptr;
}

void TOSTRELSession::DropConnections() {
    for (std::size_t i = databases_.size(); i > 0; --i) {
        // Deleting a database can shrink the list by more than one entry. If 5 entries become 3
        // after i = 5, then i = 4 is skipped and the walk goes on at 3.
        if (i > databases_.size()) continue;
        TOSTRELDatabase* database = databases_[i - 1];
        if (database->Temporary() && database->RefCount() == 0) delete database;
    }
}

void TOSTRELSession::GetDatabaseNames(std::vector<std::string>& names) const {
    std::vector<std::string> result;
    for (const TOSTRELDatabase* database : databases_) {
        if (!IsPathDatabaseName(database->DatabaseName())) {
            result.push_back(database->DatabaseName());
        }
    }
    const auto less = [](const std::string& a, const std::string& b) {
        return platform::CompareText(a, b) < 0;
    };
    // std::unique drops equal neighbours only, so the sort must first bring names that differ in
    // case alone together.
    std::sort(result.begin(), result.end(), less);
    const auto same = [](const std::string& a, const std::string& b) {
        return platform::SameText(a, b);
    };
    result.erase(std::unique(result.begin(), result.end(), same), result.end());
    names = std::move(result);
}

void TOSTRELSession::GetTableNames(std::string_view databaseName, std::vector<std::string>& names) {
    names.clear();
    TOSTRELDatabase& database = OpenDatabase(databaseName);
    try {
        // The lock ends with the try block, before CloseDatabase runs on either path.
        TSessionLock lock(*this);
        database.Handle()->GetTableNames(names);
    } catch (...) {
        CloseDatabase(&database);
        throw;
    }
    CloseDatabase(&database);
}

}  // namespace koralind::sql

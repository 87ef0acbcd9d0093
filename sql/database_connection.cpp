/*
 * Opens and closes the engine directory behind a database component and runs transactions on it.
 * Open settles the session first, then either joins the handle of a sharing database of the same
 * name or has the session open a directory. Close disconnects the datasets while the handle is
 * still valid and then gives up this component's reference. Engine calls on the directory run
 * under the session's lock, which is taken only after the session is known.
 */
#include <utility>

#include "engine/base/engine_error.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "platform/db/database_error.h"
#include "platform/text_compare.h"
#include "sql/database.h"
#include "sql/database_dataset.h"
#include "sql/session.h"
#include "sql/session_messages.h"
#include "sql/text_helpers.h"

namespace koralind::sql {

void TOSTRELDatabase::Open() {
    if (Connected()) return;
    // Runs before the name is checked and while still closed, so the handler may yet set the name,
    // directory or session.
    if (BeforeConnect) BeforeConnect(this);
    if (databaseName_.empty() && !temporary_) {
        platform::db::DatabaseError(SDatabaseNameMissing, this);
    }
    // May replace session_, so it has to come before the lock is taken on it.
    CheckSessionName(true);
    TSessionLock lock(*session_);
    if (handleShared_) {
        if (const TOSTRELDatabase* shared = FindSharedConnection()) {
            shared->handle_->AddReference();
            handle_ = shared->handle_;
            handleBorrowed_ = true;
            return;
        }
    }
    // A folder given as the name is the folder; the engine then gets no alias, so that only the
    // name "MEMORY" means the in-memory database.
    const bool isPath = IsPathDatabaseName(databaseName_);
    // A temporary database named by a path opens that path with an empty alias; one named "Sales"
    // passes "Sales" as the alias and directory_ as the folder.
    const std::string& folder = temporary_ && isPath ? databaseName_ : directory_;
    handle_ = session_->handle_->OpenDirectory(isPath ? std::string() : databaseName_, folder);
    session_->DBNotification(TOSTRELDatabaseEvent::dbOpen, this);
}

void TOSTRELDatabase::Close() {
    if (!Connected() || closing_) return;
    closing_ = true;
    try {
        session_->DBNotification(TOSTRELDatabaseEvent::dbClose, this);
        CloseDataSets();
    } catch (...) {
        // If a dataset fails to disconnect, the handle is kept and the database stays connected,
        // so Close can be called again.
        closing_ = false;
        throw;
    }
    closing_ = false;
    // Cleared before the release, so that the database counts as closed even if ReleaseDirectory
    // raises.
    engine::TDataDirectory* directory = std::exchange(handle_, nullptr);
    handleBorrowed_ = false;
    refCount_ = 0;
    ReleaseDirectory(directory);
}

void TOSTRELDatabase::ReleaseDirectory(engine::TDataDirectory* directory) {
    TSessionLock lock(*session_);
    engine::Check(session_->handle_->CloseDirectory(directory));
}

void TOSTRELDatabase::CloseDataSets() {
    // Disconnect may itself shorten the list through RemoveDataSet, so the last element is fetched
    // afresh on each turn instead of iterating.
    while (!dataSets_.empty()) {
        TDatabaseDataSet* dataSet = dataSets_.back();
        dataSet->Disconnect();
        // A dataset that stayed in the list would be asked again and again.
        RemoveDataSet(dataSet);
    }
}

TOSTRELDatabase* TOSTRELDatabase::FindSharedConnection() const {
    for (TOSTRELDatabase* other : session_->databases_) {
        // A closed database is passed over because it has no handle to lend.
        if (other != this && other->HandleShared() && other->Connected() &&
            platform::SameText(other->DatabaseName(), databaseName_)) {
            return other;
        }
    }
    return nullptr;
}

void TOSTRELDatabase::SetHandle(engine::TDataDirectory* directory) {
    if (Connected()) Close();
    if (directory == nullptr) return;
    if (databaseName_.empty() && !temporary_) {
        platform::db::DatabaseError(SDatabaseNameMissing, this);
    }
    CheckSessionName(true);
    TSessionLock lock(*session_);
    // Checked before the reference is taken, so a directory of another session is refused without
    // leaving a count behind. The earlier connection is already closed by then.
    if (&directory->Session() != session_->handle_) {
        platform::db::DatabaseError(SDatabaseHandleSet, this);
    }
    directory->AddReference();
    handle_ = directory;
    session_->DBNotification(TOSTRELDatabaseEvent::dbOpen, this);
    handleBorrowed_ = true;
}

bool TOSTRELDatabase::InTransaction() const {
    return Connected() && handle_->InTransaction();
}

void TOSTRELDatabase::StartTransaction() {
    // Comes before the lock because a closed database may have no session, while a connected one
    // has its session_ set.
    CheckActive();
    TSessionLock lock(*session_);
    // Transactions do not nest here: a second start raises instead of counting.
    if (handle_->InTransaction()) {
        platform::db::DatabaseErrorFmt(SActiveTransaction, {databaseName_}, this);
    }
    handle_->StartTransaction();
}

void TOSTRELDatabase::Commit() {
    CheckActive();
    TSessionLock lock(*session_);
    if (!handle_->InTransaction()) {
        platform::db::DatabaseErrorFmt(SNoActiveTransaction, {databaseName_}, this);
    }
    handle_->Commit(true);
}

void TOSTRELDatabase::Rollback() {
    CheckActive();
    TSessionLock lock(*session_);
    if (!handle_->InTransaction()) {
        platform::db::DatabaseErrorFmt(SNoActiveTransaction, {databaseName_}, this);
    }
    handle_->Rollback();
}

}  // namespace koralind::sql

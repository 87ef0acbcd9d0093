/*
 * Ties a dataset to a database and a session, both looked up by name. The link is held by a set of
 * flags: setting the first one opens the database and registers the dataset with it, and clearing
 * the last one undoes both. OpenCursor sets its flag before the base class opens the cursor, and
 * CloseCursor clears it after the cursor is closed, so the database outlasts the cursor.
 */
#include "sql/db_dataset.h"

#include "engine/base/engine_error.h"
#include "platform/class_info_builder.h"
#include "platform/db/database_error.h"
#include "platform/exception_handler.h"
#include "sql/database.h"
#include "sql/session.h"
#include "sql/session_list.h"
#include "sql/session_messages.h"

namespace koralind::sql {

using platform::db::DatabaseError;
using platform::db::DatabaseErrorFmt;

TOSTRELDBDataSet::TOSTRELDBDataSet(platform::TComponent* owner) : TOSTRELDataSet(owner) {
    if (TOSTRELSession* session = TOSTRELSession::AutoSessionOf(owner)) {
        sessionName_ = session->SessionName();
    }
}

TOSTRELDBDataSet::~TOSTRELDBDataSet() {
    // Closing cannot be left to the base destructor: by then calls no longer reach this class's
    // CloseCursor, and the database would keep a pointer to a dataset that is gone.
    Destroying();
    platform::RunCleanUp([this] { Close(); });
}

const platform::TClassInfo& TOSTRELDBDataSet::StaticClassInfo() {
    using D = TOSTRELDBDataSet;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<D>("TOSTRELDBDataSet", &TOSTRELDataSet::StaticClassInfo())
            .String("DatabaseName", &D::DatabaseName, &D::SetDatabaseName)
            .String(
                "SessionName", [](const D& d) { return d.SessionName(); },
                [](D& d, const std::string& value) { d.SetSessionName(value); })
            .Build();
    return info;
}

void TOSTRELDBDataSet::SetDatabaseName(const std::string& value) {
    if (value == databaseName_) return;
    CheckInactive();
    // An inactive dataset can still hold the database through another flag, so CheckInactive alone
    // is not enough.
    if (database_ != nullptr) DatabaseError(SDatabaseOpen, this);
    databaseName_ = value;
    DataEvent(platform::db::dePropertyChange);
}

void TOSTRELDBDataSet::SetSessionName(const std::string& value) {
    CheckInactive();
    sessionName_ = value;
    DataEvent(platform::db::dePropertyChange);
}

engine::TDataDirectory* TOSTRELDBDataSet::DBHandle() const {
    return database_ != nullptr ? database_->Handle() : nullptr;
}

// The open database's session comes first, then the one found under sessionName_, then the default
// session.
TOSTRELSession& TOSTRELDBDataSet::DBSession() const {
    if (database_ != nullptr && database_->Session() != nullptr) return *database_->Session();
    if (TOSTRELSession* named = Sessions().FindSession(sessionName_)) return *named;
    return Session();
}

bool TOSTRELDBDataSet::DBFlag(int flag) const {
    return flag >= 0 && flag < kFlagCount && (flags_ & (1u << flag)) != 0;
}

void TOSTRELDBDataSet::SetDBFlag(int flag, bool value) {
    // Flags are bits and not a count: setting one twice still takes a single clear to release it.
    if (flag < 0 || flag >= kFlagCount || DBFlag(flag) == value) return;
    const auto bit = static_cast<std::uint16_t>(1u << flag);
    if (value) {
        if (flags_ == 0) {
            AttachWaitingDatabase();
            // The bit is set only after this succeeds; if opening raises, flags_ stays 0 and the
            // next attempt opens again.
            database_ = &OpenDatabase();
            database_->AddDataSet(this);
        }
        flags_ |= bit;
        return;
    }
    flags_ &= static_cast<std::uint16_t>(~bit);
    // With flags 0 and 2 set, flags_ is 5; clearing flag 0 leaves 4 and the database stays,
    // clearing flag 2 gives 0 and lets it go.
    if (flags_ != 0) return;
    TOSTRELDatabase* database = database_;
    database_ = nullptr;
    database->RemoveDataSet(this);
    CloseDatabase(database);
}

// A database component whose session did not exist yet when it was made waits in the default
// session; asked for under its session's name, it moves there (its open binds it to the session
// it names).
void TOSTRELDBDataSet::AttachWaitingDatabase() {
    if (sessionName_.empty() || databaseName_.empty()) return;
    TOSTRELSession* named = Sessions().FindSession(sessionName_);
    // There is nothing to move if the named session does not exist or already knows the database.
    if (named == nullptr || named->FindDatabase(databaseName_) != nullptr) return;
    if (TOSTRELDatabase* waiting = Session().FindDatabase(databaseName_)) waiting->Open();
}

TOSTRELDatabase& TOSTRELDBDataSet::OpenDatabase() {
    return Sessions().List(sessionName_).OpenDatabase(databaseName_, Owner());
}

void TOSTRELDBDataSet::CloseDatabase(TOSTRELDatabase* database) {
    if (database != nullptr && database->Session() != nullptr) {
        database->Session()->CloseDatabase(database);
    }
}

bool TOSTRELDBDataSet::CheckOpen(int status) {
    engine::Check(status);
    return true;
}

void TOSTRELDBDataSet::OpenCursor(bool infoQuery) {
    SetDBFlag(dbfOpened, true);
    TOSTRELDataSet::OpenCursor(infoQuery);
}

void TOSTRELDBDataSet::CloseCursor() {
    TOSTRELDataSet::CloseCursor();
    SetDBFlag(dbfOpened, false);
}

}  // namespace koralind::sql

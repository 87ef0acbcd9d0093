/*
 * Ties a database component to one session and guards the properties that decide what it connects
 * to. The setters for name, directory, session and handle sharing refuse changes while a handle is
 * open. While a form is being read, name, session name and connected state are only stored, and
 * Loaded acts on them afterwards. CheckSessionName turns the stored session name into a binding,
 * and BindSession keeps the session's database list and free notification in step with session_.
 * Close works through session_, so it has to run before that pointer is dropped.
 */
#include "sql/database.h"

#include <algorithm>
#include <exception>

#include "platform/class_info_builder.h"
#include "platform/db/database_error.h"
#include "platform/exception_handler.h"
#include "sql/session.h"
#include "sql/session_list.h"
#include "sql/session_messages.h"
#include "sql/text_helpers.h"

namespace koralind::sql {
namespace {

using platform::TComponentStateFlag;

// Takes an unsigned char because plain char may be signed: the byte 195, which starts a UTF-8 "é",
// would arrive as -61 and miss the 129 to 254 range.
bool IsNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 129 && c <= 254);
}

}  // namespace

// The component joins its owner only once it is whole, so that an automatically named session
// of the owner recognises it as a database and binds it.
TOSTRELDatabase::TOSTRELDatabase(platform::TComponent* owner) : TComponent(nullptr) {
    if (owner != nullptr) owner->InsertComponent(this);
    // InsertComponent may already have led a session of the owner to bind this database; that
    // binding wins over the default chosen below.
    if (session_ != nullptr) return;
    auto* ownerSession = dynamic_cast<TOSTRELSession*>(owner);
    // The qualifier is needed: a bare Session() would find the member function, which returns the
    // still null session_. A null owner also ends here, since the cast of null gives null.
    BindSession(ownerSession != nullptr ? ownerSession : &sql::Session());
}

TOSTRELDatabase::~TOSTRELDatabase() {
    Destroying();
    // Close notifies and locks session_, so it runs before the database leaves the session's list.
    platform::RunCleanUp([this] { Close(); });
    if (session_ != nullptr) {
        session_->RemoveFreeNotification(this);
        session_->RemoveDatabase(this);
        session_ = nullptr;
    }
}

const platform::TClassInfo& TOSTRELDatabase::StaticClassInfo() {
    using D = TOSTRELDatabase;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<D>("TOSTRELDatabase", &TComponent::StaticClassInfo())
            .String("EngineVersion", &D::EngineVersion, [](D&, const std::string&) {})
            .Boolean("Connected", &D::Connected, &D::SetConnected)
            .String("DatabaseName", &D::DatabaseName, &D::SetDatabaseName)
            .String("Directory", &D::Directory, &D::SetDirectory)
            .Boolean("HandleShared", &D::HandleShared, &D::SetHandleShared)
            .Boolean("KeepConnection", &D::KeepConnection, &D::SetKeepConnection)
            .String("SessionName", &D::SessionName, &D::SetSessionName)
            .Event("BeforeConnect", "TNotifyEvent", &D::BeforeConnect)
            .Build();
    return info;
}

std::string TOSTRELDatabase::EngineVersion() const {
    return TOSTRELSession::kEngineVersion;
}

void TOSTRELDatabase::SetConnected(bool value) {
    // Properties arrive one by one while reading, so name and directory may not be set yet; the
    // wish to connect waits for Loaded.
    if (ComponentState().Contains(TComponentStateFlag::csReading)) {
        streamedConnected_ = value;
    } else if (value) {
        Open();
    } else {
        Close();
    }
}

void TOSTRELDatabase::SetDatabaseName(const std::string& value) {
    if (ComponentState().Contains(TComponentStateFlag::csReading)) {
        databaseName_ = value;
        return;
    }
    // Assigning the present name is harmless even while connected. Otherwise every check runs
    // before the assignment, so a refused name leaves the old one in place.
    if (value == databaseName_) return;
    CheckInactive();
    CheckNameRules(value);
    ValidateName(value);
    databaseName_ = value;
}

void TOSTRELDatabase::CheckNameRules(std::string_view name) const {
    // An empty name passes here and is refused by Open instead. This test also guarantees that
    // front() below has a character to read.
    if (temporary_ || name.empty()) return;
    if (IsPathDatabaseName(name) || !IsNameStart(static_cast<unsigned char>(name.front()))) {
        platform::db::DatabaseErrorFmt(SInvalidDatabaseName, {name});
    }
}

void TOSTRELDatabase::SetDirectory(const std::string& value) {
    if (value == directory_) return;
    CheckInactive();
    directory_ = value;
}

void TOSTRELDatabase::SetHandleShared(bool value) {
    if (value == handleShared_) return;
    CheckInactive();
    handleShared_ = value;
}

void TOSTRELDatabase::SetKeepConnection(bool value) {
    if (value == keepConnection_) return;
    keepConnection_ = value;
    // With references outstanding the database stays open; only the count of 0 closes it at once.
    if (!value && refCount_ == 0) Close();
}

void TOSTRELDatabase::SetSessionName(const std::string& value) {
    if (ComponentState().Contains(TComponentStateFlag::csReading)) {
        sessionName_ = value;
        return;
    }
    CheckInactive();
    if (value == sessionName_) return;
    sessionName_ = value;
    // During loading the named session may not exist yet, so the lookup is left to Loaded.
    if (!ComponentState().Contains(TComponentStateFlag::csLoading)) CheckSessionName(false);
}

void TOSTRELDatabase::AddDataSet(TDatabaseDataSet* dataSet) {
    if (std::find(dataSets_.begin(), dataSets_.end(), dataSet) == dataSets_.end()) {
        dataSets_.push_back(dataSet);
    }
}

void TOSTRELDatabase::RemoveDataSet(TDatabaseDataSet* dataSet) {
    std::erase(dataSets_, dataSet);
}

void TOSTRELDatabase::ValidateName(std::string_view name) {
    if (name.empty() || session_ == nullptr) return;
    TOSTRELDatabase* other = session_->FindDatabase(name);
    // A name is free when nobody has it, when this database itself has it, or when both sides
    // share handles. Otherwise a temporary holder with RefCount 0 is deleted below, while one with
    // RefCount 1 raises.
    if (other == nullptr || other == this || (other->HandleShared() && handleShared_)) return;
    if (!other->Temporary() || other->RefCount() != 0) {
        platform::db::DatabaseErrorFmt(SDuplicateDatabaseName, {name});
    }
    // The destructor takes the other database out of the session's list, which frees the name.
    delete other;
}

void TOSTRELDatabase::CheckInactive() const {
    if (Connected()) platform::db::DatabaseError(SDatabaseOpen, this);
}

void TOSTRELDatabase::CheckActive() const {
    if (!Connected()) platform::db::DatabaseError(SDatabaseClosed, this);
}

void TOSTRELDatabase::CheckSessionName(bool required) {
    TOSTRELSession* found =
        required ? &Sessions().List(sessionName_) : Sessions().FindSession(sessionName_);
    // Without required, an unknown name changes nothing: the old session stays bound and the new
    // name is kept for a later lookup.
    if (found != nullptr && found != session_) {
        BindSession(found);
        try {
            ValidateName(databaseName_);
        } catch (...) {
            // The move to the new session has already happened, so a clashing name is dropped
            // rather than left as a duplicate in that session's list.
            databaseName_.clear();
            throw;
        }
    }
    if (required) session_->SetActive(true);
}

void TOSTRELDatabase::BindSession(TOSTRELSession* session) {
    if (session != session_) {
        if (session_ != nullptr) {
            session_->RemoveFreeNotification(this);
            session_->RemoveDatabase(this);
        }
        session_ = session;
        session_->FreeNotification(this);
        session_->AddDatabase(this);
    }
    // Refreshed even when the session is the same, because its name may differ from the stored
    // one.
    sessionName_ = session_->SessionName();
}

void TOSTRELDatabase::ForgetSession() {
    Close();
    session_->RemoveFreeNotification(this);
    session_->RemoveDatabase(this);
    session_ = nullptr;
}

void TOSTRELDatabase::Notification(platform::TComponent* component,
                                   platform::TOperation operation) {
    TComponent::Notification(component, operation);
    // The null test comes first so that a match with session_ also proves session_ is not null
    // before IsDefault is called.
    if (operation == platform::TOperation::opRemove && component != nullptr &&
        component == session_ && !session_->IsDefault()) {
        ForgetSession();
    }
}

void TOSTRELDatabase::Loaded() {
    TComponent::Loaded();
    try {
        if (streamedConnected_) {
            Open();
        } else {
            CheckSessionName(false);
        }
    } catch (...) {
        // At design time the error is reported instead of thrown, so a failed connection does not
        // stop loading; at run time it reaches the caller.
        if (!ComponentState().Contains(TComponentStateFlag::csDesigning)) throw;
        platform::ApplicationHandleException(std::current_exception());
    }
}

}  // namespace koralind::sql

/*
 * Ties a session component to one engine session and moves it between inactive and active.
 * SetActive takes the engine lock and runs StartSession, which obtains the engine session and
 * copies the stored settings into it, or EndSession, which closes the databases and gives it back.
 * Handle and LockSession activate on demand and make this session the engine's current one. The
 * default session also initialises and finalises the engine, so it starts before the others and
 * ends after them. While the component is being streamed in, activation is only noted, and Loaded
 * carries it out.
 */
#include "sql/session.h"

#include <exception>
#include <mutex>

#include "engine/table/data_session.h"
#include "engine/table/engine_globals.h"
#include "platform/class_info_builder.h"
#include "platform/db/database_error.h"
#include "platform/exception_handler.h"
#include "sql/database.h"
#include "sql/database_dataset.h"
#include "sql/session_list.h"
#include "sql/session_messages.h"

namespace koralind::sql {
namespace {

using platform::TComponentStateFlag;

// The language a fresh engine session starts with: the user's default.
std::uint16_t DefaultLanguageID() {
    return engine::TDataSession().LanguageID;
}

}  // namespace

TOSTRELSession::TOSTRELSession(platform::TComponent* owner)
    : TComponent(nullptr),
      lockRetryCount_(engine::TDataSession::kDefaultLockRetryCount),
      lockWaitTime_(engine::TDataSession::kDefaultLockWaitTime),
      languageID_(DefaultLanguageID()) {
    // The base class was given no owner, and the session has not joined the list yet, so a raise
    // here leaves neither holding a pointer to it.
    if (AutoSessionOf(owner) != nullptr) platform::db::DatabaseError(SAutoSessionExists);
    default_ = Sessions().AddSession(this);
    if (owner != nullptr) owner->InsertComponent(this);
}

TOSTRELSession::~TOSTRELSession() {
    Destroying();
    // Must come before RemoveSession: ending the default session walks the list to deactivate the
    // others, and ending another one looks up the default there.
    platform::RunCleanUp([this] { SetActive(false); });
    if (sessionNumber_ >= 0) {
        platform::MutexLock guard(Sessions().EngineLock());
        Sessions().ReleaseSessionNumber(sessionNumber_);
    }
    // Databases of other owners would otherwise keep a pointer to a session that is gone.
    while (!databases_.empty()) databases_.back()->ForgetSession();
    Sessions().RemoveSession(this);
}

const platform::TClassInfo& TOSTRELSession::StaticClassInfo() {
    using S = TOSTRELSession;
    // EngineVersion accepts a write and drops it, so assigning the property leaves the reported
    // version unchanged.
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<S>("TOSTRELSession", &TComponent::StaticClassInfo())
            .String("EngineVersion", &S::EngineVersion, [](S&, const std::string&) {})
            .Boolean("Active", &S::Active, &S::SetActive)
            .Boolean("AutoSessionName", &S::AutoSessionName, &S::SetAutoSessionName)
            .Boolean("ForceBufferFlush", &S::ForceBufferFlush, &S::SetForceBufferFlush)
            .Boolean("KeepConnections", &S::KeepConnections, &S::SetKeepConnections)
            .Integer(
                "LockRetryCount", &S::LockRetryCount,
                [](S& s, std::int32_t v) { s.SetLockRetryCount(static_cast<std::uint8_t>(v)); })
            .Integer("LockWaitTime", &S::LockWaitTime,
                     [](S& s, std::int32_t v) { s.SetLockWaitTime(static_cast<std::uint16_t>(v)); })
            .String("PrivateDir", &S::PrivateDir, &S::SetPrivateDir)
            .String("SessionName", &S::SessionName, &S::SetSessionName)
            .Boolean("StrictChangeDetection", &S::StrictChangeDetection,
                     &S::SetStrictChangeDetection)
            .Integer("LanguageID", &S::LanguageID,
                     [](S& s, std::int32_t v) { s.SetLanguageID(static_cast<std::uint16_t>(v)); })
            .Integer("SortID", &S::SortID,
                     [](S& s, std::int32_t v) { s.SetSortID(static_cast<std::uint16_t>(v)); })
            .Event("OnPassword", "TOSTRELPasswordEvent", &S::OnPassword)
            .Event("OnStartup", "TNotifyEvent", &S::OnStartup)
            .Build();
    return info;
}

void TOSTRELSession::SetActive(bool value) {
    if (ComponentState().Contains(TComponentStateFlag::csReading)) {
        streamedActive_ = value;
        return;
    }
    if (value == Active()) return;
    platform::MutexLock guard(Sessions().EngineLock());
    // Tested again under the lock, as another thread may have switched the session since the first
    // test.
    if (value == Active()) return;
    if (value) {
        StartSession();
    } else {
        EndSession();
    }
}

void TOSTRELSession::StartSession() {
    // Runs before the name check, so the handler can still supply a missing name.
    if (OnStartup) OnStartup(this);
    if (sessionName_.empty()) platform::db::DatabaseError(SSessionNameMissing, this);
    if (default_) {
        engine::InitializeEngine();
        handle_ = engine::GetEngineSession();
    } else {
        Session().SetActive(true);
        handle_ = engine::SetEngineSession(engine::CreateEngineSession());
    }
    try {
        CopySettings();
    } catch (...) {
        // handle_ is already set, so the session counts as active; ending it makes a failed start
        // leave it inactive.
        EndSession();
        throw;
    }
}

// Needs handle_. Settings changed while inactive live only in the fields, so each start hands over
// the whole set.
void TOSTRELSession::CopySettings() {
    handle_->SetPrivateDir(privateDir_);
    handle_->StrictChangeDetection = strictChangeDetection_;
    handle_->ForceBufferFlush = forceBufferFlush_;
    handle_->LockRetryCount = lockRetryCount_;
    handle_->LockWaitTime = lockWaitTime_;
    handle_->LanguageID = languageID_;
    handle_->SortID = sortID_;
}

void TOSTRELSession::EndSession() {
    // Finalising the engine frees what every engine session's tables still use, so the other
    // sessions end first.
    if (default_) DeactivateOtherSessions();
    // The databases below close with this session's engine session current, whichever was current
    // before.
    engine::SetEngineSession(handle_);
    for (std::size_t i = databases_.size(); i > 0; --i) {
        // Closing one database may take others off the list. With 3 entries, if handling the last
        // leaves 1, i = 2 is skipped and i = 1 handles the one that remains.
        if (i > databases_.size()) continue;
        TOSTRELDatabase* database = databases_[i - 1];
        if (database->Temporary()) {
            delete database;
        } else {
            database->Close();
        }
    }
    if (default_) {
        engine::FinalizeEngine();
    } else {
        engine::FreeEngineSession(handle_);
        TOSTRELSession* standard = Sessions().DefaultSession();
        // The engine session just freed was the current one, so the default session's takes its
        // place.
        if (standard != nullptr && standard->Active()) engine::SetEngineSession(standard->handle_);
    }
    // Cleared last, so a call to Handle while the databases close gets this engine session instead
    // of starting a new one.
    handle_ = nullptr;
}

void TOSTRELSession::DeactivateOtherSessions() {
    TOSTRELSessionList& list = Sessions();
    for (std::size_t i = list.Count(); i > 0; --i) {
        if (i > list.Count()) continue;
        TOSTRELSession* other = list.Sessions(i - 1);
        // The engine lock is already held by SetActive and is taken again for each active session,
        // so it has to be reentrant.
        if (other != this) other->SetActive(false);
    }
}

engine::TDataSession* TOSTRELSession::Handle() {
    if (!Active()) SetActive(true);
    return engine::SetEngineSession(handle_);
}

void TOSTRELSession::LockSession() {
    Sessions().EngineLock().lock();
    if (lockCount_ == 0) {
        try {
            Handle();
        } catch (...) {
            // A caller whose LockSession threw makes no matching UnlockSession, so the lock is
            // released here; the count is still 0.
            Sessions().EngineLock().unlock();
            throw;
        }
    }
    ++lockCount_;
}

void TOSTRELSession::UnlockSession() {
    // Lowered before the unlock, because the lock guards the count.
    --lockCount_;
    Sessions().EngineLock().unlock();
}

TOSTRELSession* TOSTRELSession::AutoSessionOf(const platform::TComponent* owner) {
    if (owner == nullptr) return nullptr;
    for (std::size_t i = 0; i < owner->ComponentCount(); ++i) {
        auto* session = dynamic_cast<TOSTRELSession*>(owner->Components(i));
        if (session != nullptr && session->AutoSessionName()) return session;
    }
    return nullptr;
}

void TOSTRELSession::Notification(platform::TComponent* component, platform::TOperation operation) {
    TComponent::Notification(component, operation);
    if (!autoSessionName_ || operation != platform::TOperation::opInsert) return;
    if (auto* database = dynamic_cast<TOSTRELDatabase*>(component)) {
        // An open database keeps the session its directory belongs to.
        if (!database->Connected()) database->BindSession(this);
    } else if (auto* dataSet = dynamic_cast<TDatabaseDataSet*>(component)) {
        dataSet->SetSessionName(sessionName_);
    }
}

void TOSTRELSession::Loaded() {
    TComponent::Loaded();
    try {
        // The name comes first, since StartSession raises when it is empty.
        if (autoSessionName_) TakeAutoSessionName();
        if (streamedActive_) SetActive(true);
    } catch (...) {
        // At design time a failure goes to the application's handler and loading carries on;
        // otherwise the caller gets it.
        if (!ComponentState().Contains(TComponentStateFlag::csDesigning)) throw;
        platform::ApplicationHandleException(std::current_exception());
    }
}

void TOSTRELSession::AddDatabase(TOSTRELDatabase* database) {
    databases_.push_back(database);
    // Sent after the list has changed, so a handler already finds the new database in it;
    // RemoveDatabase keeps the same order.
    DBNotification(TOSTRELDatabaseEvent::dbAdd, database);
}

void TOSTRELSession::RemoveDatabase(TOSTRELDatabase* database) {
    std::erase(databases_, database);
    DBNotification(TOSTRELDatabaseEvent::dbRemove, database);
}

void TOSTRELSession::DBNotification(TOSTRELDatabaseEvent event, TOSTRELDatabase* database) {
    if (OnDBNotify) OnDBNotify(event, database);
}

}  // namespace koralind::sql

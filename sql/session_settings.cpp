/*
 * Changes the settings, name and passwords of a session. Engine settings go through UpdateSetting,
 * which stores the value and, for an active session, passes it to the engine session. Names go to
 * the session list, which refuses duplicates; an automatic name is built from the component's name
 * and a number, then handed to the databases and data sets of the same owner. Password changes go
 * straight to the engine session, and GetPassword answers a cursor that needs a password.
 */
#include <mutex>
#include <string>

#include "engine/table/data_session.h"
#include "platform/db/database_error.h"
#include "platform/utf8.h"
#include "sql/database.h"
#include "sql/database_dataset.h"
#include "sql/session.h"
#include "sql/session_list.h"
#include "sql/session_messages.h"

namespace koralind::sql {
namespace {

using platform::TComponentStateFlag;

// Longest password the engine keeps, in bytes.
constexpr std::size_t kMaxPassword = 255;

}  // namespace

// An inactive session only stores the value; an active one copies a change into its engine
// session, under the engine lock.
template <typename T, typename Apply>
void TOSTRELSession::UpdateSetting(T& field, const T& value, Apply apply) {
    if (!Active()) {
        field = value;
        return;
    }
    TSessionLock lock(*this);
    // An equal value is not passed on; this spares the engine a call for settings such as the
    // private directory, whose apply step is a function and not a plain assignment.
    if (field == value) return;
    field = value;
    apply(*handle_, field);
}

void TOSTRELSession::SetForceBufferFlush(bool value) {
    UpdateSetting(forceBufferFlush_, value,
                  [](engine::TDataSession& s, bool v) { s.ForceBufferFlush = v; });
}

void TOSTRELSession::SetLockRetryCount(std::uint8_t value) {
    UpdateSetting(lockRetryCount_, value,
                  [](engine::TDataSession& s, std::uint8_t v) { s.LockRetryCount = v; });
}

void TOSTRELSession::SetLockWaitTime(std::uint16_t value) {
    UpdateSetting(lockWaitTime_, value,
                  [](engine::TDataSession& s, std::uint16_t v) { s.LockWaitTime = v; });
}

void TOSTRELSession::SetPrivateDir(const std::string& value) {
    UpdateSetting(privateDir_, value,
                  [](engine::TDataSession& s, const std::string& v) { s.SetPrivateDir(v); });
}

void TOSTRELSession::SetStrictChangeDetection(bool value) {
    UpdateSetting(strictChangeDetection_, value,
                  [](engine::TDataSession& s, bool v) { s.StrictChangeDetection = v; });
}

void TOSTRELSession::SetLanguageID(std::uint16_t value) {
    UpdateSetting(languageID_, value,
                  [](engine::TDataSession& s, std::uint16_t v) { s.LanguageID = v; });
}

void TOSTRELSession::SetSortID(std::uint16_t value) {
    UpdateSetting(sortID_, value, [](engine::TDataSession& s, std::uint16_t v) { s.SortID = v; });
}

void TOSTRELSession::SetSessionName(const std::string& value) {
    // updatingAutoSessionName_ lets ApplyAutoSessionName through here while other callers are
    // refused. Both checks come before RenameSession, so a refused call leaves the name unchanged.
    if (autoSessionName_ && !updatingAutoSessionName_) {
        platform::db::DatabaseError(SAutoSessionActive, this);
    }
    if (Active()) platform::db::DatabaseError(SSessionActive, this);
    Sessions().RenameSession(*this, value);
}

// Switching on needs an inactive session that is the only session component of its owner.
// Switching off gives the number back but leaves the last automatic name in place.
void TOSTRELSession::SetAutoSessionName(bool value) {
    if (value == autoSessionName_) return;
    if (value) {
        if (Active()) platform::db::DatabaseError(SSessionActive, this);
        // A session without an owner has no siblings to check, so the loop body does not run.
        for (std::size_t i = 0; Owner() != nullptr && i < Owner()->ComponentCount(); ++i) {
            const platform::TComponent* other = Owner()->Components(i);
            if (other != this && dynamic_cast<const TOSTRELSession*>(other) != nullptr) {
                platform::db::DatabaseError(SAutoSessionExclusive, this);
            }
        }
    }
    // While the component is loading, the flag alone is stored; no number is taken and no name is
    // built.
    if (ComponentState().Contains(TComponentStateFlag::csLoading)) {
        autoSessionName_ = value;
        return;
    }
    if (value) {
        TakeAutoSessionName();
    } else {
        // ReleaseSessionNumber requires the engine lock. Setting the number to -1 afterwards keeps
        // it from being released twice, when another session may hold it.
        platform::MutexLock guard(Sessions().EngineLock());
        Sessions().ReleaseSessionNumber(sessionNumber_);
        sessionNumber_ = -1;
        autoSessionName_ = false;
    }
}

// Takes the lowest free number and the name it gives; a name another session already has
// leaves the session as it was.
void TOSTRELSession::TakeAutoSessionName() {
    platform::MutexLock guard(Sessions().EngineLock());
    // A session that already holds a number keeps it.
    if (sessionNumber_ < 0) sessionNumber_ = Sessions().TakeSessionNumber();
    autoSessionName_ = true;
    try {
        ApplyAutoSessionName();
    } catch (...) {
        Sessions().ReleaseSessionNumber(sessionNumber_);
        sessionNumber_ = -1;
        autoSessionName_ = false;
        throw;
    }
}

void TOSTRELSession::ApplyAutoSessionName() {
    updatingAutoSessionName_ = true;
    try {
        // Numbers start at 0 in the list but at 1 in names: a component "Session1" holding number
        // 0 becomes "Session1_1".
        SetSessionName(Name() + "_" + std::to_string(sessionNumber_ + 1));
    } catch (...) {
        updatingAutoSessionName_ = false;
        throw;
    }
    updatingAutoSessionName_ = false;
    // Databases and data sets refer to their session by name, so those of the same owner are given
    // the new one. The loop runs after the rename has succeeded; a refused name leaves them
    // untouched.
    for (std::size_t i = 0; Owner() != nullptr && i < Owner()->ComponentCount(); ++i) {
        platform::TComponent* component = Owner()->Components(i);
        if (auto* database = dynamic_cast<TOSTRELDatabase*>(component)) {
            if (database->SessionName() != sessionName_) database->SetSessionName(sessionName_);
        } else if (auto* dataSet = dynamic_cast<TDatabaseDataSet*>(component)) {
            if (dataSet->SessionName() != sessionName_) dataSet->SetSessionName(sessionName_);
        }
    }
}

void TOSTRELSession::SetName(const std::string& name) {
    // The base call comes first because ApplyAutoSessionName reads Name(). The number is kept, so
    // renaming "Session1" to "Main" turns "Session1_1" into "Main_1".
    TComponent::SetName(name);
    if (autoSessionName_ && !ComponentState().Contains(TComponentStateFlag::csLoading)) {
        platform::MutexLock guard(Sessions().EngineLock());
        ApplyAutoSessionName();
    }
}

void TOSTRELSession::AddPassword(std::string_view password) {
    TSessionLock lock(*this);
    // Passwords are cut to at most kMaxPassword bytes before the engine sees them.
    handle_->AddPassword(password.substr(0, platform::Utf8PrefixLength(password, kMaxPassword)));
}

void TOSTRELSession::RemovePassword(std::string_view password) {
    TSessionLock lock(*this);
    // Cut in the same way as in AddPassword; otherwise a password of 300 bytes would be stored
    // short and then looked for at full length.
    handle_->RemovePassword(password.substr(0, platform::Utf8PrefixLength(password, kMaxPassword)));
}

void TOSTRELSession::RemoveAllPasswords() {
    TSessionLock lock(*this);
    handle_->RemoveAllPasswords();
}

// The session's own OnPassword handler takes precedence over the program-wide prompt. continueOpen
// starts as false, so a handler that leaves it alone gives the open up.
bool TOSTRELSession::GetPassword() {
    if (!OnPassword) return RequestPassword(*this);
    bool continueOpen = false;
    OnPassword(this, continueOpen);
    return continueOpen;
}

}  // namespace koralind::sql

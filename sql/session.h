#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "sql/session_list.h"
#include "sql/session_passwords.h"

namespace koralind::engine {
class TDataSession;
}

namespace koralind::sql {

class TOSTRELDatabase;

enum class TOSTRELDatabaseEvent { dbOpen, dbClose, dbAdd, dbRemove };
// Told with the database concerned whenever a database of the session opens, closes, is added
// or is removed.
using TOSTRELDatabaseNotifyEvent =
    std::function<void(TOSTRELDatabaseEvent event, TOSTRELDatabase* database)>;
// Asked when a table needs a password; a true continueOpen means: try again with the session's
// passwords as they now are.
using TOSTRELPasswordEvent = std::function<void(platform::TObject* sender, bool& continueOpen)>;

// A session component: one engine session (TDataSession) with its settings, table passwords and
// database components.
//
// States: inactive (Handle-less, settings only stored) or active (an engine session that holds
// the settings). SetActive moves between them; activating any other session first activates the
// default session, whose activation initialises the engine and whose deactivation finalises it.
// A session activates itself whenever it is needed (Handle, the engine lock, a database open).
//
// Passwords are case-sensitive, kept without duplicates, an empty one is ignored; they live in
// the engine session only and are never logged, shown or handed out.
class TOSTRELSession : public platform::TComponent, public TSessionPasswords {
public:
    static constexpr const char* kEngineVersion = "2.08";

    // Raises "This auto-session already exists." when owner has a session with AutoSessionName.
    explicit TOSTRELSession(platform::TComponent* owner);
    ~TOSTRELSession() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Published properties.
    std::string EngineVersion() const { return kEngineVersion; }
    bool Active() const { return handle_ != nullptr; }
    void SetActive(bool value);
    bool AutoSessionName() const { return autoSessionName_; }
    void SetAutoSessionName(bool value);
    bool ForceBufferFlush() const { return forceBufferFlush_; }
    void SetForceBufferFlush(bool value);
    // Given to the databases the session makes itself.
    bool KeepConnections() const { return keepConnections_; }
    void SetKeepConnections(bool value) { keepConnections_ = value; }
    std::uint8_t LockRetryCount() const { return lockRetryCount_; }
    void SetLockRetryCount(std::uint8_t value);
    // Milliseconds.
    std::uint16_t LockWaitTime() const { return lockWaitTime_; }
    void SetLockWaitTime(std::uint16_t value);
    const std::string& PrivateDir() const { return privateDir_; }
    void SetPrivateDir(const std::string& value);
    const std::string& SessionName() const { return sessionName_; }
    void SetSessionName(const std::string& value);
    bool StrictChangeDetection() const { return strictChangeDetection_; }
    void SetStrictChangeDetection(bool value);
    std::uint16_t LanguageID() const { return languageID_; }
    void SetLanguageID(std::uint16_t value);
    std::uint16_t SortID() const { return sortID_; }
    void SetSortID(std::uint16_t value);

    TOSTRELPasswordEvent OnPassword;
    platform::TNotifyEvent OnStartup;
    // Not published: the hook through which the application follows the session's databases.
    TOSTRELDatabaseNotifyEvent OnDBNotify;

    // Renaming re-applies an automatic session name.
    void SetName(const std::string& name) override;

    std::size_t DatabaseCount() const { return databases_.size(); }
    TOSTRELDatabase* Databases(std::size_t index) const { return databases_.at(index); }
    // The engine session, made the engine's current one; activates the session when inactive.
    engine::TDataSession* Handle();
    // The session that uses the engine's own engine session: the first one ever made.
    bool IsDefault() const { return default_; }

    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    // The password is cut to 255 bytes, never inside a character.
    void AddPassword(std::string_view password) override;
    void RemovePassword(std::string_view password) override;
    void RemoveAllPasswords() override;
    // Asks OnPassword (continue preset false) or, without one, the installed password request;
    // true: try the table again.
    bool GetPassword();

    // The database of that name, opened, with one more reference: first one owned by requester
    // with HandleShared, then any of the session's; else a temporary database the session makes
    // (a name that is a folder gives a database of that folder). Nothing new remains when the
    // open fails.
    TOSTRELDatabase& OpenDatabase(std::string_view databaseName,
                                  const platform::TComponent* requester = nullptr);
    // Drops one reference; at none, a database that does not keep its connection is closed, or
    // freed when it is temporary.
    void CloseDatabase(TOSTRELDatabase* database);
    // The first database whose DatabaseName equals the name without regard to case (an empty
    // name only matches a temporary database); nullptr when none does.
    TOSTRELDatabase* FindDatabase(std::string_view databaseName) const;
    // Frees every temporary database without references, the last first.
    void DropConnections();
    // Replaced by the sorted names of the databases that are not folders.
    void GetDatabaseNames(std::vector<std::string>& names) const;
    // Replaced by the table names of the database, opened for the while.
    void GetTableNames(std::string_view databaseName, std::vector<std::string>& names);

    // The engine lock: the first level enters the process-wide critical section and makes this
    // session's engine session current (activating the session); deeper levels only count.
    void LockSession() ACQUIRE(Sessions().EngineLock());
    void UnlockSession() RELEASE(Sessions().EngineLock());

    // The session with AutoSessionName among owner's components; nullptr when none (or no owner).
    // A dataset component inserted into owner takes its name.
    static TOSTRELSession* AutoSessionOf(const platform::TComponent* owner);

protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;
    void Loaded() override;

private:
    friend class TOSTRELDatabase;
    friend class TOSTRELSessionList;

    void StartSession();
    void EndSession();
    void CopySettings();
    void DeactivateOtherSessions();
    void ApplyAutoSessionName();
    void TakeAutoSessionName();
    template <typename T, typename Apply>
    void UpdateSetting(T& field, const T& value, Apply apply);

    // Called by the databases as they bind to and leave the session.
    void AddDatabase(TOSTRELDatabase* database);
    void RemoveDatabase(TOSTRELDatabase* database);
    void DBNotification(TOSTRELDatabaseEvent event, TOSTRELDatabase* database);
    TOSTRELDatabase* FindSharedDatabase(std::string_view name,
                                        const platform::TComponent* requester) const;

    engine::TDataSession* handle_ = nullptr;
    std::vector<TOSTRELDatabase*> databases_;
    bool streamedActive_ = false;
    bool keepConnections_ = true;
    bool default_ = false;
    bool autoSessionName_ = false;
    bool updatingAutoSessionName_ = false;
    // Written only under the session list's lock, where other threads read it.
    std::string sessionName_;
    int sessionNumber_ = -1;
    std::string privateDir_;
    // Levels of the engine lock held.
    std::int32_t lockCount_ GUARDED_BY(Sessions().EngineLock()) = 0;
    bool forceBufferFlush_ = false;
    bool strictChangeDetection_ = false;
    std::uint8_t lockRetryCount_;
    std::uint16_t lockWaitTime_;
    std::uint16_t languageID_;
    std::uint16_t sortID_ = 0;
};

// Holds a session's engine lock for its lifetime.
class SCOPED_CAPABILITY TSessionLock {
public:
    explicit TSessionLock(TOSTRELSession& session) ACQUIRE(Sessions().EngineLock())
        : session_(session) {
        session_.LockSession();
    }
    ~TSessionLock() RELEASE() { session_.UnlockSession(); }
    TSessionLock(const TSessionLock&) = delete;
    TSessionLock& operator=(const TSessionLock&) = delete;

private:
    TOSTRELSession& session_;
};

}  // namespace koralind::sql

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/mutex.h"
#include "platform/object.h"

namespace koralind::sql {

class TOSTRELSession;
class TOSTRELSessionList;
TOSTRELSessionList& Sessions();

// The process-wide list of session components, in creation order. The first session ever added
// is the default session: the one whose engine session is the engine's own.
//
// Two locks: listLock_ guards the list itself and is held only while it is read or changed
// (never across a call into a session); the engine lock (EngineLock) is the process-wide
// critical section that serialises session activation, settings of active sessions, automatic
// numbering, password changes and database opens. It is re-entrant, as those operations call
// each other.
class TOSTRELSessionList : public platform::TObject {
public:
    TOSTRELSessionList() = default;
    // Frees every session still in the list, the last first (the default session last, which
    // finalises the engine).
    ~TOSTRELSessionList() override;
    TOSTRELSessionList(const TOSTRELSessionList&) = delete;
    TOSTRELSessionList& operator=(const TOSTRELSessionList&) = delete;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::size_t Count() const;
    TOSTRELSession* Sessions(std::size_t index) const;
    // The default session for an empty name, else the first session whose SessionName equals
    // name without regard to case; nullptr when none does.
    TOSTRELSession* FindSession(std::string_view name) const;
    // As FindSession, but a missing session raises "Session name %s is not valid.".
    TOSTRELSession& List(std::string_view name) const;
    // The session of that name, made (without owner) when there is none; activated.
    TOSTRELSession& OpenSession(std::string_view name);
    // Replaced by the names of the sessions, in list order.
    void GetSessionNames(std::vector<std::string>& names) const;

    // The session whose engine session is the engine's current one; nullptr when none is. Reading
    // it asks each session in turn for its Handle, which activates the inactive ones before the
    // match. Raises 10758 before the engine is initialised.
    TOSTRELSession* CurrentSession() const;
    void SetCurrentSession(TOSTRELSession& session);

    TOSTRELSession* DefaultSession() const EXCLUDES(listLock_);
    platform::RecursiveMutex& EngineLock() RETURN_CAPABILITY(engineLock_) { return engineLock_; }

private:
    friend class TOSTRELSession;
    friend TOSTRELSessionList& ::koralind::sql::Sessions();

    // Creates the default session "Default"; once, right after the list.
    void CreateDefaultSession();
    // Adds the session; the first one becomes the default session. Answers whether it did.
    bool AddSession(TOSTRELSession* session) EXCLUDES(listLock_);
    void RemoveSession(TOSTRELSession* session) EXCLUDES(listLock_);
    std::vector<TOSTRELSession*> Snapshot() const EXCLUDES(listLock_);
    // Names the session, refusing a name another session has ("Duplicate session name"); the
    // check and the change are one step, so two threads cannot take one name.
    void RenameSession(TOSTRELSession& session, const std::string& name) EXCLUDES(listLock_);
    TOSTRELSession* FindNamedLocked(std::string_view name) const REQUIRES(listLock_);
    // Automatic session numbers.
    int TakeSessionNumber() REQUIRES(engineLock_);
    void ReleaseSessionNumber(int number) REQUIRES(engineLock_);

    mutable platform::Mutex listLock_;
    std::vector<TOSTRELSession*> sessions_ GUARDED_BY(listLock_);
    TOSTRELSession* defaultSession_ GUARDED_BY(listLock_) = nullptr;
    bool defaultAssigned_ GUARDED_BY(listLock_) = false;
    platform::RecursiveMutex engineLock_;
    std::vector<bool> sessionNumbers_ GUARDED_BY(engineLock_);
};

// The process's session list (Sessions) and its default session "Default" (Session). Both come
// into being on first use, which every session component's construction is, so they exist before
// any other session. FreeSessions is the shutdown: it frees every session, the default one last,
// and with it finalises the engine, so that tables are written back while the engine's
// process-wide services still exist (a static destructor at exit would run after theirs). The
// application calls it before it ends; a later use starts a fresh list.
TOSTRELSession& Session();
void FreeSessions();

}  // namespace koralind::sql

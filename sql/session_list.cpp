/*
 * Builds the list of sessions on first use, finds sessions by name or by engine session, and tears
 * the list down at shutdown. Lookups and changes hold listLock_ for a short time; where a session
 * has to be called or deleted, the code works on a Snapshot instead. Renaming checks and stores
 * the name under one hold of that lock. Automatic session numbers are kept apart from this, in
 * flags that the engine lock guards.
 */
#include "sql/session_list.h"

#include <algorithm>

#include "engine/table/engine_globals.h"
#include "platform/class_info_builder.h"
#include "platform/db/database_error.h"
#include "platform/text_compare.h"
#include "sql/session.h"
#include "sql/session_messages.h"

namespace koralind::sql {
namespace {

constexpr const char* kDefaultSessionName = "Default";

// The list lives from its first use to FreeSessions. The lock is re-entrant because making the
// list makes the default session, whose construction asks for the list again.
struct ListHolder {
    platform::RecursiveMutex Lock;
    TOSTRELSessionList* List GUARDED_BY(Lock) = nullptr;
};

ListHolder& Holder() {
    // A local static is initialised once even when several threads arrive together, so they share
    // one lock and one pointer.
    static ListHolder holder;
    return holder;
}

}  // namespace

TOSTRELSessionList& Sessions() {
    ListHolder& holder = Holder();
    platform::MutexLock guard(holder.Lock);
    if (holder.List == nullptr) {
        holder.List = new TOSTRELSessionList;
        // The pointer is stored before this call: the new session asks for the list again, and a
        // null pointer would start a second list.
        holder.List->CreateDefaultSession();
    }
    return *holder.List;
}

TOSTRELSession& Session() {
    return *Sessions().DefaultSession();
}

void FreeSessions() {
    ListHolder& holder = Holder();
    TOSTRELSessionList* list = nullptr;
    {
        platform::MutexLock guard(holder.Lock);
        list = holder.List;
    }
    // The sessions being freed still reach the list through Sessions() while it is deleted. The
    // holder's lock is not held meanwhile: a session takes the engine lock as it ends, and a
    // session holding the engine lock asks for the list.
    delete list;
    platform::MutexLock guard(holder.Lock);
    // Cleared after the delete, not before: with a null pointer, a session calling Sessions() as
    // it ends would build a new list and default session.
    holder.List = nullptr;
}

// Takes a new snapshot each round, because deleting one session may change the list. The loop
// relies on a deleted session having left the list through RemoveSession; otherwise it would meet
// the same pointer again. Snapshot has released listLock_ by the time the delete runs, so
// RemoveSession can take it.
TOSTRELSessionList::~TOSTRELSessionList() {
    for (;;) {
        std::vector<TOSTRELSession*> sessions = Snapshot();
        if (sessions.empty()) break;
        delete sessions.back();
    }
}

const platform::TClassInfo& TOSTRELSessionList::StaticClassInfo() {
    static const platform::TClassInfo info = platform::TClassInfoBuilder<TOSTRELSessionList>(
                                                 "TOSTRELSessionList", &TObject::StaticClassInfo())
                                                 .Build();
    return info;
}

std::size_t TOSTRELSessionList::Count() const {
    platform::MutexLock guard(listLock_);
    return sessions_.size();
}

TOSTRELSession* TOSTRELSessionList::Sessions(std::size_t index) const {
    platform::MutexLock guard(listLock_);
    // An index past the end throws std::out_of_range.
    return sessions_.at(index);
}

TOSTRELSession* TOSTRELSessionList::DefaultSession() const {
    platform::MutexLock guard(listLock_);
    return defaultSession_;
}

TOSTRELSession* TOSTRELSessionList::FindSession(std::string_view name) const {
    // Handled before the guard, since DefaultSession takes listLock_ itself and that lock is not
    // re-entrant.
    if (name.empty()) return DefaultSession();
    platform::MutexLock guard(listLock_);
    return FindNamedLocked(name);
}

// The names are read under the list's lock: a session leaves the list under it before its name
// is freed, and another thread's session may end while this one looks.
TOSTRELSession* TOSTRELSessionList::FindNamedLocked(std::string_view name) const {
    for (TOSTRELSession* session : sessions_) {
        if (platform::SameText(session->sessionName_, name)) return session;
    }
    return nullptr;
}

// An empty name skips the duplicate check, so several sessions may be unnamed. A session may also
// change just the case of its own name, say "orders" to "Orders", because the match found is then
// the session itself.
void TOSTRELSessionList::RenameSession(TOSTRELSession& session, const std::string& name) {
    platform::MutexLock guard(listLock_);
    if (!name.empty()) {
        const TOSTRELSession* other = FindNamedLocked(name);
        if (other != nullptr && other != &session) {
            platform::db::DatabaseErrorFmt(SDuplicateSessionName, {name});
        }
    }
    session.sessionName_ = name;
}

TOSTRELSession& TOSTRELSessionList::List(std::string_view name) const {
    TOSTRELSession* session = FindSession(name);
    if (session == nullptr) platform::db::DatabaseErrorFmt(SInvalidSessionName, {name});
    return *session;
}

TOSTRELSession& TOSTRELSessionList::OpenSession(std::string_view name) {
    TOSTRELSession* session = FindSession(name);
    if (session == nullptr) {
        session = new TOSTRELSession(nullptr);
        try {
            // Another thread may have taken the name since FindSession looked. RenameSession then
            // refuses it, and the new session is deleted before the error goes on.
            session->SetSessionName(std::string(name));
        } catch (...) {
            delete session;
            throw;
        }
    }
    session->SetActive(true);
    return *session;
}

void TOSTRELSessionList::GetSessionNames(std::vector<std::string>& names) const {
    names.clear();
    platform::MutexLock guard(listLock_);
    for (const TOSTRELSession* session : sessions_) names.push_back(session->sessionName_);
}

TOSTRELSession* TOSTRELSessionList::CurrentSession() const {
    engine::TDataSession* current = engine::GetEngineSession();
    // Walks a copy because Handle() calls into the session, and listLock_ may not be held across
    // that.
    for (TOSTRELSession* session : Snapshot()) {
        if (session->Handle() == current) return session;
    }
    return nullptr;
}

void TOSTRELSessionList::SetCurrentSession(TOSTRELSession& session) {
    engine::SetEngineSession(session.Handle());
}

void TOSTRELSessionList::CreateDefaultSession() {
    TOSTRELSession* session = new TOSTRELSession(nullptr);
    session->SetSessionName(kDefaultSessionName);
}

bool TOSTRELSessionList::AddSession(TOSTRELSession* session) {
    platform::MutexLock guard(listLock_);
    sessions_.push_back(session);
    // defaultAssigned_ stays true after the default session has gone, so a later session does not
    // move into its place.
    if (defaultAssigned_) return false;
    defaultAssigned_ = true;
    defaultSession_ = session;
    return true;
}

void TOSTRELSessionList::RemoveSession(TOSTRELSession* session) {
    platform::MutexLock guard(listLock_);
    sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
    // From here on DefaultSession(), and FindSession with an empty name, answer nullptr.
    if (defaultSession_ == session) defaultSession_ = nullptr;
}

std::vector<TOSTRELSession*> TOSTRELSessionList::Snapshot() const {
    platform::MutexLock guard(listLock_);
    return sessions_;
}

// The index of the first false flag is the lowest free number: flags true, false, true give 1,
// while true, true give 2 and grow the vector by one.
int TOSTRELSessionList::TakeSessionNumber() {
    auto free = std::find(sessionNumbers_.begin(), sessionNumbers_.end(), false);
    // Worked out before push_back, which may move the storage and invalidate the iterator.
    const auto number = static_cast<int>(free - sessionNumbers_.begin());
    if (free == sessionNumbers_.end()) {
        sessionNumbers_.push_back(true);
    } else {
        *free = true;
    }
    return number;
}

void TOSTRELSessionList::ReleaseSessionNumber(int number) {
    // Ignores -1, which marks a session without a number. A released entry stays in the vector as
    // false, ready to be taken again.
    if (number >= 0 && static_cast<std::size_t>(number) < sessionNumbers_.size()) {
        sessionNumbers_[static_cast<std::size_t>(number)] = false;
    }
}

}  // namespace koralind::sql

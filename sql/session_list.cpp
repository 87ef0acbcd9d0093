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
std::recursive_mutex& HolderLock() {
    static std::recursive_mutex lock;
    return lock;
}

TOSTRELSessionList*& Holder() {
    static TOSTRELSessionList* list = nullptr;
    return list;
}

}  // namespace

TOSTRELSessionList& Sessions() {
    std::lock_guard<std::recursive_mutex> guard(HolderLock());
    TOSTRELSessionList*& list = Holder();
    if (list == nullptr) {
        list = new TOSTRELSessionList;
        list->CreateDefaultSession();
    }
    return *list;
}

TOSTRELSession& Session() {
    return *Sessions().DefaultSession();
}

void FreeSessions() {
    std::lock_guard<std::recursive_mutex> guard(HolderLock());
    // The sessions being freed still reach the list through Sessions() while it is deleted.
    delete Holder();
    Holder() = nullptr;
}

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
    std::lock_guard<std::mutex> guard(listLock_);
    return sessions_.size();
}

TOSTRELSession* TOSTRELSessionList::Sessions(std::size_t index) const {
    std::lock_guard<std::mutex> guard(listLock_);
    return sessions_.at(index);
}

TOSTRELSession* TOSTRELSessionList::FindSession(std::string_view name) const {
    if (name.empty()) return defaultSession_;
    for (TOSTRELSession* session : Snapshot()) {
        if (platform::SameText(session->SessionName(), name)) return session;
    }
    return nullptr;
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
    for (const TOSTRELSession* session : Snapshot()) names.push_back(session->SessionName());
}

TOSTRELSession* TOSTRELSessionList::CurrentSession() const {
    engine::TDataSession* current = engine::GetEngineSession();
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
    std::lock_guard<std::mutex> guard(listLock_);
    sessions_.push_back(session);
    if (defaultAssigned_) return false;
    defaultAssigned_ = true;
    defaultSession_ = session;
    return true;
}

void TOSTRELSessionList::RemoveSession(TOSTRELSession* session) {
    std::lock_guard<std::mutex> guard(listLock_);
    sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
    if (defaultSession_ == session) defaultSession_ = nullptr;
}

std::vector<TOSTRELSession*> TOSTRELSessionList::Snapshot() const {
    std::lock_guard<std::mutex> guard(listLock_);
    return sessions_;
}

int TOSTRELSessionList::TakeSessionNumber() {
    auto free = std::find(sessionNumbers_.begin(), sessionNumbers_.end(), false);
    const auto number = static_cast<int>(free - sessionNumbers_.begin());
    if (free == sessionNumbers_.end()) {
        sessionNumbers_.push_back(true);
    } else {
        *free = true;
    }
    return number;
}

void TOSTRELSessionList::ReleaseSessionNumber(int number) {
    if (number >= 0 && static_cast<std::size_t>(number) < sessionNumbers_.size()) {
        sessionNumbers_[static_cast<std::size_t>(number)] = false;
    }
}

}  // namespace koralind::sql

/*
 * Keeps a process-wide table from object addresses to the targets watching them. Add and Remove
 * edit it under its lock, and ObjectDestroyed takes an object's whole entry out before telling the
 * targets.
 */
#include "platform/free_notification.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/mutex.h"

namespace koralind::platform {

namespace {

struct Watcher {
    // Used only for comparison and never dereferenced, as the target may already be gone.
    const TFreeNotifyTarget* Address;
    std::weak_ptr<TFreeNotifyTarget> Target;
};

struct WatchTable {
    Mutex Lock;
    std::unordered_map<const TObject*, std::vector<Watcher>> Watchers GUARDED_BY(Lock);
};

// Never destroyed: objects may die during the program's static destruction.
WatchTable& Table() {
    static WatchTable* table = new WatchTable;
    return *table;
}

}  // namespace

void TFreeNotifications::Add(TObject& object, std::weak_ptr<TFreeNotifyTarget> target) {
    // Holding the target for the whole call keeps its address valid while it is recorded.
    std::shared_ptr<TFreeNotifyTarget> locked = target.lock();
    if (!locked) return;
    WatchTable& table = Table();
    MutexLock guard(table.Lock);
    std::vector<Watcher>& watchers = table.Watchers[&object];
    bool known = std::any_of(watchers.begin(), watchers.end(),
                             [&](const Watcher& w) { return w.Address == locked.get(); });
    if (!known) watchers.push_back({locked.get(), std::move(target)});
    // Remove does not reset this flag, so ObjectDestroyed has to accept an object without an
    // entry.
    object.watched_.store(true);
}

void TFreeNotifications::Remove(TObject& object, const TFreeNotifyTarget* target) {
    WatchTable& table = Table();
    MutexLock guard(table.Lock);
    auto found = table.Watchers.find(&object);
    if (found == table.Watchers.end()) return;
    std::erase_if(found->second, [&](const Watcher& w) { return w.Address == target; });
    if (found->second.empty()) table.Watchers.erase(found);
}

void TFreeNotifications::ObjectDestroyed(TObject& object) {
    std::vector<Watcher> watchers;
    {
        WatchTable& table = Table();
        MutexLock guard(table.Lock);
        auto found = table.Watchers.find(&object);
        if (found == table.Watchers.end()) return;
        watchers = std::move(found->second);
        // The entry must go, or a later object at the same address would inherit these watchers.
        table.Watchers.erase(found);
    }
    for (Watcher& watcher : watchers) {
        // The shared pointer keeps the target alive during the call.
        if (std::shared_ptr<TFreeNotifyTarget> target = watcher.Target.lock()) {
            target->ObjectFreed(&object);
        }
    }
}

}  // namespace koralind::platform

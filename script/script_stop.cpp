/*
 * Enforces the time limit on calls from the host into scripts and words the error of a stopped
 * run. A CallTimeLimit hands its deadline and callback to one shared Watchdog and keeps the
 * returned id, with which its destructor withdraws the entry. The watchdog thread and the callers
 * share the entries under mutex_, while the limit itself is an atomic.
 */
#include "script/script_stop.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <thread>
#include <utility>

#include "platform/mutex.h"

namespace koralind::script {

namespace {

std::atomic<std::int64_t> callTimeLimitMs{0};

// One thread for every watched call: it sleeps until the earliest deadline, runs the expired
// calls' onExpiry under the lock (so a call that ends meanwhile waits for it) and forgets them.
// Started by the first call watched; ends with the program.
class Watchdog {
public:
    static Watchdog& Instance() {
        static Watchdog watchdog;
        return watchdog;
    }

    std::uint64_t Watch(std::chrono::steady_clock::time_point deadline,
                        std::function<void()> onExpiry) {
        platform::MutexLock lock(mutex_);
        // Run begins by taking mutex_, so the new thread waits until this entry is in the map.
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        // Counting starts at 1, which leaves 0 free for CallTimeLimit to mean that nothing is
        // watched.
        const std::uint64_t id = ++lastId_;
        watched_.emplace(id, Entry{deadline, std::move(onExpiry)});
        // The thread may be asleep until a later deadline; waking it makes it work out the
        // earliest one again.
        changed_.notify_one();
        return id;
    }

    void Forget(std::uint64_t id) {
        platform::MutexLock lock(mutex_);
        watched_.erase(id);
    }

    ~Watchdog() {
        {
            platform::MutexLock lock(mutex_);
            ending_ = true;
            changed_.notify_one();
        }
        // Joined after the lock is released, because Run needs mutex_ to leave its wait and see
        // ending_.
        if (thread_.joinable()) thread_.join();
    }

private:
    struct Entry {
        std::chrono::steady_clock::time_point deadline;
        std::function<void()> onExpiry;
    };

    void Run() {
        platform::MutexLock lock(mutex_);
        while (!ending_) {
            // max() stands for no deadline at all. With calls due in 300 ms and 500 ms, next ends
            // as the 300 ms one.
            auto next = std::chrono::steady_clock::time_point::max();
            const auto now = std::chrono::steady_clock::now();
            for (auto entry = watched_.begin(); entry != watched_.end();) {
                if (entry->second.deadline <= now) {
                    // The entry is erased right after this, so the callback runs a single time and
                    // the later Forget finds nothing.
                    entry->second.onExpiry();
                    entry = watched_.erase(entry);
                } else {
                    next = std::min(next, entry->second.deadline);
                    ++entry;
                }
            }
            if (next == std::chrono::steady_clock::time_point::max()) {
                changed_.wait(mutex_);
            } else {
                changed_.wait_until(mutex_, next);
            }
        }
    }

    platform::Mutex mutex_;
    std::condition_variable_any changed_;
    std::map<std::uint64_t, Entry> watched_ GUARDED_BY(mutex_);
    std::uint64_t lastId_ GUARDED_BY(mutex_) = 0;
    bool ending_ GUARDED_BY(mutex_) = false;
    std::thread thread_;
};

}  // namespace

std::string StopMessage(StopCause cause) {
    if (cause == StopCause::TimeLimit) {
        return "The script ran longer than its time limit of " +
               std::to_string(ScriptCallTimeLimit().count()) + " ms and was stopped";
    }
    return "The script was stopped";
}

void SetScriptCallTimeLimit(std::chrono::milliseconds limit) {
    // A negative limit becomes 0, which CallTimeLimit takes as none.
    callTimeLimitMs = std::max<std::int64_t>(limit.count(), 0);
}

std::chrono::milliseconds ScriptCallTimeLimit() {
    return std::chrono::milliseconds(callTimeLimitMs.load(std::memory_order_relaxed));
}

CallTimeLimit::CallTimeLimit(std::function<void()> onExpiry) {
    const std::chrono::milliseconds limit = ScriptCallTimeLimit();
    if (limit.count() == 0) return;
    id_ = Watchdog::Instance().Watch(std::chrono::steady_clock::now() + limit, std::move(onExpiry));
}

CallTimeLimit::~CallTimeLimit() {
    if (id_ != 0) Watchdog::Instance().Forget(id_);
}

}  // namespace koralind::script

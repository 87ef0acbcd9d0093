#pragma once

// The process's locks, as the thread-safety analysis knows them: std::mutex and
// std::recursive_mutex carry no lock notes, so GUARDED_BY data behind them could not be checked.
// Both stay BasicLockable (lock, unlock), so std::lock_guard and std::unique_lock still take them.

#include <mutex>

#include "platform/thread_annotations.h"

namespace koralind::platform {

class CAPABILITY("mutex") Mutex {
public:
    constexpr Mutex() noexcept = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

private:
    std::mutex mutex_;
};

// A lock its holder may take again. The analysis does not count the levels: a function that
// takes it while its caller holds it is not told apart from one that takes it first.
class CAPABILITY("mutex") RecursiveMutex {
public:
    RecursiveMutex() = default;
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

// Holds a lock from construction until destruction, or until Unlock gives it back early.
template <class Lockable>
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Lockable& lock) ACQUIRE(lock) : lock_(lock) { lock_.lock(); }
    ~MutexLock() RELEASE() {
        if (held_) lock_.unlock();
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void Unlock() RELEASE() {
        held_ = false;
        lock_.unlock();
    }

private:
    Lockable& lock_;
    bool held_ = true;
};

}  // namespace koralind::platform

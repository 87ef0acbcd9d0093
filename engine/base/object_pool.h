#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/base/system_list.h"
#include "platform/mutex.h"

namespace koralind::engine {

// What a pool needs to know of its objects: how to make one (a per-file pool makes it for its
// file), how to make a reused one look fresh, and how to free one.
template <class P, class T>
concept PoolPolicy = requires(P policy, T* object) {
    { policy.Create() } -> std::same_as<T*>;
    policy.Reset(*object);
    policy.Free(object);
};

// The lock of a pool used only by its owner.
struct CAPABILITY("mutex") NoPoolLock {
    void lock() ACQUIRE() {}
    void unlock() RELEASE() {}
};

// A pool of idle objects, handed out last in, first out, so the hot paths reuse objects and
// their buffers. Per-file pools take NoPoolLock; process-wide pools take platform::Mutex, held
// around the whole of each call that reaches the idle list. Idle objects are freed only by
// Clear and the destructor; an object taken from the pool belongs to its taker until pushed
// back or freed.
template <class T, PoolPolicy<T> Policy, class Lock = NoPoolLock>
class TObjectPool {
public:
    using Object = T;

    explicit TObjectPool(std::int32_t presetCapacity) : idle_(presetCapacity) {}
    // An idle list that starts empty and grows as objects come back: the per-file pools, whose
    // slot array would otherwise be taken (and zero-filled) at every open of a table, however
    // few of its records, pages or blocks ever come back to the pool.
    explicit TObjectPool(Policy policy) : policy_(std::move(policy)) {}
    ~TObjectPool() { Clear(); }
    TObjectPool(const TObjectPool&) = delete;
    TObjectPool& operator=(const TObjectPool&) = delete;

    // A new object when none is idle, else the last one pushed, reset. Should the reset fail,
    // the object stays idle.
    T* Pop() {
        platform::MutexLock guard(lock_);
        if (idle_.Count() == 0) return policy_.Create();
        T* object = idle_.Last();
        policy_.Reset(*object);
        idle_.Delete(idle_.Count() - 1);
        return object;
    }

    // Moves up to count idle objects, not reset, into taken and answers how many: a thread's
    // own cache refills in one hold of the lock.
    std::size_t TakeIdle(T** taken, std::size_t count) {
        platform::MutexLock guard(lock_);
        std::size_t moved = 0;
        while (moved < count && idle_.Count() > 0) {
            taken[moved++] = idle_.Last();
            idle_.Delete(idle_.Count() - 1);
        }
        return moved;
    }

    // Takes the object back and sets the caller's reference to nil; nil changes nothing. Should
    // the idle list fail to grow, the caller keeps the object.
    void Push(T*& object) {
        if (!object) return;
        platform::MutexLock guard(lock_);
        idle_.Add(object);
        object = nullptr;
    }

    // Takes count objects back in one hold of the lock, setting each taken one to nil. Should
    // the idle list fail to grow, the objects not taken stay with the caller.
    void PushEach(T** objects, std::size_t count) {
        platform::MutexLock guard(lock_);
        for (std::size_t i = 0; i < count; ++i) {
            if (!objects[i]) continue;
            idle_.Add(objects[i]);
            objects[i] = nullptr;
        }
    }

    // Frees a taken object instead of pushing it back.
    void Free(T*& object) {
        if (!object) return;
        policy_.Free(object);
        object = nullptr;
    }

    // Frees every idle object, last first.
    void Clear() {
        platform::MutexLock guard(lock_);
        while (idle_.Count() > 0) {
            T* object = idle_.Last();
            idle_.Delete(idle_.Count() - 1);
            policy_.Free(object);
        }
    }

    std::int32_t IdleCount() const {
        platform::MutexLock guard(lock_);
        return idle_.Count();
    }

    Policy& GetPolicy() { return policy_; }

private:
    Policy policy_;
    mutable Lock lock_;
    TSystemList<T> idle_ GUARDED_BY(lock_);
};

// Holds one object popped from a pool and pushes it back when it goes out of scope.
template <class Pool>
class PooledObject {
public:
    using Object = typename Pool::Object;

    explicit PooledObject(Pool& pool) : pool_(pool), object_(pool.Pop()) {}
    ~PooledObject() {
        try {
            pool_.Push(object_);
        } catch (...) {
            pool_.Free(object_);  // the idle list could not grow: free it rather than leak it
        }
    }
    PooledObject(const PooledObject&) = delete;
    PooledObject& operator=(const PooledObject&) = delete;

    Object* get() const { return object_; }
    Object* operator->() const { return object_; }
    Object& operator*() const { return *object_; }

private:
    Pool& pool_;
    Object* object_;
};

}  // namespace koralind::engine

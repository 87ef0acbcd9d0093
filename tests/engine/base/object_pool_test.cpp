/*
 * Exercises a pool that hands out idle objects last in, first out, and leaves creating, resetting
 * and freeing them to a policy. Pop resets an idle object on its way out, or has the policy create
 * one when none is idle; Push parks the object as it is. The policies here record what the pool
 * asks of them, so the tests can check counts and order through GetPolicy. Batches move in and out
 * without resets, and a scoped holder gives its object back by itself.
 */
#include "engine/base/object_pool.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace koralind::engine {
namespace {

struct Widget {
    int id = 0;
    int value = 0;  // what a taker changes; a reset clears it
};

// Creates numbered widgets and records resets and frees in order.
struct WidgetPolicy {
    // Incremented before use as the next id, so ids start at 1 and the newest id equals the number
    // created.
    int created = 0;
    std::vector<int> resets;
    std::vector<int> freed;
    bool failReset = false;

    Widget* Create() { return new Widget{++created, 0}; }
    void Reset(Widget& widget) {
        // Throws before clearing or recording, so a failed reset leaves both the widget and the
        // list untouched.
        if (failReset) throw std::runtime_error("reset failed");
        widget.value = 0;
        resets.push_back(widget.id);
    }
    void Free(Widget* widget) {
        freed.push_back(widget->id);
        delete widget;
    }
};

using WidgetPool = TObjectPool<Widget, WidgetPolicy>;

TEST(ObjectPool, PopCreatesWhenEmptyAndReusesLastPushedFirst) {
    WidgetPool pool(16);
    Widget* a = pool.Pop();
    Widget* b = pool.Pop();
    EXPECT_EQ(pool.GetPolicy().created, 2);
    // Objects straight from Create are handed out without a reset.
    EXPECT_TRUE(pool.GetPolicy().resets.empty());
    a->value = 7;
    b->value = 8;
    // Push sets the caller's pointer to null, so the addresses are kept aside to recognise the
    // objects later.
    Widget* keptA = a;
    Widget* keptB = b;
    pool.Push(a);
    pool.Push(b);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(pool.IdleCount(), 2);

    Widget* first = pool.Pop();
    Widget* second = pool.Pop();
    EXPECT_EQ(first, keptB);
    EXPECT_EQ(second, keptA);
    EXPECT_EQ(first->value, 0);
    EXPECT_EQ(second->value, 0);
    // Widget 2 was pushed last, so it is popped and reset first.
    EXPECT_EQ(pool.GetPolicy().resets, (std::vector<int>{2, 1}));
    EXPECT_EQ(pool.GetPolicy().created, 2);
    pool.Free(first);
    pool.Free(second);
}

TEST(ObjectPool, PushOfNilChangesNothing) {
    WidgetPool pool(4);
    Widget* none = nullptr;
    pool.Push(none);
    EXPECT_EQ(pool.IdleCount(), 0);
}

TEST(ObjectPool, ClearFreesIdleObjectsLastFirst) {
    WidgetPool pool(2);
    std::vector<Widget*> taken;
    for (int i = 0; i < 5; ++i) taken.push_back(pool.Pop());
    for (Widget*& widget : taken) pool.Push(widget);  // grows past the preset capacity
    pool.Clear();
    EXPECT_EQ(pool.GetPolicy().freed, (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_EQ(pool.IdleCount(), 0);
    Widget* fresh = pool.Pop();
    // Clear leaves the policy's counter alone, so numbering goes on after the five freed widgets.
    EXPECT_EQ(fresh->id, 6);
    pool.Push(fresh);  // the destructor frees it; the leak checker would see it otherwise
}

TEST(ObjectPool, AFailedResetLeavesTheObjectIdle) {
    WidgetPool pool(4);
    Widget* widget = pool.Pop();
    pool.Push(widget);
    // Set only now: the first Pop created its widget without a reset, while the next finds an idle
    // one and must reset it.
    pool.GetPolicy().failReset = true;
    EXPECT_THROW(pool.Pop(), std::runtime_error);
    // Were it dropped from the stock before the reset succeeded, neither caller nor pool would
    // hold it.
    EXPECT_EQ(pool.IdleCount(), 1);
}

// A thread's own cache moves objects to and from the pool several at a time: they come as they
// went in, last pushed first, and the cache resets them itself.
TEST(ObjectPool, TakeIdleAndPushEachMoveSeveralAtOnce) {
    WidgetPool pool(4);
    std::vector<Widget*> taken;
    for (int i = 0; i < 5; ++i) taken.push_back(pool.Pop());
    for (Widget*& widget : taken) {
        widget->value = widget->id;
        pool.Push(widget);
    }
    Widget* batch[8] = {};
    ASSERT_EQ(pool.TakeIdle(batch, 3), 3u);
    EXPECT_EQ(batch[0]->id, 5);
    EXPECT_EQ(batch[2]->id, 3);
    EXPECT_EQ(batch[0]->value, 5);
    EXPECT_TRUE(pool.GetPolicy().resets.empty());
    EXPECT_EQ(pool.IdleCount(), 2);
    // Widgets 2 and 1 are left, so a request for 8 yields 2 and the next one yields 0.
    EXPECT_EQ(pool.TakeIdle(batch + 3, 8), 2u);
    EXPECT_EQ(pool.TakeIdle(batch + 5, 8), 0u);
    pool.PushEach(batch, 5);
    for (Widget* widget : batch) EXPECT_EQ(widget, nullptr);
    EXPECT_EQ(pool.IdleCount(), 5);
    EXPECT_EQ(pool.GetPolicy().created, 5);
}

TEST(ObjectPool, PooledObjectGoesBackOnScopeExit) {
    WidgetPool pool(4);
    Widget* seen = nullptr;
    {
        PooledObject held(pool);
        held->value = 3;
        seen = held.get();
    }
    EXPECT_EQ(pool.IdleCount(), 1);
    // Declared after the pool, so it is destroyed first and can still give its object back.
    PooledObject again(pool);
    EXPECT_EQ(again.get(), seen);
    EXPECT_EQ(again->value, 0);
}

// A process-wide pool: its policy is shared by all threads, so it keeps its own lock.
struct SharedWidgetPolicy {
    std::mutex lock;
    std::set<Widget*> live;

    Widget* Create() {
        auto* widget = new Widget;
        std::lock_guard guard(lock);
        live.insert(widget);
        return widget;
    }
    void Reset(Widget& widget) { widget.value = 0; }
    void Free(Widget* widget) {
        {
            std::lock_guard guard(lock);
            // Erased before the delete: once freed, the address may be reused by another thread's
            // Create, whose entry this erase would then remove.
            live.erase(widget);
        }
        delete widget;
    }
};

TEST(ObjectPool, ProcessWidePoolIsSafeAcrossThreads) {
    TObjectPool<Widget, SharedWidgetPolicy, platform::Mutex> pool(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pool] {
            for (int i = 0; i < 2000; ++i) {
                Widget* widget = pool.Pop();
                widget->value = i;
                pool.Push(widget);
                Widget* batch[4] = {pool.Pop(), pool.Pop()};
                // Slots 0 and 1 hold the popped widgets; up to two more follow, so exactly 2 +
                // more go back.
                const std::size_t more = pool.TakeIdle(batch + 2, 2);
                pool.PushEach(batch, 2 + more);
            }
        });
    }
    // The live set is read below without its lock, which is sound only once the threads have
    // ended.
    for (std::thread& thread : threads) thread.join();
    // Every object ever created is idle again, once.
    EXPECT_EQ(static_cast<size_t>(pool.IdleCount()), pool.GetPolicy().live.size());
    pool.Clear();
    EXPECT_TRUE(pool.GetPolicy().live.empty());
}

}  // namespace
}  // namespace koralind::engine

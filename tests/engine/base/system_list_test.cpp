/*
 * Checks a growable array of pointers: how its capacity steps up, how adds, inserts, deletes and
 * exchanges order the slots, and how assigning, sorting and heap accounting behave. The lists hold
 * addresses taken from a local Items object, whose value at index i is i, so Contents can turn a
 * list back into the indexes that were put in. Growth runs through a virtual Grow, which the last
 * test replaces to count the calls.
 */
#include "engine/base/system_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "engine/base/engine_heap.h"

namespace koralind::engine {
namespace {

// A fixed set of distinct items whose addresses the lists hold.
struct Items {
    std::array<int, 200> values{};
    Items() {
        for (int i = 0; i < static_cast<int>(values.size()); ++i) values[i] = i;
    }
    int* operator[](int i) { return &values[static_cast<size_t>(i)]; }
};

// Follows each stored pointer, so a list with null slots must not be passed; the SetCount test
// compares its slots directly instead.
std::vector<int> Contents(const TSystemList<int>& list) {
    std::vector<int> result;
    for (std::int32_t i = 0; i < list.Count(); ++i) result.push_back(*list[i]);
    return result;
}

TEST(SystemList, GrowsByFourThenSixteenThenAQuarter) {
    Items items;
    TSystemList<int> list;
    std::vector<std::int32_t> capacities{list.Capacity()};
    for (int i = 0; i < 100; ++i) {
        list.Add(items[i]);
        if (list.Capacity() != capacities.back()) capacities.push_back(list.Capacity());
    }
    // The step depends on the current capacity: 8 grows by 4 to 12, 12 by 16 to 28, and 76 by a
    // quarter, 19, to 95. A quarter of 95 is rounded down to 23, giving 118.
    EXPECT_EQ(capacities, (std::vector<std::int32_t>{0, 4, 8, 12, 28, 44, 60, 76, 95, 118}));
    EXPECT_EQ(list.Count(), 100);
    EXPECT_EQ(*list.Last(), 99);
}

TEST(SystemList, AddInsertDeleteExchangeKeepOrder) {
    Items items;
    TSystemList<int> list;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list.Add(items[i]), i);
    list.Insert(4, items[9]);  // full list: grows, appends
    list.Insert(0, items[8]);
    list.Insert(2, items[7]);
    EXPECT_EQ(Contents(list), (std::vector<int>{8, 0, 7, 1, 2, 3, 9}));
    list.Delete(0);
    list.Delete(list.Count() - 1);
    EXPECT_EQ(Contents(list), (std::vector<int>{0, 7, 1, 2, 3}));
    list.Exchange(0, 4);
    EXPECT_EQ(Contents(list), (std::vector<int>{3, 7, 1, 2, 0}));
    EXPECT_EQ(*list.First(), 3);
    EXPECT_EQ(list.IndexOf(items[2]), 3);
    EXPECT_EQ(list.IndexOf(items[50]), -1);
    EXPECT_EQ(list.IndexOf(nullptr), -1);
}

TEST(SystemList, SetCountZeroFillsNewSlotsAndSetCapacityKeepsItems) {
    Items items;
    TSystemList<int> list;
    list.Add(items[1]);
    // The single Add left room for 4. SetCount takes the capacity straight to the 10 it needs
    // instead of stepping through 8 to 12.
    list.SetCount(10);
    EXPECT_EQ(list.Capacity(), 10);
    EXPECT_EQ(*list[0], 1);
    for (int i = 1; i < 10; ++i) EXPECT_EQ(list[i], nullptr) << i;
    list.SetCount(1);
    list.SetCapacity(300);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(*list[0], 1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list.Items(), nullptr);
}

TEST(SystemList, CapacityBelowTheCountCutsTheCount) {
    Items items;
    TSystemList<int> list;
    for (int i = 0; i < 10; ++i) list.Add(items[i]);
    list.SetCapacity(3);
    EXPECT_EQ(list.Count(), 3);
    list.Add(items[42]);
    EXPECT_EQ(Contents(list), (std::vector<int>{0, 1, 2, 42}));
    list.SetCapacity(0);
    EXPECT_EQ(list.Count(), 0);
}

TEST(SystemList, AssignCopiesTheSlotsAndTheCount) {
    Items items;
    TSystemList<int> source;
    for (int i = 0; i < 13; ++i) source.Add(items[i]);
    TSystemList<int> target;
    target.Add(items[100]);
    target.Assign(source);
    EXPECT_EQ(target.Capacity(), source.Capacity());
    EXPECT_EQ(Contents(target), Contents(source));

    // A larger capacity is kept, whereas the target above, with room for 4, was raised to the
    // source's 28.
    TSystemList<int> large(200);
    large.Assign(source);
    EXPECT_EQ(large.Capacity(), 200);
    EXPECT_EQ(Contents(large), Contents(source));

    TSystemList<int> empty;
    large.Assign(empty);
    EXPECT_EQ(large.Count(), 0);
}

TEST(SystemList, SortOrdersByTheComparator) {
    Items items;
    const std::vector<std::vector<int>> inputs = {
        {},
        {5},
        {2, 1},
        {3, 3, 3, 3},
        {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
        {4, 1, 3, 1, 0, 4, 2, 2, 9, 0, 7, 7, 5},
    };
    for (const auto& input : inputs) {
        TSystemList<int> list;
        for (int value : input) list.Add(items[value]);
        list.Sort([](int* a, int* b) { return *a - *b; });
        std::vector<int> expected = input;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Contents(list), expected);
    }
}

TEST(SystemList, SortFollowsTheQuickSortStepsForAnInconsistentComparator) {
    // A comparator that calls everything equal makes every partition swap pairs from its ends
    // inward, in the outer range and then in both halves: a permutation only this algorithm gives.
    Items items;
    TSystemList<int> list;
    for (int i = 0; i < 5; ++i) list.Add(items[i]);
    int calls = 0;
    list.Sort([&calls](int*, int*) {
        ++calls;
        return 0;
    });
    // The outer pass reverses 0 1 2 3 4 into 4 3 2 1 0, then the halves at slots 0-1 and 3-4 are
    // each swapped, which gives 3 4 2 0 1.
    EXPECT_EQ(Contents(list), (std::vector<int>{3, 4, 2, 0, 1}));
    EXPECT_GT(calls, 0);
}

TEST(SystemList, SlotArrayComesFromTheEngineHeap) {
    const std::int64_t before = EngineHeapUsed();
    {
        TSystemList<void> list(1000);
        // At least, not exactly, since the heap may count more than the slots themselves. The
        // inner scope destroys the list before the second reading.
        EXPECT_GE(EngineHeapUsed() - before, 1000 * static_cast<std::int64_t>(sizeof(void*)));
    }
    EXPECT_EQ(EngineHeapUsed(), before);
}

class CountingList : public TSystemList<int> {
public:
    int grows = 0;

protected:
    void Grow() override {
        ++grows;
        // One extra slot per call leaves the list full again after each Add, so five adds need
        // five calls.
        SetCapacity(Capacity() + 1);
    }
};

TEST(SystemList, GrowCanBeOverridden) {
    Items items;
    CountingList list;
    for (int i = 0; i < 5; ++i) list.Add(items[i]);
    EXPECT_EQ(list.grows, 5);
    EXPECT_EQ(list.Capacity(), 5);
}

}  // namespace
}  // namespace koralind::engine

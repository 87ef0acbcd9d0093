#include "engine/base/offset_sorted_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>

namespace koralind::engine {
namespace {

struct Item {
    std::int32_t offset = 0;
    std::int32_t Offset() const { return offset; }
};

// The list must answer as a map from offset to item would, in order, through growth of its
// offsets past several reallocations, deletions from anywhere and a hand-over to another list.
void ExpectSameAs(const TOffsetSortedList<Item>& list, const std::map<std::int32_t, Item*>& model) {
    ASSERT_EQ(list.Count(), static_cast<std::int32_t>(model.size()));
    std::int32_t slot = 0;
    for (const auto& [offset, item] : model) {
        ASSERT_EQ(list[slot], item) << "slot " << slot;
        bool found = false;
        EXPECT_EQ(list.Find(offset, found), slot);
        EXPECT_TRUE(found);
        EXPECT_EQ(list.Find(offset + 1, found), slot + 1) << "between " << offset;
        EXPECT_FALSE(found);
        ++slot;
    }
    bool found = true;
    EXPECT_EQ(list.Find(-1, found), 0);
    EXPECT_FALSE(found);
}

TEST(OffsetSortedListTest, AnswersAsASortedMapThroughGrowthDeletionAndHandOver) {
    std::mt19937 random(7);
    std::deque<Item> items;
    std::map<std::int32_t, Item*> model;
    TOffsetSortedList<Item> list;
    while (model.size() < 3000) {
        // Even offsets only, so that every odd one lies between two items.
        const auto offset = static_cast<std::int32_t>(random() % 100000) * 2;
        if (model.contains(offset)) continue;
        items.push_back({offset});
        bool found = true;
        const std::int32_t slot = list.Find(offset, found);
        ASSERT_FALSE(found);
        list.Insert(slot, &items.back());
        model[offset] = &items.back();
    }
    ExpectSameAs(list, model);

    for (int n = 0; n < 1000; ++n) {
        const auto slot = static_cast<std::int32_t>(random() % list.Count());
        model.erase(list[slot]->Offset());
        list.Delete(slot);
    }
    list.Delete(list.Count() - 1);
    model.erase(std::prev(model.end()));
    list.Delete(0);
    model.erase(model.begin());
    ExpectSameAs(list, model);

    TOffsetSortedList<Item> other;
    other.TakeFrom(list);
    EXPECT_EQ(list.Count(), 0);
    ExpectSameAs(other, model);
    other.Empty();
    ExpectSameAs(other, {});
    list.TakeFrom(other);
    ExpectSameAs(list, {});
}

// Runs read ahead are inserted from their last item down, and chains walked from their first
// up: each insertion and look-up starts from the slot of the one before, in a list with items
// on both sides of the run and after a look-up far away.
TEST(OffsetSortedListTest, AnswersRunsInsertedDownwardAndWalkedUpward) {
    std::deque<Item> items;
    std::map<std::int32_t, Item*> model;
    TOffsetSortedList<Item> list;
    const auto insert = [&](std::int32_t offset) {
        items.push_back({offset});
        bool found = true;
        const std::int32_t slot = list.Find(offset, found);
        ASSERT_FALSE(found) << offset;
        list.Insert(slot, &items.back());
        model[offset] = &items.back();
    };
    for (const std::int32_t offset : {0, 2, 100000, 100002}) insert(offset);
    for (std::int32_t offset = 20000; offset >= 1000; offset -= 2) insert(offset);
    bool found = false;
    ASSERT_EQ(list.Find(100002, found), list.Count() - 1);
    for (std::int32_t offset = 30000; offset <= 40000; offset += 2) insert(offset);
    for (std::int32_t offset = 996; offset >= 4; offset -= 4) insert(offset);
    ExpectSameAs(list, model);
}

}  // namespace
}  // namespace koralind::engine

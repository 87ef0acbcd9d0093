#include "engine/data/cached_record_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/data/data_file.h"
#include "tests/engine/data/data_file_test_support.h"

namespace koralind::engine {
namespace {

// Far more records than the smallest table has buckets, so chains are long, the table grows
// and shrinks with records in it, and removals hit the head, the middle and the end of chains.
TEST(CachedRecordIndexTest, EveryRecordIsFoundThroughGrowthRemovalAndShrinking) {
    testing::FakeTable table;
    TDataFile file(table);
    std::vector<std::unique_ptr<TRecord>> records;
    TCachedRecordIndex index;
    constexpr std::int32_t kRecords = 700;
    for (std::int32_t n = 1; n <= kRecords; ++n) {
        records.push_back(std::make_unique<TRecord>(file));
        records.back()->SetNumber(n * 16);  // multiples of the smallest table's size
        index.Add(records.back().get());
    }
    const auto removed = [](std::int32_t n) { return n % 3 != 0; };
    for (std::int32_t n = 1; n <= kRecords; ++n)
        if (removed(n)) index.Remove(records[n - 1].get());
    index.Reserve(1);

    EXPECT_EQ(index.Count(), kRecords / 3);
    EXPECT_EQ(index.BucketCount(), 256) << "sized to the records left";
    for (std::int32_t n = 1; n <= kRecords; ++n) {
        EXPECT_EQ(index.Find(n * 16), removed(n) ? nullptr : records[n - 1].get()) << n;
        EXPECT_EQ(index.Find(n * 16 + 1), nullptr);
    }
}

}  // namespace
}  // namespace koralind::engine

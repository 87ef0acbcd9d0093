// A run of the external sort read back record by record, across the blocks it is read in.

#include "engine/sort/sort_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/base/engine_error_codes.h"
#include "tests/engine/io/file_test_support.h"
#include "tests/support/engine_error_code.h"

namespace koralind::engine {
namespace {

constexpr std::uint16_t kRecordSize = 100;

// Record i is kRecordSize bytes of the value i, modulo 251 so that neighbours differ.
std::vector<std::uint8_t> Images(std::int32_t first, std::int32_t count) {
    std::vector<std::uint8_t> images;
    for (std::int32_t i = first; i < first + count; ++i)
        images.insert(images.end(), kRecordSize, static_cast<std::uint8_t>(i % 251));
    return images;
}

void ExpectRecords(TSortRun& run, std::int32_t first, std::int32_t count) {
    std::vector<std::uint8_t> image(kRecordSize);
    for (std::int32_t i = first; i < first + count; ++i) {
        run.ReadNext(image.data(), kRecordSize);
        ASSERT_EQ(image, std::vector<std::uint8_t>(kRecordSize, static_cast<std::uint8_t>(i % 251)))
            << "record " << i;
    }
}

class SortRunTest : public ::testing::TestWithParam<bool> {
protected:
    test::ScratchFolder folder_;
};

// 1,000 records of 100 bytes span several read blocks; a rewind in the middle of a block starts
// over at the first record.
TEST_P(SortRunTest, ReadsEveryRecordBackInOrderAcrossBlocksAndAfterARewind) {
    TSortRun run(GetParam() ? "" : folder_.Path(), GetParam());
    run.Write(Images(0, 700).data(), 700, kRecordSize);
    run.Write(Images(700, 300).data(), 300, kRecordSize);
    ASSERT_EQ(run.RecordCount(), 1000);

    run.Rewind();
    ExpectRecords(run, 0, 450);
    run.Rewind();
    ExpectRecords(run, 0, 1000);
    EXPECT_TRUE(run.Exhausted());

    std::vector<std::uint8_t> image(kRecordSize);
    EXPECT_EQ(test::CodeOf([&] { run.ReadNext(image.data(), kRecordSize); }), errReadFailed);
}

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, SortRunTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "Disk"; });

}  // namespace
}  // namespace koralind::engine

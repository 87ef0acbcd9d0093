// Long scans of a disk table have their runs read ahead on helper threads: the scan sees what it
// sees reading each run itself, however many helpers there are and wherever it stops.

#include "engine/data/scan_read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/data/data_file.h"
#include "engine/format/record_layout.h"
#include "tests/engine/data/data_file_test_support.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::engine {
namespace {

using testing::CreateTable;
using testing::FakeCursor;
using testing::FakeTable;
using testing::OneStringField;
using testing::SpyDataFile;

// A file of runs of 4,096 bytes, each filled with its own letter; the last one is cut short.
class ScanReadAheadTest : public ::testing::Test {
protected:
    static constexpr int kRuns = 40;
    static constexpr std::int64_t kRunBytes = 4096;
    static constexpr std::int64_t kLastRunBytes = kRunBytes - 100;

    ScanReadAheadTest() {
        std::ofstream out(path_, std::ios::binary);
        for (int run = 0; run < kRuns; ++run) {
            const std::string bytes(
                static_cast<std::size_t>(run + 1 < kRuns ? kRunBytes : kLastRunBytes), Letter(run));
            out << bytes;
        }
    }
    static char Letter(int run) { return static_cast<char>('A' + run % 26); }
    platform::PosixFile Reader() const {
        platform::PosixFile file;
        EXPECT_EQ(file.OpenExisting(path_, {.access = platform::FileAccess::ReadOnly}), 0);
        return file;
    }
    static std::vector<TScanReadAhead::TRun> Runs() {
        std::vector<TScanReadAhead::TRun> runs;
        for (int run = 0; run < kRuns; ++run) runs.push_back({run * kRunBytes, kRunBytes});
        return runs;
    }

    test::ScratchFolder folder_;
    std::string path_ = folder_ / "runs.bin";
};

TEST_F(ScanReadAheadTest, RunsComeInOrderWithTheirBytesWhateverTheHelpers) {
    for (const int helpers : {1, 2, 3, 7}) {
        SCOPED_TRACE(helpers);
        TScanReadAhead ahead(Reader(), Runs(), helpers);
        for (int run = 0; run < kRuns; ++run) {
            std::int64_t read = 0;
            const std::span<std::uint8_t> bytes = ahead.Next(read);
            ASSERT_EQ(read, run + 1 < kRuns ? kRunBytes : kLastRunBytes) << run;
            ASSERT_EQ(bytes.size(), static_cast<std::size_t>(read));
            EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [&](std::uint8_t byte) {
                return byte == Letter(run);
            })) << run;
        }
    }
}

// The scan may stop at any run (a change elsewhere, a failure in a visit): the helpers, some
// waiting for a free buffer, end with it.
TEST_F(ScanReadAheadTest, AScanThatStopsEarlyEndsItsHelpers) {
    for (const int taken : {0, 1, 5, kRuns - 1}) {
        TScanReadAhead ahead(Reader(), Runs(), 3);
        std::int64_t read = 0;
        for (int run = 0; run < taken; ++run) ahead.Next(read);
    }
}

TEST_F(ScanReadAheadTest, AFailedReadGivesItsError) {
    TScanReadAhead ahead(platform::PosixFile(), Runs(), 2);
    std::int64_t read = 0;
    EXPECT_TRUE(ahead.Next(read).empty());
    EXPECT_LT(read, 0);
}

// A disk table of 9,000 records of 261 bytes: nine runs of a scan, long enough to be read
// ahead.
class LongDiskScanTest : public ::testing::Test {
protected:
    static constexpr std::int32_t kRecords = 9000;

    ~LongDiskScanTest() override { file_.Close(); }
    void Create(bool encrypted) {
        CreateTable(file_, folder_ / "LONG.DAT", OneStringField(250), kRecords, encrypted, false);
        file_.Close();
        file_.Open();
    }
    void Modify(std::int32_t n, const std::string& text) {
        TRecord* record = nullptr;
        ASSERT_TRUE(file_.GetRecord(nullptr, n, record, true, false, false));
        PutStringValue(record->Image(), file_.GetFieldDescriptor(1), text);
        record->SetModified(true);
        file_.ReleaseRecord(record);
    }
    std::string Text(const std::uint8_t* image) const {
        return GetStringValue(std::span(image, file_.RecordSize()), file_.GetFieldDescriptor(1));
    }

    test::ScratchFolder folder_;
    FakeTable table_;
    FakeCursor cursor_;
    SpyDataFile file_{table_};
};

// Changes not yet written and a record not yet in the file come from the cache, as in a scan
// that reads its runs itself.
TEST_F(LongDiskScanTest, SeesTheCachedChangesAndTheRecordsAsStored) {
    Create(false);
    Modify(2, "Two");
    Modify(5000, "Middle");
    Modify(kRecords + 1, "New");
    file_.reads = 0;
    struct Range {
        std::int32_t first;
        std::int32_t last;
    };
    for (const Range range : {Range{1, kRecords + 1}, Range{3, 8000}}) {
        std::vector<std::string> texts;
        std::int32_t expected = range.first;
        ASSERT_TRUE(file_.ScanRecordRange(
            &cursor_, range.first, range.last, [&](std::int32_t number, const std::uint8_t* image) {
                EXPECT_EQ(number, expected++);
                EXPECT_EQ(GetI32(std::span(image, file_.RecordSize()), kRecordNumberOffset),
                          number);
                texts.push_back(Text(image));
            }));
        ASSERT_EQ(expected, range.last + 1);
        for (std::int32_t n = range.first; n <= range.last; ++n) {
            const std::string wanted = n == 2         ? "Two"
                                       : n == 5000    ? "Middle"
                                       : n > kRecords ? "New"
                                                      : "R" + std::to_string(n);
            ASSERT_EQ(texts[static_cast<std::size_t>(n - range.first)], wanted) << n;
        }
    }
    // The runs came from the read-ahead's own descriptor, on a machine that has cores for it.
    if (TScanReadAhead::Helpers() > 0) {
        EXPECT_EQ(file_.reads, 0);
    }
    EXPECT_TRUE(file_.CachedRecord(2)->Modified());
}

TEST_F(LongDiskScanTest, ScrambledRecordsComePlain) {
    Create(true);
    std::int32_t seen = 0;
    file_.ScanRecords([&](std::int32_t number, const std::uint8_t* image) {
        ++seen;
        ASSERT_EQ(Text(image), "R" + std::to_string(number));
    });
    EXPECT_EQ(seen, kRecords);
}

// Another process changed the table: the scan stops where it learns of it, before it visits a
// record read ahead of the change.
TEST_F(LongDiskScanTest, AChangeElsewhereStopsTheScan) {
    Create(false);
    table_.strictChangeDetection = false;
    for (const std::int32_t visitsBeforeTheChange : {0, 3000}) {
        cursor_.changedElsewhere = visitsBeforeTheChange == 0;
        std::int32_t visits = 0;
        EXPECT_FALSE(
            file_.ScanRecordRange(&cursor_, 1, kRecords, [&](std::int32_t, const std::uint8_t*) {
                if (++visits == visitsBeforeTheChange) cursor_.changedElsewhere = true;
            }));
        // A run is visited whole: the change is seen before the next one.
        EXPECT_LT(visits, visitsBeforeTheChange + 1100) << visitsBeforeTheChange;
    }
}

}  // namespace
}  // namespace koralind::engine

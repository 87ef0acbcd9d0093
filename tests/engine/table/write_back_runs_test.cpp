// A commit writes the records of a transaction back in runs of adjacent images, cut where a run
// reaches the largest write: every record must reach the file whole, whichever side of a cut it
// falls on.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/io/write_back_runs.h"
#include "tests/engine/table/data_table_fixture.h"
#include "tests/peers/table_operations.h"

namespace koralind::engine::test {
namespace {

// Records beyond (or short of) a whole number of the largest writes.
struct RunCase {
    const char* name;
    int wholeRuns;
    int extraRecords;
};

class WriteBackRunsTest : public TableFolderTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(WriteBackRunsTest, EveryRecordOfALargeCommitReadsBackAfterReopening) {
    TDataTable* table = Open();
    const std::int32_t perRun = WriteBackRunItems(table->DataFile().RecordSize());
    const std::int32_t count = GetParam().wholeRuns * perRun + GetParam().extraRecords;
    directory_->StartTransaction();
    for (std::int32_t value = 1; value <= count; ++value) tableops::WriteRecord(*table, value);
    directory_->Commit(true);
    ASSERT_EQ(directory_->CloseTable(table, false), 0);

    table = Open();
    ASSERT_EQ(tableops::RecordCount(*table), count);
    for (std::int32_t number = 1; number <= count; ++number)
        ASSERT_EQ(tableops::ReadRecord(*table, number), number) << "record " << number;
    ASSERT_EQ(directory_->CloseTable(table, false), 0);
}

INSTANTIATE_TEST_SUITE_P(Cuts, WriteBackRunsTest,
                         ::testing::Values(RunCase{"OneShortOfARun", 1, -1},
                                           RunCase{"ExactlyOneRun", 1, 0},
                                           RunCase{"OneIntoTheSecondRun", 1, 1},
                                           RunCase{"TwoRunsAndOne", 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace koralind::engine::test

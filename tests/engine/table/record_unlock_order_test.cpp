// The order in which a table gives back many record locks at once. The kernel keeps one list of
// byte-range locks per file, ordered by offset within an owner, and walks it from the lowest
// offset to the range given back; a record's byte lies lower the higher its number. Releasing
// from the highest record down keeps every walk short, where the other order walks past every
// lock still held and a transaction that locked thousands of records spends its commit there.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/data/data_file.h"
#include "engine/io/abstract_file.h"
#include "tests/engine/table/data_table_fixture.h"

namespace koralind::engine::test {
namespace {

// The record numbers whose lock bytes the data file gives back, in the order given back, for the
// life of the object.
class RecordReleases {
public:
    explicit RecordReleases(TDataTable& table) : file_(*table.DataFile().SharedFile()) {
        file_.SetLockObserver([this](std::int64_t start, std::int64_t length, bool locked) {
            const bool recordByte =
                length == 1 && start > kTableLockOffset && start < kHeaderLockOffset;
            if (!locked && recordByte)
                records_.push_back(static_cast<std::int32_t>(kRecordLockBase - start));
        });
    }
    ~RecordReleases() { file_.SetLockObserver(nullptr); }
    RecordReleases(const RecordReleases&) = delete;
    RecordReleases& operator=(const RecordReleases&) = delete;

    const std::vector<std::int32_t>& Records() const { return records_; }

private:
    TAbstractFile& file_;
    std::vector<std::int32_t> records_;
};

struct ReleaseCase {
    const char* name;
    bool inTransaction;
    std::function<void(TDataDirectory&, TDataTable*&)> release;
};

class RecordUnlockOrderTest : public TableFolderTest,
                              public ::testing::WithParamInterface<ReleaseCase> {};

// Records 1..9 are locked in a scattered order; inside a transaction 4 stays locked and the
// others are unlocked, which defers their release to the transaction's end.
TEST_P(RecordUnlockOrderTest, ReleasesGoFromTheHighestRecordDown) {
    const ReleaseCase& scenario = GetParam();
    TDataTable* table = Open();
    if (scenario.inTransaction) directory_->StartTransaction();
    const std::vector<std::int32_t> unlocked{5, 2, 9, 7, 1};
    for (std::int32_t record : unlocked) table->LockRecord(record);
    table->LockRecord(4);
    if (scenario.inTransaction) {
        for (std::int32_t record : unlocked) table->UnlockRecord(record);
    }
    {
        RecordReleases releases(*table);
        scenario.release(*directory_, table);
        const std::vector<std::int32_t> expected =
            scenario.inTransaction ? std::vector<std::int32_t>{9, 7, 5, 2, 1}
                                   : std::vector<std::int32_t>{9, 7, 5, 4, 2, 1};
        EXPECT_EQ(releases.Records(), expected);
    }
    if (!scenario.inTransaction) return;
    EXPECT_TRUE(table->ProcessLocks().IsSet(4)) << "a lock never unlocked outlives the transaction";
    if (directory_->InTransaction()) directory_->Rollback();
    table->UnlockRecord(4);
}

INSTANTIATE_TEST_SUITE_P(
    , RecordUnlockOrderTest,
    ::testing::Values(
        ReleaseCase{"Commit", true,
                    [](TDataDirectory& directory, TDataTable*&) { directory.Commit(true); }},
        ReleaseCase{"CommitKeepingTheTransaction", true,
                    [](TDataDirectory& directory, TDataTable*&) { directory.Commit(false); }},
        ReleaseCase{"Rollback", true,
                    [](TDataDirectory& directory, TDataTable*&) { directory.Rollback(); }},
        ReleaseCase{"Close", false,
                    [](TDataDirectory& directory, TDataTable*& table) {
                        ASSERT_EQ(directory.CloseTable(table, false), 0);
                        table = nullptr;
                    }}),
    [](const ::testing::TestParamInfo<ReleaseCase>& info) { return info.param.name; });

}  // namespace
}  // namespace koralind::engine::test

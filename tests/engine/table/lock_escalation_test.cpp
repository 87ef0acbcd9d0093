// A transaction that locks many records of a shared table takes the table lock in their place:
// this process against the table peer, with the threshold lowered to three record locks. Both
// sides give up user locks after one quick retry, so every refusal is quick.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include "engine/base/engine_error_codes.h"
#include "engine/base/engine_settings.h"
#include "engine/cursor/data_cursor.h"
#include "tests/engine/table/data_table_fixture.h"
#include "tests/engine/table/table_peer_process.h"

namespace koralind::engine {
namespace {

using tableops::CodeOf;
using test::TableFolderTest;
using test::TablePeerProcess;

constexpr int kThreshold = 3;

class LockEscalationTest : public TableFolderTest {
protected:
    void SetUp() override {
        TableFolderTest::SetUp();
        CurrentEngineSettings().recordLocksBeforeTableLock = kThreshold;
        local_.session.LockRetryCount = 1;
        local_.session.LockWaitTime = 1;
        ASSERT_TRUE(peer_.Started());
        ASSERT_EQ(peer_.Ask("structural 3 0"), 0);
        ASSERT_EQ(peer_.Ask("settings 1 1"), 0);
        ASSERT_EQ(peer_.Ask("open " + folder_.Path() + " " + std::string(kTable) + " shared"), 0);
        table_ = Open();
    }

    void LockHere(std::initializer_list<std::int32_t> records) {
        for (std::int32_t record : records) {
            table_->LockRecord(record);
            table_->EndChangeCheck();
        }
    }

    void UnlockHere(std::initializer_list<std::int32_t> records) {
        for (std::int32_t record : records) table_->UnlockRecord(record);
    }

    // Whether the peer can lock the record; it gives the record back at once.
    bool PeerCanLock(std::int32_t record) {
        const std::string number = std::to_string(record);
        if (peer_.Ask("lockrecord " + number) != 0) return false;
        EXPECT_EQ(peer_.Ask("unlockrecord " + number), 0);
        return true;
    }

    TablePeerProcess peer_;
    TDataTable* table_ = nullptr;
};

struct TransactionEnd {
    const char* name;
    std::function<void(TDataDirectory&)> end;
};

class LockEscalationEndTest : public LockEscalationTest,
                              public ::testing::WithParamInterface<TransactionEnd> {};

TEST_P(LockEscalationEndTest, OtherUsersAreShutOutFromTheThresholdUntilTheEnd) {
    directory_->StartTransaction();
    LockHere({1, 2, 3});
    EXPECT_FALSE(table_->TableLockHeld());
    EXPECT_TRUE(PeerCanLock(10)) << "below the threshold untouched records stay free";
    EXPECT_FALSE(PeerCanLock(2));

    LockHere({4});
    EXPECT_TRUE(table_->TableLockHeld());
    EXPECT_FALSE(PeerCanLock(10));
    EXPECT_FALSE(PeerCanLock(100'000'001)) << "the last record the table range covers";
    EXPECT_EQ(peer_.Ask("locktable"), errTableLocked);
    LockHere({5, 6});
    UnlockHere({1, 2, 3, 4, 5, 6});

    GetParam().end(*directory_);
    EXPECT_FALSE(table_->TableLockHeld());
    for (std::int32_t record : {1, 4, 6, 10}) EXPECT_TRUE(PeerCanLock(record)) << record;
    EXPECT_EQ(peer_.Ask("locktable"), 0);
    EXPECT_EQ(peer_.Ask("unlocktable"), 0);
    if (directory_->InTransaction()) directory_->Rollback();
}

INSTANTIATE_TEST_SUITE_P(
    , LockEscalationEndTest,
    ::testing::Values(
        TransactionEnd{"Commit", [](TDataDirectory& directory) { directory.Commit(true); }},
        TransactionEnd{"CommitKeepingTheTransaction",
                       [](TDataDirectory& directory) { directory.Commit(false); }},
        TransactionEnd{"Rollback", [](TDataDirectory& directory) { directory.Rollback(); }}),
    [](const ::testing::TestParamInfo<TransactionEnd>& info) { return info.param.name; });

// Locks held before the transaction, or never unlocked inside it, outlive it; one held before
// and unlocked inside goes at its end as any deferred unlock does, unless locked again.
TEST_F(LockEscalationTest, RecordLocksNotGivenUpSurviveTheEscalatedTableLock) {
    LockHere({7, 8});
    directory_->StartTransaction();
    LockHere({1, 2, 3, 4});
    ASSERT_TRUE(table_->TableLockHeld());
    UnlockHere({1, 3, 4, 7, 8});
    LockHere({7});
    directory_->Commit(true);

    EXPECT_FALSE(table_->TableLockHeld());
    EXPECT_FALSE(PeerCanLock(7));
    EXPECT_FALSE(PeerCanLock(2));
    EXPECT_TRUE(PeerCanLock(8));
    EXPECT_TRUE(PeerCanLock(1));
    EXPECT_TRUE(PeerCanLock(5));
    EXPECT_TRUE(table_->ProcessLocks().IsSet(7));
    EXPECT_FALSE(table_->ProcessLocks().IsSet(8));
    EXPECT_EQ(peer_.Ask("locktable"), errTableLocked);
    UnlockHere({2, 7});
    EXPECT_TRUE(PeerCanLock(7));
}

// Another user's record lock refuses the table lock; the escalation gives back the pieces of the
// table range it took before it met that record (those above 5 here), keeps the transaction's
// own record locks, and is not tried again.
TEST_F(LockEscalationTest, ARecordHeldElsewhereKeepsTheTransactionOnRecordLocks) {
    ASSERT_EQ(peer_.Ask("lockrecord 2"), 0);
    directory_->StartTransaction();
    LockHere({1, 3, 4, 5});
    EXPECT_FALSE(table_->TableLockHeld());
    EXPECT_FALSE(PeerCanLock(3)) << "a refused escalation keeps the records locked";
    EXPECT_TRUE(PeerCanLock(20));
    EXPECT_EQ(CodeOf([&] { table_->LockRecord(2); }), errRecordInUse);
    table_->EndChangeCheck();

    ASSERT_EQ(peer_.Ask("unlockrecord 2"), 0);
    LockHere({6});
    EXPECT_FALSE(table_->TableLockHeld()) << "tried once per transaction";
    EXPECT_TRUE(PeerCanLock(20));
    UnlockHere({1, 3, 4, 5, 6});
    directory_->Rollback();
    EXPECT_TRUE(PeerCanLock(3));
}

// A statement committing at its interval goes on as it began: the stretch after an intermediate
// commit of an escalated transaction takes the table lock at its first record lock. A new
// transaction counts from nothing again.
TEST_F(LockEscalationTest, AfterAnIntermediateCommitTheFirstRecordLockEscalatesAgain) {
    directory_->StartTransaction();
    LockHere({1, 2, 3, 4});
    ASSERT_TRUE(table_->TableLockHeld());
    UnlockHere({1, 2, 3, 4});
    directory_->Commit(false);
    EXPECT_FALSE(table_->TableLockHeld());
    EXPECT_TRUE(PeerCanLock(10)) << "the table lock goes with the intermediate commit";

    LockHere({5});
    EXPECT_TRUE(table_->TableLockHeld());
    EXPECT_FALSE(PeerCanLock(10));
    UnlockHere({5});
    directory_->Commit(true);
    EXPECT_FALSE(table_->TableLockHeld());
    for (std::int32_t record : {1, 5, 10}) EXPECT_TRUE(PeerCanLock(record)) << record;

    directory_->StartTransaction();
    LockHere({6});
    EXPECT_FALSE(table_->TableLockHeld());
    EXPECT_TRUE(PeerCanLock(10));
    UnlockHere({6});
    directory_->Rollback();
}

TEST_F(LockEscalationTest, ATableLockTakenBeforeTheTransactionIsKeptAfterIt) {
    table_->LockTable();
    directory_->StartTransaction();
    LockHere({1, 2, 3, 4, 5});
    UnlockHere({1, 2, 3, 4, 5});
    directory_->Commit(true);
    EXPECT_TRUE(table_->TableLockHeld());
    EXPECT_FALSE(PeerCanLock(1));
    table_->UnlockTable();
    EXPECT_TRUE(PeerCanLock(1));
}

// The table lock covers the records for other processes only: a record another cursor of this
// process edits stays refused to the cursor whose transaction escalated.
TEST_F(LockEscalationTest, ARecordAnotherCursorHoldsStaysRefusedToIt) {
    for (std::int32_t value = 1; value <= 5; ++value) tableops::WriteRecord(*table_, value);
    TDataCursor editor(*directory_);
    TDataCursor bulk(*directory_);
    for (TDataCursor* cursor : {&editor, &bulk}) {
        cursor->SetTableName(kTable);
        cursor->Open();
    }
    editor.LockRecord(5);
    directory_->StartTransaction();
    for (std::int32_t record : {1, 2, 3, 4}) bulk.LockRecord(record);
    ASSERT_TRUE(table_->TableLockHeld());
    EXPECT_EQ(CodeOf([&] { bulk.LockRecord(5); }), errRecordInUse);
    for (std::int32_t record : {1, 2, 3, 4}) bulk.UnlockRecord(record);
    directory_->Commit(true);

    EXPECT_EQ(CodeOf([&] { bulk.LockRecord(5); }), errRecordInUse);
    EXPECT_FALSE(PeerCanLock(5));
    EXPECT_TRUE(PeerCanLock(1));
    editor.UnlockRecord(5);
    EXPECT_TRUE(PeerCanLock(5));
}

TEST_F(LockEscalationTest, AThresholdOfZeroNeverEscalates) {
    CurrentEngineSettings().recordLocksBeforeTableLock = 0;
    directory_->StartTransaction();
    LockHere({1, 2, 3, 4, 5, 6});
    EXPECT_FALSE(table_->TableLockHeld());
    EXPECT_TRUE(PeerCanLock(10));
    directory_->Rollback();
}

}  // namespace
}  // namespace koralind::engine

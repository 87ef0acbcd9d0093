/*
 * Checks what a cursor in this process sees and locks while a second process works on the same
 * table on disk. SetUp stores one record, lets the peer open the table shared and then opens the
 * cursor, so both sides hold it when a test starts. The peer is driven by text commands through
 * Ask, whose numeric answer is 0, a number such as a record count, or an engine error code. Each
 * test alternates steps of the cursor and the peer, so the order of the calls is itself what is
 * being tested.
 */
#include <gtest/gtest.h>

#include "engine/base/engine_error.h"
#include "engine/cursor/data_cursor.h"
#include "tests/engine/cursor/cursor_test_support.h"
#include "tests/engine/table/data_table_fixture.h"
#include "tests/engine/table/table_peer_process.h"

namespace koralind::engine::cursor_testing {
namespace {

// A table of one text field without primary index, as the peer process writes it: the cursor
// reads it in physical order.
class CursorSharingTest : public ::testing::Test {
protected:
    void SetUp() override {
        TableLayout layout;
        layout.Fields = {StringField(1, "Name", 20)};
        tables_.Create("SHARED", layout);
        tables_.Add("SHARED", {std::string("1")});
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // working peer.
        ASSERT_TRUE(peer_.Started());
        ASSERT_EQ(peer_.Ask("structural 3 0"), 0);
        ASSERT_EQ(peer_.Ask("open " + tables_.Folder() + " SHARED shared"), 0);
        cursor_.SetTableName("SHARED");
        cursor_.Open();
        record_.assign(cursor_.GetRecordSize(), 0);
    }

    // Reads the cursor's current record image, not record_, so it also works after calls that fill
    // no buffer.
    std::string Name() const {
        return TextOf(cursor_.Table()->DataFile(), cursor_.RecordImage().data(), 1);
    }

    test::ShortStructuralLocks shortLocks_;
    // On disk, since the peer opens the table through its folder.
    CursorTables tables_{false};
    test::TablePeerProcess peer_;
    // Must stay below tables_, whose directory it is built on. Members are destroyed in reverse
    // order, so the cursor goes first, then the peer, then the tables.
    TDataCursor cursor_{tables_.Directory()};
    std::vector<std::uint8_t> record_;
};

TEST_F(CursorSharingTest, StrictDetectionSeesAnotherProcesssRecordAtTheNextOperation) {
    tables_.Session().StrictChangeDetection = true;
    // Last moves behind the final record, so Prior lands on it. That leaves the cursor on record 1
    // with nothing after it until the peer appends.
    cursor_.Last();
    ASSERT_EQ(cursor_.Prior(record_.data()), 0);
    EXPECT_EQ(Name(), "1");
    // The finished read must leave no lock behind before the peer writes.
    EXPECT_FALSE(cursor_.Table()->ReadLockHeld());
    EXPECT_FALSE(cursor_.Table()->ChangeCheckLockHeld());
    EXPECT_FALSE(cursor_.Table()->WriteLockHeld());
    EXPECT_FALSE(cursor_.Table()->HeaderLockHeld());
    ASSERT_EQ(peer_.Ask("append 2"), 2);
    // No Refresh comes before this: with strict detection on, Next itself has to notice the peer's
    // record.
    ASSERT_EQ(cursor_.Next(record_.data()), 0);
    EXPECT_EQ(Name(), "2");
    EXPECT_EQ(cursor_.GetRecordCount(), 2);
    EXPECT_EQ(cursor_.GetRecNo(), 2);
    EXPECT_FALSE(cursor_.Table()->ReadLockHeld());
}

TEST_F(CursorSharingTest, WithoutStrictDetectionARefreshBringsTheRecordIn) {
    cursor_.Last();
    ASSERT_EQ(cursor_.Prior(record_.data()), 0);
    ASSERT_EQ(peer_.Ask("append 2"), 2);
    cursor_.Refresh();
    // Refresh keeps the position. The cursor is still on the first record, and the new one is
    // reached by the following Next.
    EXPECT_EQ(Name(), "1");
    ASSERT_EQ(cursor_.Next(record_.data()), 0);
    EXPECT_EQ(Name(), "2");
    EXPECT_FALSE(cursor_.Table()->ReadLockHeld());
}

TEST_F(CursorSharingTest, WithoutStrictDetectionARecordLockBringsTheRecordIn) {
    cursor_.Last();
    ASSERT_EQ(cursor_.Prior(record_.data()), 0);
    ASSERT_EQ(peer_.Ask("append 2"), 2);
    // The 0 stands for the current record: the cursor is on record 1, and it is record 1 that the
    // peer is then refused. Taking the lock also raises the count to 2 without a Refresh.
    cursor_.LockRecord(0);
    EXPECT_EQ(cursor_.GetRecordCount(), 2);
    EXPECT_FALSE(cursor_.Table()->ChangeCheckLockHeld());
    ASSERT_EQ(peer_.Ask("lockrecord 1"), errRecordInUse);
    cursor_.UnlockRecord(0);
    ASSERT_EQ(cursor_.Next(record_.data()), 0);
    EXPECT_EQ(Name(), "2");
    // The peer getting the lock it was refused before proves that UnlockRecord released it.
    EXPECT_EQ(peer_.Ask("lockrecord 1"), 0);
}

TEST_F(CursorSharingTest, AnExclusiveOpenElsewhereRefusesTheCursor) {
    cursor_.Close();
    // The peer has held the table shared since SetUp, so both sides must close before it can be
    // opened exclusively.
    ASSERT_EQ(peer_.Ask("close"), 0);
    ASSERT_EQ(peer_.Ask("open " + tables_.Folder() + " SHARED exclusive"), 0);
    EXPECT_NE(tableops::CodeOf([&] { cursor_.Open(); }), 0);
    EXPECT_FALSE(cursor_.IsOpen());
    ASSERT_EQ(peer_.Ask("close"), 0);
    cursor_.Open();
    EXPECT_EQ(cursor_.GetRecordCount(), 1);
}

// Posts inside a transaction stay in this process until the commit: another process reads the
// committed table between them, and once the commit is through no lock of the transaction is
// left on the records it appended.
TEST_F(CursorSharingTest, PostsInsideATransactionLeaveReadersInAndNoLockBehind) {
    ASSERT_EQ(peer_.Ask("settings 1 1"), 0);
    tables_.Directory().StartTransaction();
    for (const char* name : {"A", "B"}) {
        std::vector<std::uint8_t> record =
            MakeRecord(cursor_.Table()->DataFile(), {std::string(name)});
        cursor_.InsertRecord(record.data(), false);
    }
    EXPECT_FALSE(cursor_.Table()->WriteLockHeld());
    EXPECT_EQ(peer_.Ask("beginread"), 0) << "readers are not shut out between posts";
    // Ends the peer's read before the commit, so that no read of its own is under way when the
    // commit writes.
    ASSERT_EQ(peer_.Ask("endread"), 0);
    EXPECT_EQ(peer_.Ask("count"), 1) << "uncommitted";

    tables_.Directory().Commit(true);
    EXPECT_FALSE(cursor_.Table()->WriteLockHeld());
    // One record from SetUp plus A and B. Before the commit the peer counted only the first.
    EXPECT_EQ(peer_.Ask("count"), 3);
    EXPECT_EQ(peer_.Ask("lockrecord 2"), 0);
    EXPECT_EQ(peer_.Ask("lockrecord 3"), 0);
}

}  // namespace
}  // namespace koralind::engine::cursor_testing

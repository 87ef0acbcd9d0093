// Table and record locks and user semaphores of the table component, seen by a second component
// on the same table (another user of the table) and by a second process.

#include <gtest/gtest.h>

#include "platform/db/field.h"
#include "table_fixture.h"
#include "tests/engine/io/peer_process.h"

namespace koralind::sql::table_test {
namespace {

using dataset_test::EngineCode;

// Both components are open on People and start on its first record, each with its own position.
class TableLocksTest : public TableTest {
protected:
    TableLocksTest() {
        CreatePeople();
        first_ = MakeComponent("People");
        second_ = MakeComponent("People");
        first_->Open();
        second_->Open();
    }
    std::unique_ptr<TOSTRELTable> first_;
    std::unique_ptr<TOSTRELTable> second_;
};

// The lock shows to its holder as well as to the other component. It covers one record: second_
// sees it on the second record but not on the first, and Cancel releases it.
TEST_F(TableLocksTest, ARecordBeingEditedIsLockedForEveryone) {
    first_->Next();
    first_->Edit();
    second_->Next();
    EXPECT_TRUE(second_->RecordIsLocked());
    EXPECT_TRUE(first_->RecordIsLocked());
    second_->First();
    EXPECT_FALSE(second_->RecordIsLocked());
    first_->Cancel();
    second_->Next();
    EXPECT_FALSE(second_->RecordIsLocked());
}

// Components of one process share the table's locks: they are one user of it.
TEST_F(TableLocksTest, ComponentsOfOneProcessShareTheTableLock) {
    first_->LockTable();
    EXPECT_TRUE(second_->TableIsLocked());
    first_->UnlockTable();
    EXPECT_FALSE(second_->TableIsLocked());
}

// Adds another process with the same table open, since components of one process cannot shut each
// other out of a table lock. The base constructor has created People by the time the peer opens
// it.
class TableLocksPeerTest : public TableLocksTest {
protected:
    TableLocksPeerTest() : peer_(KORALIND_TABLE_PEER) {}
    // These checks stand in SetUp because a fatal ASSERT cannot be used in a constructor; if one
    // fails, the test body does not run.
    void SetUp() override {
        ASSERT_TRUE(peer_.Started());
        ASSERT_EQ(peer_.Ask("settings 0 0"), 0);
        ASSERT_EQ(peer_.Ask("open " + folder_.Path() + " People shared"), 0);
    }
    engine::test::PeerProcess peer_;
};

TEST_F(TableLocksPeerTest, ATableLockExcludesTheOtherProcess) {
    ASSERT_EQ(peer_.Ask("locktable"), 0);
    EXPECT_TRUE(first_->TableIsLocked());
    EXPECT_EQ(EngineCode([&] { first_->LockTable(); }), 10241);
    ASSERT_EQ(peer_.Ask("unlocktable"), 0);
    EXPECT_FALSE(first_->TableIsLocked());

    // The same exclusion the other way round. Once first_ unlocks, the peer gets the lock it was
    // refused.
    first_->LockTable();
    EXPECT_NE(peer_.Ask("locktable"), 0);
    first_->UnlockTable();
    EXPECT_EQ(peer_.Ask("locktable"), 0);
    EXPECT_EQ(peer_.Ask("unlocktable"), 0);
}

TEST_F(TableLocksPeerTest, ARecordLockedByTheOtherProcessShows) {
    first_->Last();
    // The ID read here tells the peer which record to lock, so first_ has to be on that record
    // beforehand.
    const std::int32_t number = first_->FieldByName("ID").AsInteger();
    ASSERT_EQ(peer_.Ask("lockrecord " + std::to_string(number)), 0);
    EXPECT_TRUE(first_->RecordIsLocked());
    first_->First();
    EXPECT_FALSE(first_->RecordIsLocked());
    ASSERT_EQ(peer_.Ask("unlockrecord " + std::to_string(number)), 0);
    first_->Last();
    EXPECT_FALSE(first_->RecordIsLocked());
}

// The steps form one sequence and depend on their order: the peer can take slot 5 only after we
// release it. Slots run from 1 to 1024, and a refusal, a second release or a slot outside that
// range returns false and raises nothing.
TEST_F(TableLocksPeerTest, SemaphoresAreHeldByOneProcessAtATime) {
    const struct {
        const char* step;
        bool ours;
        bool lock;
        std::int32_t slot;
        bool result;
    } steps[] = {
        {"we take 5", true, true, 5, true},
        {"peer refused 5", false, true, 5, false},
        {"peer takes 1024", false, true, 1024, true},
        {"we are refused 1024", true, true, 1024, false},
        {"we release 5", true, false, 5, true},
        {"we cannot release 5 again", true, false, 5, false},
        {"peer takes 5", false, true, 5, true},
        {"slot 0 does not exist", true, true, 0, false},
        {"slot 1025 does not exist", true, true, 1025, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        const std::string command =
            std::string(s.lock ? "locksem " : "unlocksem ") + std::to_string(s.slot);
        // For semaphores the peer answers 1 for success, unlike its other commands, where 0 means
        // success.
        const bool result =
            s.ours ? (s.lock ? first_->LockSemaphore(s.slot) : first_->UnlockSemaphore(s.slot))
                   : peer_.Ask(command) == 1;
        EXPECT_EQ(result, s.result);
    }
}

TEST_F(TableLocksPeerTest, AnExclusiveTableShutsTheOtherProcessOut) {
    // Our own shared opens go first, so that only the peer's stands in the way of the exclusive
    // one.
    first_->Close();
    second_->Close();
    auto exclusive = MakeComponent("People");
    exclusive->SetExclusive(true);
    EXPECT_NE(EngineCode([&] { exclusive->Open(); }), 0);
    EXPECT_FALSE(exclusive->Active());
    ASSERT_EQ(peer_.Ask("close"), 0);
    // The component whose Open failed is used again and opens once the peer has closed the table.
    exclusive->Open();
    EXPECT_NE(peer_.Ask("open " + folder_.Path() + " People shared"), 0);
    exclusive->Close();
    EXPECT_EQ(peer_.Ask("open " + folder_.Path() + " People shared"), 0);
}

// Neither the table lock nor semaphore 7 is released by hand. The peer can take both after the two
// components close, so closing must have given them up.
TEST_F(TableLocksPeerTest, ClosingReleasesTheLocks) {
    first_->LockTable();
    EXPECT_TRUE(first_->LockSemaphore(7));
    first_->Close();
    second_->Close();
    EXPECT_EQ(peer_.Ask("locktable"), 0);
    EXPECT_EQ(peer_.Ask("locksem 7"), 1);
}

}  // namespace
}  // namespace koralind::sql::table_test

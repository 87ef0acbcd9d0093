// Two processes on one table: this one and the table peer, each with its own session, table
// object and locks. Both give up structural locks after three quick attempts and user locks
// after one retry, so every refusal is quick.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/base/engine_error_codes.h"
#include "engine/io/file_handler.h"
#include "engine/io/rollback_journal.h"
#include "tests/engine/table/data_table_fixture.h"
#include "tests/engine/table/table_peer_process.h"

namespace koralind::engine {
namespace {

using tableops::CodeOf;
using tableops::ReadRecord;
using tableops::RecordCount;
using tableops::WriteRecord;
using test::TableFolderTest;
using test::TablePeerProcess;

// The peer opens the table before this process does, so a test body starts with the table held
// shared on both sides. The peer_ member belongs to the derived class, so it is destroyed before
// the scratch folder in the base.
class TableSharingTest : public TableFolderTest {
protected:
    // The base SetUp has to come first: it creates the table and closes it again, and sets the
    // directory that Open uses.
    void SetUp() override {
        TableFolderTest::SetUp();
        // QuickSession leaves both values at 0; one retry after a wait of 1 replaces them, in step
        // with the settings sent to the peer.
        local_.session.LockRetryCount = 1;
        local_.session.LockWaitTime = 1;
        ASSERT_TRUE(peer_.Started());
        ASSERT_EQ(peer_.Ask("structural 3 0"), 0);
        ASSERT_EQ(peer_.Ask("settings 1 1"), 0);
        ASSERT_EQ(peer_.Ask(OpenCommand()), 0);
        table_ = Open();
    }

    std::string OpenCommand() const {
        return "open " + folder_.Path() + " " + std::string(kTable) + " shared";
    }

    // Returns 0 when the lock was taken, or else the code that was raised. A record lock can leave
    // its change check open for the record to be read, so the check is ended here on success and
    // on refusal alike.
    int LockRecordHere(std::int32_t record) {
        const int code = CodeOf([&] { table_->LockRecord(record); });
        table_->EndChangeCheck();
        return code;
    }

    TablePeerProcess peer_;
    TDataTable* table_ = nullptr;
};

TEST_F(TableSharingTest, RecordLocksExcludeEachOther) {
    WriteRecord(*table_, 1);
    ASSERT_EQ(peer_.Ask("lockrecord 1"), 0);
    EXPECT_EQ(LockRecordHere(1), errRecordInUse);
    // The attempt just above was refused, so this table holds no lock on record 1; the answer has
    // to come from the peer's lock.
    EXPECT_TRUE(table_->IsRecordLocked(1));
    EXPECT_EQ(LockRecordHere(2), 0) << "other records stay free";

    ASSERT_EQ(peer_.Ask("unlockrecord 1"), 0);
    EXPECT_FALSE(table_->IsRecordLocked(1));
    EXPECT_EQ(LockRecordHere(1), 0);
    // Same refusal in the other direction: the lock taken here now stops the peer.
    EXPECT_EQ(peer_.Ask("lockrecord 1"), errRecordInUse);
}

TEST_F(TableSharingTest, ATableLockExcludesRecordLocksAndTableLocks) {
    table_->LockTable();
    // Nothing has been written yet, so record 5 does not exist. Locks go by number and do not need
    // a record behind them.
    EXPECT_EQ(peer_.Ask("lockrecord 5"), errRecordInUse);
    EXPECT_EQ(peer_.Ask("locktable"), errTableLocked);
    table_->UnlockTable();

    ASSERT_EQ(peer_.Ask("lockrecord 5"), 0);
    // A single record lock elsewhere is enough to refuse the whole table.
    EXPECT_EQ(CodeOf([&] { table_->LockTable(); }), errTableLocked);
    EXPECT_FALSE(table_->TableLockHeld());
    // TableLockHeld speaks of this object's own lock, while IsTableLocked also turns true for the
    // peer's record lock, although neither side holds a table lock.
    EXPECT_TRUE(table_->IsTableLocked());
    ASSERT_EQ(peer_.Ask("unlockrecord 5"), 0);
    EXPECT_FALSE(table_->IsTableLocked());
}

TEST_F(TableSharingTest, SemaphoresExcludeEachOtherSlotBySlot) {
    // Semaphore commands answer 1 for success and 0 for a refusal, the reverse of the commands
    // that answer with an error code. LockSemaphore likewise returns false instead of raising.
    ASSERT_EQ(peer_.Ask("locksem 5"), 1);
    EXPECT_FALSE(table_->LockSemaphore(5));
    EXPECT_TRUE(table_->LockSemaphore(6));
    EXPECT_EQ(peer_.Ask("locksem 6"), 0);
    ASSERT_EQ(peer_.Ask("unlocksem 5"), 1);
    EXPECT_TRUE(table_->LockSemaphore(5));
}

TEST_F(TableSharingTest, WithNoRetriesALockHeldElsewhereIsRefusedAtOnce) {
    local_.session.LockRetryCount = 0;
    // The wait belongs to a retry. With a retry count of 0 it must not be used at all, so a wait
    // this long shows up at once if it is applied before giving up.
    local_.session.LockWaitTime = 60000;
    ASSERT_EQ(peer_.Ask("lockrecord 3"), 0);
    ASSERT_EQ(peer_.Ask("locksem 3"), 1);
    EXPECT_EQ(LockRecordHere(3), errRecordInUse) << "no pause of a minute before giving up";
    EXPECT_EQ(CodeOf([&] { table_->LockTable(); }), errTableLocked);
    EXPECT_FALSE(table_->LockSemaphore(3));
}

TEST_F(TableSharingTest, AWriterIsRefusedWhileAnotherProcessWritesOrReads) {
    ASSERT_EQ(peer_.Ask("beginwrite"), 0);
    // The peer's write bracket stays open between two commands, so it shuts out both a writer and
    // a reader here.
    EXPECT_EQ(CodeOf([&] { WriteRecord(*table_, 1); }), errGeneralLockFailure);
    EXPECT_EQ(CodeOf([&] { table_->BeginRead(); }), errGeneralLockFailure);
    EXPECT_FALSE(table_->WriteLockHeld());
    EXPECT_FALSE(table_->ReadLockHeld());
    ASSERT_EQ(peer_.Ask("endwrite"), 0);

    ASSERT_EQ(peer_.Ask("beginread"), 0);
    EXPECT_EQ(RecordCount(*table_), 0) << "readers do not exclude each other";
    // The peer's reader is what refuses this write. The header lock taken on the way has to be
    // given back, which the peer's own beginwrite proves once its reader has ended.
    EXPECT_EQ(CodeOf([&] { WriteRecord(*table_, 1); }), errGeneralLockFailure);
    ASSERT_EQ(peer_.Ask("endread"), 0);
    EXPECT_EQ(peer_.Ask("beginwrite"), 0) << "the failed write left no header lock behind";
    ASSERT_EQ(peer_.Ask("endwrite"), 0);
    // An append returns the number of the new record. Getting 1 shows that the two refused writes
    // added nothing.
    EXPECT_EQ(WriteRecord(*table_, 1), 1);
}

TEST_F(TableSharingTest, AChangeIsSeenByTheOtherProcessAtItsNextOperation) {
    EXPECT_EQ(WriteRecord(*table_, 7), 1);
    EXPECT_EQ(peer_.Ask("count"), 1);
    EXPECT_EQ(peer_.Ask("read 1"), 7);

    // The peer command names the record first and the value second, while WriteRecord takes the
    // value first: this puts 42 into record 1.
    ASSERT_EQ(peer_.Ask("write 1 42"), 0);
    EXPECT_EQ(peer_.Ask("append 8"), 2);
    // No reopening is needed: the read notices the peer's changes and drops the old value 7.
    EXPECT_EQ(ReadRecord(*table_, 1), 42);
    EXPECT_EQ(RecordCount(*table_), 2);
    EXPECT_EQ(ReadRecord(*table_, 2), 8);
}

// A writer here that died inside the write-back of record 2 leaves a hot journal of the files as
// they were before it: the peer, which sees the change at its next read, rolls the journal back
// first instead of reading a write-back that never committed.
TEST_F(TableSharingTest, AReaderThatSeesAChangeRollsBackAHotJournalFirst) {
    ASSERT_EQ(WriteRecord(*table_, 1), 1);
    // Makes the peer read the state with one record, so that the later write is a change it has
    // yet to notice.
    ASSERT_EQ(peer_.Ask("count"), 1);
    // The order counts: position n in this list is also the index into the sizes and the file
    // number given to SaveImage.
    const std::vector<std::string> files = {FilePath(".DAT"), FilePath(".IDX")};
    const std::string journal = TRollbackJournal::PathFor(files[0]);
    const std::string aside = folder_ / "journal-aside";
    {
        std::vector<std::int64_t> sizes;
        for (const std::string& file : files)
            sizes.push_back(static_cast<std::int64_t>(std::filesystem::file_size(file)));
        // The sizes were taken before record 2 is written, so they belong to the same state as the
        // images saved below.
        TRollbackJournal hot(journal, files, sizes, "");
        for (std::size_t n = 0; n < files.size(); ++n) {
            // Each file is saved whole, as one image starting at offset 0.
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(sizes[n]));
            TFileHandler file;
            file.SetFileName(files[n]);
            file.Open();
            file.ReadAt(0, bytes.data(), sizes[n]);
            hot.SaveImage(n, 0, bytes);
        }
        // The journal object ends with this block, before the file is renamed, and the file stays
        // on disk afterwards.
        hot.Seal(false);
    }
    // Out of the way while record 2 goes in, or the write would roll it back first.
    std::filesystem::rename(journal, aside);
    ASSERT_EQ(WriteRecord(*table_, 2), 2);
    // Putting the journal back makes the finished write of record 2 look like one that was cut
    // short.
    std::filesystem::rename(aside, journal);

    // The files held two records a moment ago. A count of 1 means that the peer restored the saved
    // images before reading.
    EXPECT_EQ(peer_.Ask("count"), 1);
    EXPECT_EQ(peer_.Ask("read 1"), 1);
    EXPECT_FALSE(std::filesystem::exists(journal));
}

TEST_F(TableSharingTest, TransactionChangesAppearAtCommitAndIntermediateCommitsSurviveRollback) {
    directory_->StartTransaction();
    WriteRecord(*table_, 1);
    EXPECT_EQ(peer_.Ask("count"), 0) << "uncommitted";
    EXPECT_EQ(peer_.Ask("append 99"), errGeneralLockFailure) << "writers wait for the end";

    // An argument of false writes the changes but keeps the transaction and its header lock; true
    // ends both.
    directory_->Commit(false);
    EXPECT_TRUE(table_->InTransaction());
    EXPECT_EQ(peer_.Ask("count"), 1);
    EXPECT_EQ(peer_.Ask("read 1"), 1);
    EXPECT_EQ(peer_.Ask("append 99"), errGeneralLockFailure) << "still in the transaction";

    WriteRecord(*table_, 2);
    // Puts value 10 into record 1, after record 2 was appended. The rollback has to undo both: the
    // count goes from 2 back to 1, and record 1 from 10 back to 1.
    WriteRecord(*table_, 10, 1);
    directory_->Rollback();
    EXPECT_EQ(peer_.Ask("count"), 1);
    EXPECT_EQ(peer_.Ask("read 1"), 1);
    EXPECT_EQ(RecordCount(*table_), 1);
    EXPECT_EQ(ReadRecord(*table_, 1), 1);
    EXPECT_EQ(peer_.Ask("append 3"), 2) << "the rollback released the header";
}

TEST_F(TableSharingTest, ATransactionCannotStartWhileAnotherProcessHoldsTheHeader) {
    ASSERT_EQ(peer_.Ask("start"), 0);
    EXPECT_EQ(CodeOf([&] { directory_->StartTransaction(); }), errGeneralLockFailure);
    // The refused start must leave neither the directory nor the table in a transaction, or the
    // second attempt below could not begin cleanly.
    EXPECT_FALSE(directory_->InTransaction());
    EXPECT_FALSE(table_->InTransaction());
    EXPECT_FALSE(table_->HeaderLockHeld());

    ASSERT_EQ(peer_.Ask("rollback"), 0);
    directory_->StartTransaction();
    EXPECT_TRUE(table_->InTransaction());
    EXPECT_EQ(peer_.Ask("start"), errGeneralLockFailure);
    directory_->Commit(true);
    EXPECT_EQ(peer_.Ask("start"), 0);
}

// A final commit that cannot get the writer locks fails, but ends the transaction with its
// header lock: kept until the files close, it would shut every other writer out.
TEST_F(TableSharingTest, AFailedFinalCommitGivesTheHeaderBack) {
    directory_->StartTransaction();
    WriteRecord(*table_, 1);
    // Allowed although the transaction holds the header: that lock shuts out writers, not readers.
    ASSERT_EQ(peer_.Ask("beginread"), 0);
    EXPECT_EQ(CodeOf([&] { directory_->Commit(true); }), errGeneralLockFailure);
    EXPECT_FALSE(table_->InTransaction());
    EXPECT_FALSE(table_->HeaderLockHeld());
    EXPECT_FALSE(table_->WriteLockHeld());
    ASSERT_EQ(peer_.Ask("endread"), 0);
    EXPECT_EQ(peer_.Ask("start"), 0);
    EXPECT_EQ(peer_.Ask("rollback"), 0);
    // Still accepted after the failed commit, when the table has already left the transaction.
    directory_->Rollback();
    EXPECT_FALSE(directory_->InTransaction());
}

// A commit writes under the writer locks, which another process's reader keeps: a commit that
// goes through while the peer reads wrote nothing. A transaction that only read (and locked) has
// nothing to write; one that changed the table since its last commit must still write.
TEST_F(TableSharingTest, OnlyATransactionThatChangedTheTableSinceItsLastCommitWritesAtCommit) {
    // Written before the transaction starts, so that the transaction itself contains just a lock
    // and an unlock.
    WriteRecord(*table_, 1);
    directory_->StartTransaction();
    ASSERT_EQ(LockRecordHere(1), 0);
    table_->UnlockRecord(1);
    ASSERT_EQ(peer_.Ask("beginread"), 0);
    // The peer is reading, so this would raise errGeneralLockFailure if there were anything to
    // write.
    directory_->Commit(false);
    EXPECT_TRUE(table_->InTransaction());
    directory_->Commit(true);
    EXPECT_FALSE(table_->InTransaction());
    EXPECT_FALSE(table_->HeaderLockHeld());
    ASSERT_EQ(peer_.Ask("endread"), 0);
    EXPECT_EQ(peer_.Ask("lockrecord 1"), 0) << "the final commit carried out the deferred unlock";
    ASSERT_EQ(peer_.Ask("unlockrecord 1"), 0);

    directory_->StartTransaction();
    WriteRecord(*table_, 2);
    directory_->Commit(false);
    ASSERT_EQ(peer_.Ask("beginread"), 0);
    directory_->Commit(false);  // nothing since the last commit
    ASSERT_EQ(peer_.Ask("endread"), 0);
    WriteRecord(*table_, 3);
    ASSERT_EQ(peer_.Ask("beginread"), 0);
    EXPECT_EQ(CodeOf([&] { directory_->Commit(true); }), errGeneralLockFailure)
        << "a change after an intermediate commit is written at the next";
    ASSERT_EQ(peer_.Ask("endread"), 0);
    directory_->Rollback();
    // Records 1 and 2 were committed; record 3 was lost with the failed final commit.
    EXPECT_EQ(peer_.Ask("count"), 2);
}

TEST_F(TableSharingTest, ARecordUnlockInsideATransactionWaitsForItsEnd) {
    WriteRecord(*table_, 1);
    directory_->StartTransaction();
    ASSERT_EQ(LockRecordHere(1), 0);
    // Does not raise and does not release: the unlock is noted and carried out when the
    // transaction ends.
    table_->UnlockRecord(1);
    EXPECT_EQ(peer_.Ask("lockrecord 1"), errRecordInUse);
    directory_->Commit(true);
    EXPECT_EQ(peer_.Ask("lockrecord 1"), 0);
}

TEST_F(TableSharingTest, DeletingOrRenamingATableOpenElsewhereIsRefused) {
    // This process gives up its own use first, so the refusals below can come from the peer alone.
    directory_->CloseTable(table_, false);
    EXPECT_EQ(CodeOf([&] { directory_->DeleteTable(kTable, false); }), errAccessDenied);
    EXPECT_EQ(CodeOf([&] { directory_->RenameTable(kTable, "MOVED", false, false); }),
              errAccessDenied);
    // Both files must still be under the old name: a refused rename may not leave the table split
    // between two names.
    EXPECT_TRUE(std::filesystem::exists(FilePath(".DAT")));
    EXPECT_TRUE(std::filesystem::exists(FilePath(".IDX")));

    ASSERT_EQ(peer_.Ask("close"), 0);
    EXPECT_EQ(directory_->RenameTable(kTable, "MOVED", false, false), 0);
    EXPECT_TRUE(std::filesystem::exists(folder_ / "MOVED.DAT"));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "MOVED.IDX"));
    EXPECT_EQ(directory_->DeleteTable("MOVED", false), 0);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "MOVED.DAT"));
}

TEST_F(TableSharingTest, ThePeerCannotDeleteOrRenameATableOpenHere) {
    // After this, the table open in this process is the one use left to refuse the peer.
    ASSERT_EQ(peer_.Ask("close"), 0);
    EXPECT_EQ(peer_.Ask("delete " + folder_.Path() + " " + kTable), errAccessDenied);
    EXPECT_EQ(peer_.Ask("rename " + folder_.Path() + " " + kTable + " MOVED"), errAccessDenied);
    EXPECT_TRUE(std::filesystem::exists(FilePath(".DAT")));
}

TEST_F(TableSharingTest, ExclusiveOpenIsRefusedWhileAnotherProcessHasTheTable) {
    // A shared use left open here would be refused inside the process, which is reported through
    // the result and not raised. Closing it leaves the peer's hold on the files as the cause.
    directory_->CloseTable(table_, false);
    int result = 0;
    TTableOpenRequest exclusive;
    exclusive.Exclusive = true;
    EXPECT_EQ(CodeOf([&] { directory_->OpenTable(kTable, exclusive, result); }), errAccessDenied);
    // The failed open must not leave a table object behind in the directory.
    EXPECT_EQ(directory_->TableCount(), 0u);
}

}  // namespace
}  // namespace koralind::engine

/*
 * Exercises tables within a single process, on files in a scratch folder or in memory: opening and
 * closing, locks, change detection, transactions and stream images. Where two users are needed, a
 * second session opens its own directory on the same place, which gives a separate table object;
 * the two meet in the shared files and their lock lists. Fixtures build the table in SetUp, and at
 * the end close the directories before they clear the process-wide file list. Raised errors are
 * turned into codes by CodeOf, with 0 for none, while some refusals come back through a result
 * argument or a false return instead.
 */
#include "engine/table/data_table.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "engine/base/engine_error_codes.h"
#include "engine/base/engine_heap.h"
#include "tests/engine/table/data_table_fixture.h"

namespace koralind::engine {
namespace {

using tableops::CodeOf;
using tableops::ReadRecord;
using tableops::RecordCount;
using tableops::WriteRecord;
using test::MakeReadOnly;
using test::QuickSession;
using test::TableFolderTest;

// ---- users and files -----------------------------------------------------------------------

TEST_F(TableFolderTest, CursorsOfOneDirectoryShareOneTable) {
    TDataTable* first = Open();
    TDataTable* second = Open();
    ASSERT_EQ(first, second);
    EXPECT_EQ(first->OpenCount(), 2);

    // The first close just takes one user away. The second one removes the table from the
    // directory, so neither pointer may be used after it.
    ASSERT_EQ(directory_->CloseTable(first, false), 0);
    EXPECT_TRUE(first->FilesOpen());
    EXPECT_EQ(directory_->TableCount(), 1u);
    ASSERT_EQ(directory_->CloseTable(first, false), 0);
    EXPECT_EQ(directory_->TableCount(), 0u);
}

TEST_F(TableFolderTest, ExclusiveUseIsRefusedWithinTheProcessUnlessCloned) {
    TDataTable* exclusive = Open(true);
    int result = 0;
    // Inside one process the refusal is returned, not raised: a null table and the negated error
    // code in the result.
    EXPECT_EQ(directory_->OpenTable(kTable, TTableOpenRequest{}, result), nullptr);
    EXPECT_EQ(result, -errAccessDenied);

    TTableOpenRequest clone;
    // A clone joins the exclusive user on the same table object instead of opening the files a
    // second time.
    clone.CloneOfExclusive = true;
    EXPECT_EQ(directory_->OpenTable(kTable, clone, result), exclusive);
    EXPECT_EQ(exclusive->OpenCount(), 2);
}

// The C heap under the engine, noting what the engine held at each compaction.
struct CloseWatchingHeap {
    // Static because the allocator's callbacks capture nothing and can reach no object of this
    // type.
    static inline std::vector<std::int64_t> heldAtCompactions;

    // The braces fill the allocator by position: allocate, resize, free, size of a block, compact.
    // The last one compacts nothing; it notes how much the engine holds at that moment.
    static EngineAllocator Allocator() {
        return {
            [](std::size_t bytes) { return std::malloc(bytes); },
            [](void* block, std::size_t bytes) { return std::realloc(block, bytes); },
            [](void* block) { std::free(block); },
            [](void* block) { return malloc_usable_size(block); },
            [] { heldAtCompactions.push_back(EngineHeapUsed()); },
        };
    }
};

// Each compaction of the C heap is a trim, a walk of all of it: a close with a compaction due
// at its first free compacts once, after the table and its caches are gone.
TEST_F(TableFolderTest, AClosingTableCompactsTheHeapOnceAfterItsLastFree) {
    TDataTable* table = Open();
    const ScopedEngineAllocator watching(CloseWatchingHeap::Allocator());
    // Pairs of allocating and freeing bring the counter to one short of the interval, so the first
    // free inside the close makes a compaction due.
    while (EngineCompactionCounter() != kEngineCompactionInterval - 1) {
        void* block = EngineGetMem(8);
        EngineFreeMem(block);
    }
    // The list is static and outlives a single run of the test, so older entries have to go before
    // the close is measured.
    CloseWatchingHeap::heldAtCompactions.clear();
    ASSERT_EQ(directory_->CloseTable(table, false), 0);
    ASSERT_EQ(CloseWatchingHeap::heldAtCompactions.size(), 1u);
    // A compaction run at the first free would have noted more bytes than are held once the close
    // is over. Equal figures show that nothing was freed after it.
    EXPECT_EQ(CloseWatchingHeap::heldAtCompactions.front(), EngineHeapUsed());
}

TEST_F(TableFolderTest, AMissingIndexFileIsCreatedEmptyAndReported) {
    std::filesystem::remove(FilePath(".IDX"));
    TDataTable* table = Open();
    // The open succeeds and reports the new index through this flag, not through an error.
    EXPECT_TRUE(table->IndexRecreated());
    EXPECT_TRUE(std::filesystem::exists(FilePath(".IDX")));
    EXPECT_EQ(WriteRecord(*table, 5), 1);
    EXPECT_EQ(ReadRecord(*table, 1), 5);
}

TEST_F(TableFolderTest, AMissingDataFileIsRaisedAndLeavesNothingOpen) {
    std::filesystem::remove(FilePath(".DAT"));
    int result = 0;
    // Unlike the refusal within the process, a missing file is raised.
    EXPECT_EQ(CodeOf([&] { directory_->OpenTable(kTable, TTableOpenRequest{}, result); }),
              errInvalidPath);
    EXPECT_EQ(directory_->TableCount(), 0u);
}

TEST_F(TableFolderTest, ReadOnlyFilesTakeNoLocksAndStartNoTransaction) {
    // The table was created without a BLOB field, so these two are all of its files.
    for (const char* extension : {".DAT", ".IDX"}) MakeReadOnly(FilePath(extension));
    TDataTable* table = Open();
    ASSERT_TRUE(table->ReadOnly());
    // False means that no change was seen, not that the read was refused; no lock was taken for
    // it.
    EXPECT_FALSE(table->BeginRead());
    EXPECT_FALSE(table->ReadLockHeld());
    // Returns false without raising: on a read-only table a lock request is passed over, not
    // refused.
    EXPECT_FALSE(table->LockRecord(1));
    EXPECT_FALSE(table->LockTable());
    EXPECT_FALSE(table->TableLockHeld());

    directory_->StartTransaction();
    // The directory enters its transaction all the same; the table just takes no part in it, and
    // the commit has nothing to write for it.
    EXPECT_TRUE(directory_->InTransaction());
    EXPECT_FALSE(table->InTransaction());
    directory_->Commit(true);
}

TEST_F(TableFolderTest, ReadOnlyStaysForTheLifeOfTheObject) {
    for (const char* extension : {".DAT", ".IDX"}) MakeReadOnly(FilePath(extension));
    // Built directly and not through the directory, so that the same object can be closed and
    // opened again.
    TDataTable table(*directory_, kTable, false);
    table.OpenFiles();
    ASSERT_TRUE(table.ReadOnly());
    table.CloseFiles(false);
    for (const char* extension : {".DAT", ".IDX"})
        std::filesystem::permissions(FilePath(extension), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    table.OpenFiles();
    // The two answers part here: the files can be written again, but the object keeps what it
    // found at its first open.
    EXPECT_FALSE(table.FilesReadOnly());
    EXPECT_TRUE(table.ReadOnly());
    table.StartTransaction();
    EXPECT_FALSE(table.InTransaction());
}

TEST_F(TableFolderTest, RenamingToBackupReplacesAnOlderBackup) {
    // An older backup is already in the way; the rename has to replace it and not fail on it.
    test::WriteWholeFile(FilePath(".DBK"), "stale");
    const std::string index = test::ReadWholeFile(FilePath(".IDX"));
    // The name stays the same and the backup flag changes the extensions: .DAT becomes .DBK and
    // .IDX becomes .IBK.
    EXPECT_EQ(directory_->RenameTable(kTable, kTable, true, false), 0);
    EXPECT_FALSE(std::filesystem::exists(FilePath(".DAT")));
    EXPECT_NE(test::ReadWholeFile(FilePath(".DBK")), "stale");
    EXPECT_EQ(test::ReadWholeFile(FilePath(".IBK")), index);
    EXPECT_FALSE(std::filesystem::exists(FilePath(".BBK"))) << "no BLOB file, no backup";
}

TEST_F(TableFolderTest, TheIndexFileIsBackedUpAndRestored) {
    TDataTable* table = Open(true);
    table->BackupIndexFile();
    const std::string backup = test::ReadWholeFile(FilePath(".IBK"));
    ASSERT_EQ(backup, test::ReadWholeFile(FilePath(".IDX")));

    // Taken before the header is written, to compare with the counter in memory after the restore.
    const std::int32_t counter = table->IndexFile().ChangeCounter();
    // Makes the index file differ from its backup, as the next check confirms; otherwise a restore
    // that did nothing would pass.
    table->IndexFile().WriteHeader(true);
    ASSERT_NE(test::ReadWholeFile(FilePath(".IDX")), backup);
    // This call leaves the index alone and also leaves the backup in place, since the next call
    // still restores from it.
    table->RestoreIndexFile(true, false);
    EXPECT_NE(test::ReadWholeFile(FilePath(".IDX")), backup) << "kept as it is";
    // Copies the backup over the index and then removes it. The header in memory has to be read
    // again as well, or its counter would not match the restored file.
    table->RestoreIndexFile(false, true);
    EXPECT_EQ(test::ReadWholeFile(FilePath(".IDX")), backup);
    EXPECT_FALSE(std::filesystem::exists(FilePath(".IBK")));
    EXPECT_EQ(table->IndexFile().ChangeCounter(), counter) << "the restored header was read";
}

TEST(TemporaryTableTest, IsCreatedExclusivelyAndDiscardedAtItsClose) {
    test::ScratchFolder folder;
    QuickSession local;
    TDataDirectory* directory = local.session.OpenDirectory("temp", folder.Path());
    const std::string name = directory->GetTempTableName(false);
    // A file turns up under the chosen name before the table is created. Creation has to fail
    // without touching its content.
    test::WriteWholeFile(folder / name, "planted");
    int result = 0;
    EXPECT_NE(CodeOf([&] {
                  directory->CreateTable(name, false, true, tableops::NameTableDefinition(),
                                         result);
              }),
              0);
    EXPECT_EQ(test::ReadWholeFile(folder / name), "planted");
    EXPECT_EQ(directory->TableCount(), 0u);

    // This time the table lives in memory, by the first flag of CreateTable; the second flag marks
    // it temporary, as in the attempt above.
    const std::string free = directory->GetTempTableName(true);
    TDataTable* table =
        directory->CreateTable(free, true, true, tableops::NameTableDefinition(), result);
    ASSERT_EQ(result, 0);
    WriteRecord(*table, 1);
    EXPECT_TRUE(directory->TableExists(free, true));
    directory->CloseTable(table, true);
    // The close alone discarded the table; there was no call to delete it.
    EXPECT_FALSE(directory->TableExists(free, true));
    local.session.CloseDirectory(directory);
    ProcessFileList().Clear();
}

// In-memory files keep their lock lists after their last close; a closing table must leave
// nothing in them.
TEST(MemoryTableLocksTest, NoLockOutlivesTheTableThatTookIt) {
    QuickSession first;
    QuickSession second;
    // The process id makes the name differ between test processes that run at the same time.
    const std::string name = "LOCKS" + std::to_string(::getpid());
    TDataDirectory* memory = first.session.OpenDirectory("MEMORY", "");
    int result = 0;
    TDataTable* table =
        memory->CreateTable(name, true, false, tableops::NameTableDefinition(), result);
    // The table was closed by its last user, yet the open below finds it again: in-memory files
    // stay in place without a user.
    memory->CloseTable(table, false);
    TTableOpenRequest request;
    request.InMemory = true;
    table = memory->OpenTable(name, request, result);
    WriteRecord(*table, 1);
    table->LockRecord(1);
    table->EndChangeCheck();
    ASSERT_TRUE(table->LockSemaphore(2));

    TDataDirectory* other = second.session.OpenDirectory("MEMORY", "");
    TDataTable* again = other->OpenTable(name, request, result);
    // Shows that the first table's semaphore really is in the shared lock list before that table
    // closes.
    EXPECT_FALSE(again->LockSemaphore(2));
    // Closed with a record lock and a semaphore still held, neither of them released by hand.
    memory->CloseTable(table, false);
    // LockRecord raises on a refusal, so a lock left behind on record 1 would show here.
    EXPECT_NO_THROW(again->LockRecord(1));
    again->EndChangeCheck();
    EXPECT_TRUE(again->LockSemaphore(2)) << "the closing table gave its semaphore back";
    again->UnlockRecord(1);
    // Held together with semaphore 2 when this table closes, so that table locks and semaphores
    // are covered too.
    again->LockTable();
    other->CloseTable(again, false);

    table = memory->OpenTable(name, request, result);
    // With no other user left, anything reported as locked here could come just from an entry that
    // outlived its owner.
    EXPECT_FALSE(table->IsTableLocked());
    EXPECT_TRUE(table->LockSemaphore(2));
    second.session.CloseDirectory(other);
    first.session.CloseDirectory(memory);
    ProcessFileList().Clear();
}

// ---- locks within one process --------------------------------------------------------------

// Two sessions of one process have a table object each; the shared file's lock list is what
// keeps them apart.
TEST_F(TableFolderTest, TwoTableObjectsOfOneProcessExcludeEachOthersRecordLocks) {
    QuickSession otherSession;
    // A second session on the same folder: the directory differs, so opening the table there makes
    // a new object instead of sharing the first one.
    TDataDirectory* otherDirectory = otherSession.session.OpenDirectory("other", folder_.Path());
    TDataTable* mine = Open();
    TDataTable* theirs = Open(otherDirectory);
    ASSERT_NE(mine, theirs);
    WriteRecord(*mine, 1);

    mine->LockRecord(1);
    mine->EndChangeCheck();
    EXPECT_EQ(CodeOf([&] { theirs->LockRecord(1); }), errRecordInUse);
    // Needed after a refusal too, so that no change check stays open on this object.
    theirs->EndChangeCheck();
    EXPECT_TRUE(theirs->IsRecordLocked(1));
    EXPECT_EQ(CodeOf([&] { theirs->LockTable(); }), errTableLocked);

    mine->UnlockRecord(1);
    EXPECT_FALSE(theirs->IsRecordLocked(1));
    theirs->LockRecord(1);
    theirs->EndChangeCheck();
    EXPECT_TRUE(mine->IsRecordLocked(1));
    // The lock on record 1 is still held at this point; the close has to take it out of the shared
    // lock list.
    otherDirectory->CloseTable(theirs, false);
    EXPECT_FALSE(mine->IsRecordLocked(1)) << "closing released the other object's lock";
    otherSession.session.CloseDirectory(otherDirectory);
}

// Each file's change counter is looked at, whichever file another user wrote.
class ChangeDetectionTest : public TableFolderTest {
protected:
    // Set in the constructor because the base SetUp reads it when it creates the table. Without it
    // there would be no BLOB file to watch.
    ChangeDetectionTest() { withBlob_ = true; }
    void SetUp() override {
        TableFolderTest::SetUp();
        otherDirectory_ = other_.session.OpenDirectory("other", folder_.Path());
        mine_ = Open();
        theirs_ = Open(otherDirectory_);
        ASSERT_TRUE(mine_->BlobInUse());
    }
    // The second directory closes first, because the base TearDown clears the file list that both
    // sessions use.
    void TearDown() override {
        other_.session.CloseDirectory(otherDirectory_);
        TableFolderTest::TearDown();
    }

    QuickSession other_;
    TDataDirectory* otherDirectory_ = nullptr;
    TDataTable* mine_ = nullptr;
    TDataTable* theirs_ = nullptr;
};

TEST_F(ChangeDetectionTest, AnyHeaderWrittenElsewhereCountsAsAChange) {
    struct Case {
        const char* file;
        std::function<void(TDataTable&)> write;
    };
    // Each case writes the header of one file and leaves the other two alone, so a check that
    // looked at a single counter would miss some of them.
    const Case cases[] = {
        {"data", [](TDataTable& table) { table.DataFile().WriteHeader(true); }},
        {"index", [](TDataTable& table) { table.IndexFile().WriteHeader(true); }},
        {"BLOB", [](TDataTable& table) { table.BlobFile().WriteHeader(true); }},
    };
    EXPECT_FALSE(mine_->DetectChanges()) << "nothing written since the open";
    for (const Case& test : cases) {
        SCOPED_TRACE(test.file);
        {
            TableWriteScope write(*theirs_);
            test.write(*theirs_);
        }
        // BeginRead returns whether a change was found, not whether the lock was taken.
        EXPECT_TRUE(mine_->BeginRead());
        mine_->EndRead();
        // The first read took over the new counter, so the same write is not reported twice.
        EXPECT_FALSE(mine_->BeginRead()) << "seen once";
        mine_->EndRead();
    }
}

TEST_F(ChangeDetectionTest, ChangesAreSeenByLocksAndRecordsReadAgain) {
    WriteRecord(*mine_, 1);
    EXPECT_EQ(ReadRecord(*theirs_, 1), 1);
    WriteRecord(*theirs_, 2, 1);
    // True stands for a change seen while locking. The lock itself gives no return value for
    // failure; it raises.
    EXPECT_TRUE(mine_->LockTable());
    mine_->UnlockTable();

    WriteRecord(*theirs_, 3, 1);
    // Reports the value 3 just written to record 1 by the other object, the same way LockTable
    // did.
    EXPECT_TRUE(mine_->LockRecord(1));
    EXPECT_TRUE(mine_->ChangeCheckLockHeld()) << "left open for the record to be read";
    EXPECT_EQ(ReadRecord(*mine_, 1), 3);
    mine_->EndChangeCheck();
    mine_->UnlockRecord(1);

    local_.session.StrictChangeDetection = true;
    WriteRecord(*theirs_, 4, 1);
    // Record 1 now holds 4, yet the lock reports no change. The read below finds it when its own
    // operation starts, and no change check is left open to be ended.
    EXPECT_FALSE(mine_->LockRecord(1)) << "strict detection checks when operations start";
    EXPECT_FALSE(mine_->ChangeCheckLockHeld());
    EXPECT_EQ(ReadRecord(*mine_, 1), 4);
}

TEST_F(TableFolderTest, RecordLockArgumentsAndUnheldUnlocks) {
    TDataTable* table = Open();
    // Record numbers start at 1. Zero is refused with the codes used for real records, while the
    // question whether it is locked simply gets false.
    EXPECT_EQ(CodeOf([&] { table->LockRecord(0); }), errRecordInUse);
    EXPECT_EQ(CodeOf([&] { table->UnlockRecord(0); }), errCannotUnlock);
    // Record 3 was never locked by this object, so giving it back is an error and not a silent
    // success.
    EXPECT_EQ(CodeOf([&] { table->UnlockRecord(3); }), errCannotUnlock);
    EXPECT_FALSE(table->IsRecordLocked(0));

    table->LockRecord(70000);
    table->EndChangeCheck();
    EXPECT_TRUE(table->ProcessLocks().IsSet(70000)) << "the bit sets grow to the record";
    table->UnlockRecord(70000);
}

TEST_F(TableFolderTest, CursorLocksGrowWithTheRecordAndEndWithTheLastClose) {
    TDataTable* table = Open();
    EXPECT_FALSE(table->IsCursorLocked(0));
    table->SetCursorLocked(90000, true);
    EXPECT_TRUE(table->IsCursorLocked(90000));
    // The record just below stays clear although the set had to grow past it.
    EXPECT_FALSE(table->IsCursorLocked(89999));
    table->SetCursorLocked(90000, false);
    EXPECT_FALSE(table->IsCursorLocked(90000));

    // An object of its own, since a table opened through the directory would be gone after its
    // last close. Cursor lock 3 is still set when the files close and must not come back with the
    // next open.
    TDataTable kept(*directory_, kTable, false);
    kept.OpenFiles();
    kept.SetCursorLocked(3, true);
    kept.CloseFiles(false);
    kept.OpenFiles();
    EXPECT_FALSE(kept.IsCursorLocked(3));
}

TEST_F(TableFolderTest, SemaphoresRefuseSlotsOutsideTheirRangeWithoutRaising) {
    TDataTable* table = Open();
    // Slots run from 1 to 1024. Numbers outside give false, as does a slot that is already held,
    // even by the same table.
    EXPECT_FALSE(table->LockSemaphore(0));
    EXPECT_FALSE(table->LockSemaphore(1025));
    EXPECT_FALSE(table->UnlockSemaphore(1025));
    EXPECT_TRUE(table->LockSemaphore(1024));
    EXPECT_FALSE(table->LockSemaphore(1024)) << "held already";
    EXPECT_TRUE(table->UnlockSemaphore(1024));
    // A second unlock finds nothing held and returns false, whereas unlocking an unheld record
    // raises.
    EXPECT_FALSE(table->UnlockSemaphore(1024));
}

TEST_F(TableFolderTest, ExclusiveTablesLockRecordsOnlyInsideATransaction) {
    TDataTable* table = Open(true);
    // Nobody else can have the table open, so the request is passed over and nothing is entered in
    // the lock set.
    EXPECT_FALSE(table->LockRecord(1));
    EXPECT_TRUE(table->ProcessLocks().CountSet() == 0);
    directory_->StartTransaction();
    EXPECT_TRUE(table->HeaderLockHeld());
    // Inside a transaction the record lock is entered, even on an exclusive table.
    table->LockRecord(1);
    EXPECT_TRUE(table->ProcessLocks().IsSet(1));
    directory_->Commit(true);
    EXPECT_FALSE(table->HeaderLockHeld());
}

TEST_F(TableFolderTest, BracketsNestWithoutReleasingTheOuterOne) {
    TDataTable* table = Open();
    {
        TableReadScope outer(*table);
        EXPECT_TRUE(table->ReadLockHeld());
        { TableReadScope inner(*table); }
        // The end of the inner scope must not release the lock, as the outer one still relies on
        // it.
        EXPECT_TRUE(table->ReadLockHeld());
    }
    EXPECT_FALSE(table->ReadLockHeld());
    {
        TableWriteScope write(*table);
        EXPECT_TRUE(table->WriteLockHeld());
        // The false return has a second sense here: the write bracket is kept, and no separate
        // read lock is taken.
        EXPECT_FALSE(table->BeginRead()) << "a write bracket already covers reading";
        EXPECT_FALSE(table->ReadLockHeld());
    }
    EXPECT_FALSE(table->WriteLockHeld());
}

// ---- transactions within one process -------------------------------------------------------

class TableTransactionTest : public TableFolderTest {
protected:
    void SetUp() override {
        TableFolderTest::SetUp();
        otherDirectory_ = other_.session.OpenDirectory("other", folder_.Path());
        table_ = Open();
        other_table_ = Open(otherDirectory_);
        // Records 1 to 3 hold the values 1 to 3. The other table was opened before these writes
        // and learns of them through change detection.
        for (int value = 1; value <= 3; ++value) WriteRecord(*table_, value);
    }
    void TearDown() override {
        other_.session.CloseDirectory(otherDirectory_);
        TableFolderTest::TearDown();
    }

    // Tries the lock and gives it straight back, so that asking changes nothing. The unlock runs
    // just after a success, since releasing a record that is not held raises an error.
    bool OtherCanLock(std::int32_t record) {
        const int code = CodeOf([&] { other_table_->LockRecord(record); });
        other_table_->EndChangeCheck();
        if (code == 0) other_table_->UnlockRecord(record);
        return code == 0;
    }

    QuickSession other_;
    TDataDirectory* otherDirectory_ = nullptr;
    TDataTable* table_ = nullptr;
    TDataTable* other_table_ = nullptr;
};

TEST_F(TableTransactionTest, AnUnlockInsideATransactionWaitsForItsEnd) {
    directory_->StartTransaction();
    table_->LockRecord(2);
    table_->UnlockRecord(2);
    EXPECT_FALSE(OtherCanLock(2)) << "the lock stays until the transaction ends";
    directory_->Commit(true);
    EXPECT_TRUE(OtherCanLock(2));
}

TEST_F(TableTransactionTest, ARecordLockedAgainInsideTheTransactionStaysLockedAfterIt) {
    directory_->StartTransaction();
    table_->LockRecord(2);
    table_->UnlockRecord(2);
    // The new request cancels the waiting unlock, though it returns false because the lock was
    // never really released.
    EXPECT_FALSE(table_->LockRecord(2)) << "held already: no new lock";
    directory_->Rollback();
    // The rollback undoes data, not this lock: it stays until it is unlocked outside the
    // transaction, where an unlock takes effect at once.
    EXPECT_FALSE(OtherCanLock(2));
    table_->UnlockRecord(2);
    EXPECT_TRUE(OtherCanLock(2));
}

TEST_F(TableTransactionTest, ATableLockTakenInsideEndsWithTheTransactionOneTakenBeforeStays) {
    directory_->StartTransaction();
    table_->LockTable();
    table_->UnlockTable();
    EXPECT_TRUE(table_->TableLockHeld()) << "released only at the end";
    directory_->Commit(true);
    EXPECT_FALSE(table_->TableLockHeld());

    // Taken before the transaction, so the end of the transaction leaves it alone, unlike the lock
    // taken inside one above.
    table_->LockTable();
    directory_->StartTransaction();
    directory_->Rollback();
    EXPECT_TRUE(table_->TableLockHeld());
    table_->UnlockTable();
    EXPECT_FALSE(table_->IsTableLocked());
}

// No other process can write while the transaction holds the header lock, and the counters in
// memory are ahead of the disk: a change check there would throw the transaction's work away.
TEST_F(TableTransactionTest, ATableLockInsideATransactionKeepsItsChanges) {
    directory_->StartTransaction();
    // Puts 70 into record 1; the next line appends 80 as record 4. Both exist in memory alone when
    // the table lock is asked for.
    WriteRecord(*table_, 70, 1);
    WriteRecord(*table_, 80);
    // False, since no change check is made here. Both values must then reach the other table
    // through the commit.
    EXPECT_FALSE(table_->LockTable());
    directory_->Commit(true);
    EXPECT_EQ(ReadRecord(*other_table_, 1), 70);
    EXPECT_EQ(ReadRecord(*other_table_, 4), 80);
}

TEST_F(TableTransactionTest, ATransactionShutsOtherWritersOutButNotReaders) {
    directory_->StartTransaction();
    WriteRecord(*table_, 40, 1);
    EXPECT_EQ(ReadRecord(*other_table_, 1), 1) << "others read the committed state";
    EXPECT_EQ(CodeOf([&] { WriteRecord(*other_table_, 9); }), errGeneralLockFailure);
    EXPECT_EQ(CodeOf([&] { otherDirectory_->StartTransaction(); }), errGeneralLockFailure);
    EXPECT_FALSE(otherDirectory_->InTransaction());
    EXPECT_FALSE(other_table_->InTransaction());

    directory_->Commit(true);
    EXPECT_EQ(ReadRecord(*other_table_, 1), 40);
    // Three records exist, so the append gets number 4: the refused write of the same value left
    // nothing behind.
    EXPECT_EQ(WriteRecord(*other_table_, 9), 4);
}

TEST_F(TableTransactionTest, IntermediateCommitWritesAndARollbackUndoesOnlyWhatFollowed) {
    directory_->StartTransaction();
    WriteRecord(*table_, 10, 1);
    // Writes record 1 and keeps the transaction open, which moves the point a rollback returns to.
    directory_->Commit(false);
    EXPECT_TRUE(table_->InTransaction());
    EXPECT_TRUE(directory_->InTransaction());
    EXPECT_EQ(ReadRecord(*other_table_, 1), 10);

    WriteRecord(*table_, 20, 2);
    WriteRecord(*table_, 30);
    EXPECT_EQ(RecordCount(*table_), 4);
    // The count falls from 4 to 3 and record 2 goes from 20 back to 2, while record 1 keeps the 10
    // already committed.
    directory_->Rollback();
    EXPECT_FALSE(table_->InTransaction());
    EXPECT_EQ(RecordCount(*table_), 3);
    EXPECT_EQ(ReadRecord(*table_, 1), 10);
    EXPECT_EQ(ReadRecord(*table_, 2), 2);
    EXPECT_EQ(RecordCount(*other_table_), 3);
}

TEST_F(TableTransactionTest, ATableWhoseLastUserLeftStaysUntilTheTransactionEnds) {
    directory_->StartTransaction();
    WriteRecord(*table_, 50, 3);
    // The last user leaves with value 50 still uncommitted. The object has to stay until the
    // commit can write it, which is why the table can still be asked for its open count below.
    directory_->CloseTable(table_, false);
    EXPECT_EQ(directory_->TableCount(), 1u);
    EXPECT_EQ(table_->OpenCount(), 0);
    directory_->Commit(true);
    // The commit removed the table, so table_ must not be used from here on; the result is read
    // through the other session.
    EXPECT_EQ(directory_->TableCount(), 0u);
    EXPECT_EQ(ReadRecord(*other_table_, 3), 50);
}

// ---- image of an in-memory table -----------------------------------------------------------

class TableImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ = local_.session.OpenDirectory("MEMORY", "");
        int result = 0;
        table_ = directory_->CreateTable(name_, true, false, tableops::NameTableDefinition(true),
                                         result);
        ASSERT_EQ(result, 0);
        for (int value = 1; value <= 20; ++value) WriteRecord(*table_, value);
        // Forces the headers out as well, so that the files hold all 20 records before an image is
        // taken from them.
        table_->WriteBuffers({.ForceDataHeader = true, .ForceIndexHeader = true});
    }
    void TearDown() override {
        local_.session.CloseDirectory(directory_);
        ProcessFileList().Clear();
    }

    std::vector<std::uint8_t> SaveImage() {
        // Starting the save is what fills the buffer, so the size is asked for after it. Ending
        // the save frees the buffer, so the bytes are copied out before that.
        table_->BeginSaveToStream();
        std::vector<std::uint8_t> image(static_cast<std::size_t>(table_->GetStreamSize()));
        table_->ReadStream(image.data(), 0, static_cast<std::int64_t>(image.size()));
        table_->EndSaveToStream();
        return image;
    }

    void LoadImage(const std::vector<std::uint8_t>& image) {
        table_->BeginLoadFromStream();
        table_->WriteStream(image.data(), 0, static_cast<std::int64_t>(image.size()));
        // The image is checked and put into the files at this step; the writes before it just fill
        // the buffer.
        table_->EndLoadFromStream();
    }

    std::string name_ = "IMAGE" + std::to_string(::getpid()) + ".DAT";
    QuickSession local_;
    TDataDirectory* directory_ = nullptr;
    TDataTable* table_ = nullptr;
};

TEST_F(TableImageTest, AnImageLoadsBackByteForByte) {
    const std::vector<std::uint8_t> saved = SaveImage();
    ASSERT_EQ(saved.size() % TDataTable::kImageGranularity, 0u);
    // The image starts with the length of the data file in four bytes, lowest byte first.
    const std::int32_t dataLength = saved[0] | saved[1] << 8 | saved[2] << 16 | saved[3] << 24;
    EXPECT_EQ(dataLength, static_cast<std::int32_t>(table_->DataFile().GetFileSize()));

    // Five appended records and a changed record 1 make the load both shorten the table and
    // restore an old value.
    for (int value = 21; value <= 25; ++value) WriteRecord(*table_, value);
    WriteRecord(*table_, 99, 1);
    table_->WriteBuffers({.ForceDataHeader = true, .ForceIndexHeader = true});
    LoadImage(saved);

    EXPECT_EQ(RecordCount(*table_), 20);
    EXPECT_EQ(ReadRecord(*table_, 1), 1);
    EXPECT_EQ(SaveImage(), saved) << "the files are exactly the image's sections";
}

TEST_F(TableImageTest, AnImageEndsInZeroPaddingBeyondItsSections) {
    const std::vector<std::uint8_t> saved = SaveImage();
    // Counts 12 bytes beside the three file sections; the first four of them hold the length of
    // the data file.
    const std::int64_t sections = 12 + table_->DataFile().GetFileSize() +
                                  table_->IndexFile().GetFileSize() +
                                  table_->BlobFile().GetFileSize();
    // Makes sure that there is padding at all, or the loop below would pass without looking at a
    // byte.
    ASSERT_LT(sections, static_cast<std::int64_t>(saved.size()));
    for (std::size_t i = static_cast<std::size_t>(sections); i < saved.size(); ++i)
        ASSERT_EQ(saved[i], 0) << "byte " << i;
}

TEST_F(TableImageTest, AnEmptyImageEmptiesTheTable) {
    // An image of no bytes is accepted and not treated as damaged. The append afterwards shows
    // that the emptied table is still usable.
    LoadImage({});
    EXPECT_EQ(RecordCount(*table_), 0);
    EXPECT_EQ(WriteRecord(*table_, 7), 1);
}

TEST_F(TableImageTest, ADamagedImageIsRefusedAndChangesNothing) {
    std::vector<std::uint8_t> damaged = SaveImage();
    // Still positive as a signed 32-bit number, yet far longer than the image. Stored lowest byte
    // first, it becomes F0 FF FF 7F.
    const std::uint32_t tooLong = 0x7FFFFFF0;
    for (int i = 0; i < 4; ++i) damaged[static_cast<std::size_t>(i)] = tooLong >> (8 * i) & 0xFF;
    table_->BeginLoadFromStream();
    table_->WriteStream(damaged.data(), 0, static_cast<std::int64_t>(damaged.size()));
    // The damage is found when the load ends, before the files are touched, so all 20 records
    // remain.
    EXPECT_EQ(CodeOf([&] { table_->EndLoadFromStream(); }), errInvalidMemoryTableLength);
    EXPECT_EQ(RecordCount(*table_), 20);
    EXPECT_EQ(ReadRecord(*table_, 20), 20);
    EXPECT_EQ(table_->GetStreamSize(), 0) << "the buffer is freed";
}

TEST_F(TableImageTest, StreamReadsStopAtTheImageEnd) {
    table_->BeginLoadFromStream();
    const std::uint8_t bytes[] = {1, 2, 3};
    // One byte at offset 65534 makes the image 65535 bytes long, with a gap in front of it that
    // was not written.
    EXPECT_EQ(table_->WriteStream(bytes, 65534, 1), 1);
    EXPECT_EQ(table_->GetStreamSize(), 65535);
    std::uint8_t read[8] = {};
    // Eight bytes are asked for at 65533, but just two lie before the end: one from the gap, then
    // the 1 written above.
    EXPECT_EQ(table_->ReadStream(read, 65533, 8), 2);
    EXPECT_EQ(read[1], 1);
    EXPECT_EQ(table_->ReadStream(read, 65535, 8), 0);
    EXPECT_EQ(table_->WriteStream(bytes, 100, 0), 0);
    EXPECT_EQ(table_->GetStreamSize(), 65535) << "never shrinks";
    // Writing nothing at offset 0 is a case of its own: it resets the size to 0, while writing
    // nothing at offset 100 changed nothing.
    EXPECT_EQ(table_->WriteStream(bytes, 0, 0), 0);
    EXPECT_EQ(table_->GetStreamSize(), 0);
    table_->EndLoadFromStream();
}

TEST_F(TableImageTest, ClosingInTheMiddleOfASaveLeavesTheFilesFree) {
    directory_->CloseTable(table_, false);
    TDataTable second(*directory_, name_, true);
    second.OpenFiles();
    // A save in progress holds the sections of the memory files. Closing in the middle has to
    // leave them and free the buffer, although the save is never ended.
    second.BeginSaveToStream();
    ASSERT_TRUE(second.ImageInProgress());
    second.CloseFiles(false);
    EXPECT_FALSE(second.ImageInProgress()) << "the memory files' sections were left";
    EXPECT_EQ(second.GetStreamSize(), 0);
}

TEST(TableImageOnDiskTest, ImageOperationsDoNothingForDiskTables) {
    test::ScratchFolder folder;
    QuickSession local;
    TDataDirectory* directory = local.session.OpenDirectory("disk", folder.Path());
    int result = 0;
    TDataTable* table =
        directory->CreateTable("DISK", false, false, tableops::NameTableDefinition(), result);
    table->BeginSaveToStream();
    // A size of 0 without an error: a caller needs no check of its own for the kind of table.
    EXPECT_EQ(table->GetStreamSize(), 0);
    const std::uint8_t byte = 1;
    EXPECT_EQ(table->WriteStream(&byte, 0, 1), 0);
    table->EndSaveToStream();
    local.session.CloseDirectory(directory);
    ProcessFileList().Clear();
}

}  // namespace
}  // namespace koralind::engine

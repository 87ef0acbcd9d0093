#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/records_bitmap.h"
#include "engine/blob/blob_file.h"
#include "engine/blob/blob_file_owner.h"
#include "engine/data/data_file.h"
#include "engine/data/data_file_owner.h"
#include "engine/index/index_file.h"
#include "engine/index/index_file_owner.h"
#include "engine/io/rollback_journal.h"
#include "engine/table/filter_result_cache.h"
#include "engine/table/prepared_filter_cache.h"
#include "engine/table/table_definition.h"
#include "engine/table/table_transaction.h"

namespace koralind::engine {

class TDataDirectory;
class TDataSession;

// What a write-back of a table's buffers does beyond writing the changed records, pages and
// blocks.
struct WriteBackOptions {
    // The caches are cut back to their resting size afterwards.
    bool Trim = false;
    // The data, index or BLOB header is written (with a new change counter) even when nothing
    // in it changed.
    bool ForceDataHeader = false;
    bool ForceIndexHeader = false;
    bool ForceBlobHeader = false;
};

// What a discard of a table's buffers does beyond dropping every cached record, page and block.
struct DiscardOptions {
    // The caches are cut back to their resting size.
    bool Trim = false;
    // The headers are read again from the files.
    bool RereadHeaders = false;
};

// The one object that stands for a physical table inside the process, shared by every cursor of
// a directory that opens the table. It owns the data, index and BLOB file handlers, counts its
// users, holds the byte-range locks the process has taken on the three files, detects changes
// other processes made, and runs the table's part of a transaction. Processes share nothing in
// memory: they meet only through byte-range locks and the change counter of each file header.
//
// Retry policies, and no others:
//  - user-level locks (record, table, semaphore): 1 + LockRetryCount attempts, LockWaitTime ms
//    apart, both read from the session at every call;
//  - structural locks (data header, index and BLOB readers and writers): the engine settings'
//    attempts (8,193, 3 ms apart), looped by the file handlers.
// Locks are taken data header -> index -> BLOB and released in reverse; a bracket that fails
// half-way gives back what it took.
//
// States:
//  - closed: files not open, open count 0;
//  - open: files open, open count >= 1;
//  - open in a transaction: open count >= 0; the header lock is held exactly while
//    InTransaction() and the header-lock flag are both set (never for a read-only table).
// OpenFiles moves closed -> open, CloseFiles back (at count 0 and outside a transaction),
// StartTransaction open -> in transaction, Commit(true) and Rollback back; Commit(false) stays.
// Read-only, once set by an open, stays for the life of the object.
class TDataTable final : public TDataFileOwner, public TBlobFileOwner, public TIndexFileOwner {
public:
    static constexpr std::int32_t kInitialBitmapSize = 8192;
    // The image buffer of an in-memory table grows in steps of this many bytes.
    static constexpr std::int64_t kImageGranularity = 65535;
    static constexpr std::int32_t kFirstSemaphore = 1;
    static constexpr std::int32_t kLastSemaphore = kSemaphoreCount;

    TDataTable(TDataDirectory& directory, std::string_view tableName, bool inMemory);
    // Closes as the last user would, discarding a temporary table's buffers.
    ~TDataTable() override;
    TDataTable(const TDataTable&) = delete;
    TDataTable& operator=(const TDataTable&) = delete;

    TDataDirectory& Directory() const { return directory_; }
    TDataSession& Session() const;
    // The name with its extension forced to ".DAT".
    const std::string& Name() const { return tableName_; }
    // True when the name (extension forced, trimmed, any case) and the in-memory flag match.
    bool Matches(std::string_view tableName, bool inMemory) const;
    // The data, index or BLOB file name: the directory path (unless in memory), the table name
    // and the extension.
    std::string FilePath(std::string_view extension) const;

    std::int32_t OpenCount() const { return openCount_; }
    void AddUser() { ++openCount_; }
    bool FilesOpen() const { return filesOpen_; }
    // The last OpenFiles read the files; false when a transaction had kept them open, and the
    // table's state (uncommitted changes included) is what the files do not show yet.
    bool FilesReadAtOpen() const { return filesReadAtOpen_; }
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool value) { exclusive_ = value; }
    bool ReadOnly() const { return readOnly_; }
    bool FilesReadOnly() const { return filesReadOnly_; }
    bool InMemory() const { return inMemory_; }
    bool Temporary() const { return temporary_; }
    void SetTemporary(bool value) { temporary_ = value; }
    bool SequentialAccess() const { return sequential_; }
    void SetSequentialAccess(bool value) { sequential_ = value; }
    bool IndexRecreated() const { return indexRecreated_; }
    bool Modified() const { return modified_; }

    // ---- files (data_table.cpp) ----
    // First user: opens the three files; a missing index file is created empty (IndexRecreated)
    // for the cursor to rebuild. Any other failure closes what was opened and is raised. For a
    // verification or repair (forRepair), a BLOB file cut inside its header opens with a new
    // header in memory (TBlobFile::OpenForRepair), for the repair to report and rebuild.
    void OpenFiles(bool forRepair = false);
    // One user less; the last one (outside a transaction) writes back or discards, releases
    // every lock and closes the files.
    void CloseFiles(bool discardTemporary);
    // Creates the three files and keeps them open, exclusively, with open count 1.
    void CreateFiles(const TTableDefinition& definition);
    // Deletes .DAT and .IDX, and .BLB when it exists; refused (11013) for a table another
    // process has open.
    void DeleteFiles();
    // Renames each existing file to newName with its own extension, or with toBackup with
    // ".DBK", ".IBK", ".BBK" (replacing an older backup). newName may be a path.
    void RenameFiles(std::string_view newName, bool toBackup);
    // Cuts the three files back to their headers and drops every cached record, page and block.
    void EmptyFiles();
    void BackupIndexFile();
    void RestoreIndexFile(bool keepBackup, bool deleteBackup);

    // ---- locks (data_table_locks.cpp) ----
    // Each Begin answers whether another process changed the table since it was last looked at
    // (every cache of the changed files has then been dropped).
    bool DetectChanges();
    bool BeginRead();
    void EndRead();
    bool BeginChangeCheck();
    void EndChangeCheck();
    bool BeginWrite();
    void EndWrite();
    // 10258 when another user holds the record (or for record 0). Unless strict change
    // detection is on, the change check is opened first and left open for the caller to end
    // after reading the record; a refused lock ends the check it opened.
    bool LockRecord(std::int32_t recordNumber);
    // 10242 when the record is not held or cannot be released.
    void UnlockRecord(std::int32_t recordNumber);
    // Releases, in ascending order, every record this process holds (only those whose release
    // was deferred, with deferredOnly).
    void UnlockRecords(bool deferredOnly);
    // 10241 when another user holds the table or one of its records.
    bool LockTable();
    void UnlockTable();
    // Slots 1..1024; never raise, taken whatever the exclusive and read-only flags. The table
    // remembers the slots it holds and gives them back when its last user closes, as closing a
    // file gives back its locks.
    bool LockSemaphore(std::int32_t slot);
    bool UnlockSemaphore(std::int32_t slot);
    bool IsTableLocked();
    bool IsRecordLocked(std::int32_t recordNumber);

    bool ReadLockHeld() const { return readLock_; }
    bool ChangeCheckLockHeld() const { return changeCheckLock_; }
    bool WriteLockHeld() const { return writeLock_; }
    bool TableLockHeld() const { return tableLock_; }
    bool HeaderLockHeld() const { return transaction_.HeaderLockHeld(); }
    // Records this process holds.
    const TRecordsBitmap& ProcessLocks() const { return processLocks_; }
    // The cursor-lock set: records a cursor of this process holds for editing, which a second
    // cursor of the process is refused at once. The cursors keep it; the last close clears it.
    bool IsCursorLocked(std::int32_t recordNumber);
    void SetCursorLocked(std::int32_t recordNumber, bool locked);
    const TRecordsBitmap& DeferredUnlocks() const { return deferredUnlocks_; }

    // ---- transactions (TTableTransaction) ----
    void StartTransaction() { transaction_.Start(); }
    void Commit(bool endTransaction) { transaction_.Commit(endTransaction); }
    void Rollback() { transaction_.Rollback(); }
    bool InTransaction() const override { return transaction_.Active(); }
    // Whether the next commit has anything of this table to write (see TTableTransaction).
    bool ChangedInTransaction() const { return transaction_.Changed(); }

    // ---- buffers (data_table_transaction.cpp) ----
    // Inside a transaction nothing is written, except the BLOB blocks the transaction appended
    // once those held in memory pass the engine settings' budget (SpillTransactionGrowth).
    void WriteBuffers(WriteBackOptions options = {});
    void DiscardBuffers(DiscardOptions options);
    void FlushBuffers();

    // ---- image of an in-memory table (data_table_image.cpp) ----
    // Layout: int32 little-endian length, then the bytes, for the data, index and (with BLOB
    // fields) BLOB files. The buffer is a multiple of 65,535 bytes, zero beyond the image.
    // Everything answers 0 unless the table is in memory and its files are open.
    void BeginSaveToStream();
    void EndSaveToStream();
    void BeginLoadFromStream();
    // 8961 for an image whose sections do not fit it; the table is then left as it was.
    void EndLoadFromStream();
    std::int64_t ReadStream(void* buffer, std::int64_t offset, std::int64_t count) const;
    std::int64_t WriteStream(const void* buffer, std::int64_t offset, std::int64_t count);
    void SetStreamSize(std::int64_t size);
    std::int64_t GetStreamSize() const { return imageSize_; }
    // Between a Begin...Stream and its End: the memory files' sections are held.
    bool ImageInProgress() const { return imageSectionsHeld_; }

    // ---- the three handlers ----
    TDataFile& DataFile() { return *dataFile_; }
    TIndexFile& IndexFile() { return *indexFile_; }
    TBlobFile& BlobFile() { return *blobFile_; }
    // The BLOB file is used only when the table has BLOB fields and it is open.
    bool BlobInUse() const;
    // Opens the BLOB file for a repair whose mended data header names BLOB fields the header
    // it opened with did not; nothing when the file is open or no field needs it.
    void OpenBlobFileForRepair();
    std::int32_t PhysicalRecordCount() const { return dataFile_->RecordCount(); }
    std::uint16_t FieldCount() const { return dataFile_->FieldCount(); }
    std::uint16_t RecordSize() const { return dataFile_->RecordSize(); }
    std::uint16_t BlobFieldCount() const { return dataFile_->BlobFieldCount(); }
    std::int32_t LastAutoInc() const { return dataFile_->LastAutoInc(); }
    bool Encrypted() const { return dataFile_->Encrypted(); }
    std::string Description() const { return dataFile_->GetDescription(); }
    std::string Password() const { return dataFile_->GetPassword(); }
    platform::TDateTime LastWriteTime() const { return dataFile_->LastWriteTime(); }
    std::uint16_t UserMajorVersion() const { return dataFile_->UserMajorVersion(); }
    std::uint16_t UserMinorVersion() const { return dataFile_->UserMinorVersion(); }
    int SecondaryIndexCount() const { return indexFile_->SecondaryCount(); }

    // Filter scans of this session's cursors, shared while the table stays as it was; a change
    // of any record, buffer or file forgets them.
    TFilterResultCache& FilterResults() { return filterResults_; }
    TTableStamp Stamp() const;
    // Filter texts of this table's cursors as parsed, checked and prepared, whatever the records
    // hold. The fields they are bound to change only under an exclusive open, which no other
    // cursor shares, so the trees are forgotten when the files close.
    TPreparedFilterCache& PreparedFilters() { return preparedFilters_; }

    // A cursor running a verification or repair names itself and its log here; BLOB chain
    // faults are then logged instead of raised.
    void BeginRepair(TDataCursor* cursor, std::function<void(const std::string&)> log);
    void EndRepair();

    // TDataFileOwner
    std::string TableName() const override { return tableName_; }
    bool HasPrimaryIndex() const override;
    bool StrictChangeDetection() const override;
    void MarkModified() override {
        modified_ = true;
        filterResults_.Forget();
    }

    // TIndexFileOwner and TBlobFileOwner. The change check of a cache miss opens the read
    // bracket for the rest of the cursor's operation (unless a lock is held already); the cursor
    // ends it.
    bool TableChanged(TDataCursor* cursor) override;
    bool TransactionHoldsHeaderLock() const override { return transaction_.HoldsHeaderLock(); }
    bool TableExclusive() const override { return exclusive_; }
    bool TableModified() const override { return modified_; }
    void MarkTableModified() override {
        modified_ = true;
        filterResults_.Forget();
    }
    bool TableScrambled() const override;
    std::uint16_t LanguageID() const override { return dataFile_->LanguageID(); }
    std::uint16_t SortID() const override { return dataFile_->SortID(); }
    std::span<const TFieldDescriptor> TableFields() const override { return dataFile_->Fields(); }
    bool CursorRepairing(TDataCursor* cursor) const override;
    void LogRepair(TDataCursor* cursor, const std::string& message) override;

private:
    friend class TableImage;
    friend class TTableTransaction;

    [[noreturn]] void Raise(std::uint16_t code) const;
    // Debug builds check the invariants of the states above at the end of each transition.
    void AssertState() const;
    void PrepareHandlers();
    void OpenIndexOrRecreate();
    // Leaves the memory files' sections an unfinished save or load still holds and frees the
    // image: the files may go with the close.
    void AbandonImage();
    void CloseHandlers();
    void ReleaseAllLocks();
    // Sizes the three bit sets to the physical record count + 1, or to atLeast (a record another
    // process appended); they never shrink, so no held lock drops out of them.
    void ResizeBitmaps(std::int32_t atLeast = 0);

    // Locks (data_table_locks.cpp).
    bool SkipsLocks() const { return exclusive_ || filesReadOnly_; }
    // User-level policy: 1 + LockRetryCount attempts, LockWaitTime ms apart.
    template <class Attempt>
    bool RetryUserLock(Attempt attempt) const;
    bool BeginReaderBracket(bool& flag, std::uint16_t& indexId, std::uint16_t& blobId);
    std::optional<bool> TakeReaderLocks(std::uint16_t& indexId, std::uint16_t& blobId,
                                        bool lookForJournal);
    void RollBackHotJournalAsWriter();
    void EndReaderBracket(bool& flag, std::uint16_t& indexId, std::uint16_t& blobId);
    bool AnyLockHeld() const;
    bool RecordLocksSuspended() const;
    // Lock escalation: a transaction that took many record locks on a shared table holds the
    // table lock in their place until its end (or its next intermediate commit).
    void EscalateWhenManyRecordsLocked();
    bool LockTableAroundHeldRecords();
    // Gives back the escalated table lock, not the record locks held before it, and lets the
    // next stretch of the transaction count and try again.
    void EndLockEscalation();
    // A new transaction: nothing escalated in it yet.
    void StartLockEscalation();
    void ReleaseTableLock();
    void ReleaseSemaphores();

    // Buffers (data_table_transaction.cpp).
    std::vector<TFileHandler*> JournaledHandlers() const;
    void SpillTransactionGrowth();
    // Cuts off what SpillTransactionGrowth wrote, for a transaction that ends without its
    // commit's write-back; nothing when it wrote nothing.
    void RollBackTransactionGrowth();
    void FlushUnjournaledBuffers();
    void WriteBackFiles(WriteBackOptions options);
    void WriteBackFilesInPlace(WriteBackOptions options);
    // Puts back the files a writer that died left half written; false when none did.
    bool RollBackHotJournal();
    bool RollBackHotJournalUnderHeaderLock();
    void RollBackHotJournalOnOpen();
    // Removes an invalidated journal beside the table (one the commits kept, or one a writer that
    // died at its start left: it covers no change), under the header lock every writer takes.
    // While another holds that lock the journal may be its own: it stays, and the last close of
    // whoever holds the table sees to it. At the last close the lock is waited for, at an open
    // only tried.
    void DropKeptJournal(bool waitForWriters) noexcept;

    TDataDirectory& directory_;
    std::int32_t openCount_ = 0;
    std::string tableName_;
    bool filesOpen_ = false;
    bool filesReadAtOpen_ = true;
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool filesReadOnly_ = false;
    bool inMemory_;
    bool temporary_ = false;
    bool sequential_ = false;
    std::unique_ptr<TDataFile> dataFile_;
    std::unique_ptr<TIndexFile> indexFile_;
    std::unique_ptr<TBlobFile> blobFile_;
    bool indexRecreated_ = false;

    TRecordsBitmap processLocks_;
    TRecordsBitmap cursorLocks_;
    TRecordsBitmap deferredUnlocks_;

    bool readLock_ = false;
    bool tableLock_ = false;
    // The table lock of an escalation is held as the pieces of the table range between the
    // record bytes the process held when it was taken: the shared file's lock list refuses a
    // range overlapping a held one even to its holder, and giving those bytes back first would
    // let another process take one before the table lock is had.
    struct LockedRange {
        std::int64_t start;
        std::int64_t length;
    };
    struct LockEscalation {
        std::int32_t recordLocks = 0;
        bool tried = false;
        bool held = false;
        // Held in an earlier stretch of the transaction (before an intermediate commit).
        bool heldEarlier = false;
        std::vector<LockedRange> pieces;
    };
    LockEscalation escalation_;
    bool changeCheckLock_ = false;
    bool writeLock_ = false;
    std::uint16_t changeCheckIndexId_ = 0;
    std::uint16_t changeCheckBlobId_ = 0;
    std::uint16_t readIndexId_ = 0;
    std::uint16_t readBlobId_ = 0;
    std::bitset<kLastSemaphore + 1> semaphores_;

    std::uint8_t* imageBuffer_ = nullptr;
    std::int64_t imageSize_ = 0;
    // The memory files' sections, held from Begin...Stream to End...Stream.
    bool imageSectionsHeld_ = false;

    // The headers in memory may not be the files': read at the open without a lock, or taken
    // over from the half-written state of a writer that died. The next change detection reads
    // them all again.
    bool rereadHeaders_ = false;

    bool modified_ = false;
    TFilterResultCache filterResults_;
    TPreparedFilterCache preparedFilters_;
    TTableTransaction transaction_{*this};
    // The journal of the current transaction's early writes: the files' sizes before them.
    std::unique_ptr<TRollbackJournal> growthJournal_;
    // The BLOB bytes the last spill had to keep in memory (blocks changed within the committed
    // file): the budget counts from there.
    std::int64_t blobBytesKeptBySpill_ = 0;

    TDataCursor* repairingCursor_ = nullptr;
    std::function<void(const std::string&)> repairLog_;
};

// The read or write bracket of one operation, ended on every path.
class TableReadScope {
public:
    // Ends only a bracket it opened itself: an enclosing operation's bracket stays.
    explicit TableReadScope(TDataTable& table);
    ~TableReadScope() { EndQuietly(); }
    TableReadScope(const TableReadScope&) = delete;
    TableReadScope& operator=(const TableReadScope&) = delete;
    bool Changed() const { return changed_; }

private:
    void EndQuietly();
    TDataTable& table_;
    bool opened_ = false;
    bool changed_ = false;
};

class TableWriteScope {
public:
    explicit TableWriteScope(TDataTable& table);
    ~TableWriteScope() { EndQuietly(); }
    TableWriteScope(const TableWriteScope&) = delete;
    TableWriteScope& operator=(const TableWriteScope&) = delete;
    bool Changed() const { return changed_; }
    // Ends the bracket it opened now, raising when the locks cannot be given back.
    void End();
    // Leaves the bracket open past the scope for another to end (a journal group's end).
    void KeepOpen() { opened_ = false; }

private:
    void EndQuietly();
    TDataTable& table_;
    bool opened_ = false;
    bool changed_ = false;
};

}  // namespace koralind::engine

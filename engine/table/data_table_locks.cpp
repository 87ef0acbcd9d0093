// The table's byte-range locks: the read, change-check and write brackets, record, table and
// semaphore locks, the probes, and the change detection every bracket ends with.
//
// Which lock lives where (offsets in data_file.h, index_file.h, blob_file.h):
//   data file   header byte (structural; a transaction holds it throughout), one byte per
//               record, the table range over all record bytes, 1,024 semaphore bytes;
//   index file  writer range, one reader byte per reader id inside it;
//   BLOB file   the same writer range and reader bytes.
// Skip rules: a table whose files are read-only takes no lock but semaphores; an exclusive table
// takes no bracket lock, and record and table locks only inside a transaction.

#include <array>
#include <functional>
#include <optional>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/base/engine_settings.h"
#include "engine/io/rollback_journal.h"
#include "engine/table/data_session.h"
#include "engine/table/data_table.h"
#include "engine/table/journaled_write_back.h"
#include "engine/table/lock_retry.h"

namespace koralind::engine {
namespace {

// Structural locks taken one after another, given back in reverse unless the whole set was
// obtained: a bracket that fails half-way leaves nothing held.
class AcquiredLocks {
public:
    AcquiredLocks() = default;
    ~AcquiredLocks() {
        if (kept_) return;
        for (int i = count_ - 1; i >= 0; --i) releases_[i]();
    }
    AcquiredLocks(const AcquiredLocks&) = delete;
    AcquiredLocks& operator=(const AcquiredLocks&) = delete;

    void Add(std::function<bool()> release) { releases_[count_++] = std::move(release); }
    void Keep() { kept_ = true; }

private:
    std::function<bool()> releases_[3];
    int count_ = 0;
    bool kept_ = false;
};

}  // namespace

template <class Attempt>
bool TDataTable::RetryUserLock(Attempt attempt) const {
    const TDataSession& session = Session();
    const TUserLockPolicy policy{session.LockRetryCount, session.LockWaitTime};
    return policy.Try(attempt);
}

bool TDataTable::AnyLockHeld() const {
    return readLock_ || tableLock_ || transaction_.HeaderLockHeld() || writeLock_ ||
           changeCheckLock_;
}

// ---- change detection ----------------------------------------------------------------------

// The index file's counter first: when it moved, every cached page goes and the data header is
// read again whatever its counter says. The BLOB file always compares its own counter. Headers
// that may not be the files' (see rereadHeaders_) are all read again, every cache with them.
bool TDataTable::DetectChanges() {
    if (rereadHeaders_) {
        const auto counters = [this] {
            return std::array<std::int32_t, 3>{dataFile_->ChangeCounter(),
                                               indexFile_->ChangeCounter(),
                                               BlobInUse() ? blobFile_->ChangeCounter() : 0};
        };
        const std::array<std::int32_t, 3> before = counters();
        DiscardBuffers({.RereadHeaders = true});
        return counters() != before;
    }
    bool changed = false;
    if (indexFile_->HeaderChanged()) {
        indexFile_->DiscardPages(true);
        dataFile_->ReadHeader();
        dataFile_->ClearCache();
        changed = true;
    } else if (dataFile_->ReadHeaderIfChanged()) {
        dataFile_->ClearCache();
        changed = true;
    }
    if (BlobInUse() && blobFile_->HeaderChanged()) {
        blobFile_->DiscardBlocks();
        changed = true;
    }
    if (changed) {
        ResizeBitmaps();
        filterResults_.Forget();
    }
    return changed;
}

// Every write-back runs under the data file's header lock, so whoever holds it knows that a
// journal beside the table is the leftover of a writer that died.
bool TDataTable::RollBackHotJournal() {
    if (inMemory_ || filesReadOnly_) return false;
    if (!engine::RollBackHotJournal(dataFile_->FileName())) return false;
    DiscardBuffers({.RereadHeaders = true});
    return true;
}

// With the header lock held (a transaction's): the writer locks are taken as well while a hot
// journal is rolled back, so that no reader of another process reads the files, their headers
// above all, while they are put back. 10249 when readers keep the writer locks.
bool TDataTable::RollBackHotJournalUnderHeaderLock() {
    if (inMemory_ || filesReadOnly_ || !JournalExists(dataFile_->FileName())) return false;
    AcquiredLocks held;
    if (!indexFile_->LockWriter()) Raise(errGeneralLockFailure);
    held.Add([this] { return indexFile_->UnlockWriter(); });
    if (BlobInUse()) {
        if (!blobFile_->LockWriter()) Raise(errGeneralLockFailure);
        held.Add([this] { return blobFile_->UnlockWriter(); });
    }
    return RollBackHotJournal();
}

bool TDataTable::TableChanged(TDataCursor*) {
    if (StrictChangeDetection()) return false;
    return BeginRead();
}

// ---- read and change-check brackets --------------------------------------------------------

// A change seen with a hot journal beside the table may be the half-written state of a writer
// that died: the headers just taken over are then read again once the journal was dealt with,
// whatever their counters say (the next writer may have given the files the same counters).
bool TDataTable::BeginReaderBracket(bool& flag, std::uint16_t& indexId, std::uint16_t& blobId) {
    std::optional<bool> changed = TakeReaderLocks(indexId, blobId, true);
    if (!changed) {
        rereadHeaders_ = true;
        RollBackHotJournalAsWriter();
        changed = TakeReaderLocks(indexId, blobId, false);
    }
    flag = true;
    return *changed;
}

// The reader locks and the change check under them. A change that came with a journal beside
// the table may be the half-written state of a writer that died in its write-back (a live one
// holds the writer lock, which keeps readers out): then nothing is held and nothing answered.
// A writer that died before it changed any byte in place changed no counter either (a
// write-back's first write in place is a header): readers that had the headers before read the
// table as it was, the growth it left lying beyond what they know. Headers read without the
// locks know nothing: the journal is looked for whatever they say (an open checks the files'
// sizes against them).
std::optional<bool> TDataTable::TakeReaderLocks(std::uint16_t& indexId, std::uint16_t& blobId,
                                                bool lookForJournal) {
    AcquiredLocks held;
    if (!indexFile_->LockReader(indexId)) Raise(errGeneralLockFailure);
    held.Add([this, id = indexId] { return indexFile_->UnlockReader(id); });
    if (BlobInUse()) {
        if (!blobFile_->LockReader(blobId)) Raise(errGeneralLockFailure);
        held.Add([this, id = blobId] { return blobFile_->UnlockReader(id); });
    }
    const bool unsure = rereadHeaders_;
    const bool changed = DetectChanges();
    if ((changed || unsure) && lookForJournal && !inMemory_ && !filesReadOnly_ &&
        JournalExists(dataFile_->FileName())) {
        indexId = blobId = 0;
        return std::nullopt;
    }
    held.Keep();
    return changed;
}

void TDataTable::DropKeptJournal(bool waitForWriters) noexcept {
    if (inMemory_ || filesReadOnly_) return;
    const std::string journal = TRollbackJournal::PathFor(dataFile_->FileName());
    if (!FileIsOnDisk(journal)) return;
    if (!exclusive_ && !(waitForWriters ? dataFile_->LockHeader() : dataFile_->TryLockHeader()))
        return;
    TRollbackJournal::DropIfInvalidated(journal);
    if (!exclusive_) dataFile_->UnlockHeader();
}

// Takes the writer's locks, under which a hot journal is rolled back as any writer would. A
// refused lock means another writer holds them, and it rolled the journal back when it took them.
// A journal beside the table while a live process holds the header lock is that process's own (a
// transaction that wrote blocks ahead of its commit keeps one for as long as it runs): nobody
// waits for it to end, the reader locks keep readers off a write-back in progress.
void TDataTable::RollBackHotJournalAsWriter() {
    if (!exclusive_ && !transaction_.HeaderLockHeld()) {
        if (!dataFile_->TryLockHeader()) return;
        dataFile_->UnlockHeader();
    }
    try {
        BeginWrite();
    } catch (const EOSTRELEngineError& error) {
        if (error.ErrorCode() != errGeneralLockFailure) throw;
        return;
    }
    EndWrite();
}

void TDataTable::EndReaderBracket(bool& flag, std::uint16_t& indexId, std::uint16_t& blobId) {
    if (!flag || SkipsLocks()) return;
    bool released = true;
    if (blobId != 0) released = blobFile_->UnlockReader(blobId);
    released = indexFile_->UnlockReader(indexId) && released;
    flag = false;
    indexId = blobId = 0;
    if (!released) Raise(errCannotUnlock);
}

bool TDataTable::BeginRead() {
    if (AnyLockHeld() || SkipsLocks()) return false;
    return BeginReaderBracket(readLock_, readIndexId_, readBlobId_);
}

void TDataTable::EndRead() {
    EndReaderBracket(readLock_, readIndexId_, readBlobId_);
}

bool TDataTable::BeginChangeCheck() {
    if (AnyLockHeld() || SkipsLocks()) return false;
    return BeginReaderBracket(changeCheckLock_, changeCheckIndexId_, changeCheckBlobId_);
}

void TDataTable::EndChangeCheck() {
    EndReaderBracket(changeCheckLock_, changeCheckIndexId_, changeCheckBlobId_);
}

// ---- write bracket -------------------------------------------------------------------------

bool TDataTable::BeginWrite() {
    if (writeLock_ || SkipsLocks()) return false;
    AcquiredLocks held;
    const bool transactionHeader = transaction_.HeaderLockHeld();
    if (!transactionHeader) {
        if (!dataFile_->LockHeader()) Raise(errGeneralLockFailure);
        held.Add([this] { return dataFile_->UnlockHeader(); });
    }
    if (!indexFile_->LockWriter()) Raise(errGeneralLockFailure);
    held.Add([this] { return indexFile_->UnlockWriter(); });
    if (BlobInUse()) {
        if (!blobFile_->LockWriter()) Raise(errGeneralLockFailure);
        held.Add([this] { return blobFile_->UnlockWriter(); });
    }
    const bool changed = transactionHeader ? false : RollBackHotJournal() || DetectChanges();
    held.Keep();
    writeLock_ = true;
    return changed;
}

void TDataTable::EndWrite() {
    if (!writeLock_ || SkipsLocks()) return;
    bool released = true;
    if (BlobInUse()) released = blobFile_->UnlockWriter();
    released = indexFile_->UnlockWriter() && released;
    if (!transaction_.HeaderLockHeld()) released = dataFile_->UnlockHeader() && released;
    writeLock_ = false;
    if (!released) Raise(errGeneralLockFailure);
}

// ---- record locks --------------------------------------------------------------------------

bool TDataTable::RecordLocksSuspended() const {
    return tableLock_ || (exclusive_ && !transaction_.Active()) || filesReadOnly_;
}

bool TDataTable::LockRecord(std::int32_t recordNumber) {
    if (escalation_.held) {
        // Covered by the table lock. A record held before keeps its own lock past the end
        // unless it is unlocked again.
        if (recordNumber <= 0) Raise(errRecordInUse);
        ResizeBitmaps(recordNumber);
        if (processLocks_.IsSet(recordNumber)) deferredUnlocks_.Exclude(recordNumber);
        return false;
    }
    if (RecordLocksSuspended()) return false;
    if (recordNumber <= 0) Raise(errRecordInUse);
    ResizeBitmaps(recordNumber);
    if (transaction_.HeaderLockHeld() && processLocks_.IsSet(recordNumber)) {
        // Locked again after a deferred unlock: the end of the transaction must not release it.
        deferredUnlocks_.Exclude(recordNumber);
        return false;
    }
    bool changed = false;
    const bool checkWasOpen = changeCheckLock_;
    if (!exclusive_ && !StrictChangeDetection()) changed = BeginChangeCheck();
    if (!RetryUserLock([&] { return dataFile_->LockRecord(recordNumber); })) {
        // The cursor ends the change check once it has read the record it locked; a refused
        // lock reads nothing, so the reader locks opened for it go at once.
        if (!checkWasOpen) EndChangeCheck();
        Raise(errRecordInUse);
    }
    processLocks_.Include(recordNumber);
    deferredUnlocks_.Exclude(recordNumber);
    if (transaction_.HeaderLockHeld() && !exclusive_) EscalateWhenManyRecordsLocked();
    return changed;
}

void TDataTable::UnlockRecord(std::int32_t recordNumber) {
    if (escalation_.held) {
        if (recordNumber <= 0) Raise(errCannotUnlock);
        ResizeBitmaps(recordNumber);
        if (processLocks_.IsSet(recordNumber)) deferredUnlocks_.Include(recordNumber);
        return;
    }
    if (RecordLocksSuspended()) return;
    if (recordNumber <= 0) Raise(errCannotUnlock);
    ResizeBitmaps(recordNumber);
    if (transaction_.HeaderLockHeld()) {
        deferredUnlocks_.Include(recordNumber);
        return;
    }
    if (!processLocks_.IsSet(recordNumber) || !dataFile_->UnlockRecord(recordNumber))
        Raise(errCannotUnlock);
    processLocks_.Exclude(recordNumber);
}

// Highest record first: its byte is the lowest offset still locked, where the kernel's walk over
// the file's lock list stops at once. The other way round each release walks past every byte
// still held, which grows with the square of the records a transaction locked.
void TDataTable::UnlockRecords(bool deferredOnly) {
    bool released = true;
    std::int32_t record = processLocks_.Size() + 1;
    std::int32_t position = 0;
    while (processLocks_.FindPrior(record, 1, position)) {
        if (deferredOnly && !deferredUnlocks_.IsSet(record)) continue;
        released = dataFile_->UnlockRecord(record) && released;
        processLocks_.Exclude(record);
        deferredUnlocks_.Exclude(record);
    }
    if (!released) Raise(errCannotUnlock);
}

bool TDataTable::IsRecordLocked(std::int32_t recordNumber) {
    if (tableLock_) return true;
    if (recordNumber <= 0) return false;
    ResizeBitmaps(recordNumber);
    if (processLocks_.IsSet(recordNumber)) return true;
    if (!dataFile_->LockRecord(recordNumber)) return true;
    dataFile_->UnlockRecord(recordNumber);
    return false;
}

// ---- lock escalation -----------------------------------------------------------------------

// Inside a transaction every record lock is kept until its end, and each byte-range call walks
// the kernel's list of the locks held on the file: a transaction changing many records would
// spend its time there. Past the threshold the table lock is tried once, without waiting; when
// another user holds a record or the table, record locks go on as before. A transaction that
// escalated before an intermediate commit (a statement committing at its interval) goes on
// locking as many records: the next stretch tries at its first record lock.
void TDataTable::EscalateWhenManyRecordsLocked() {
    const int threshold = CurrentEngineSettings().recordLocksBeforeTableLock;
    if (threshold <= 0 || escalation_.tried) return;
    if (!escalation_.heldEarlier && ++escalation_.recordLocks <= threshold) return;
    escalation_.tried = true;
    if (!LockTableAroundHeldRecords()) return;
    escalation_.held = true;
    tableLock_ = true;
}

// The table range is taken in the pieces between the record bytes held (lowest offset, that is
// highest record, first); when a piece is refused, those taken go back and the records stay
// locked as they were.
bool TDataTable::LockTableAroundHeldRecords() {
    std::vector<LockedRange> pieces;
    const auto lockUpTo = [&](std::int64_t start, std::int64_t end) {
        if (start > end) return true;
        if (!dataFile_->LockRegion(start, end - start + 1, true)) return false;
        pieces.push_back({start, end - start + 1});
        return true;
    };
    bool granted = true;
    std::int64_t next = kTableLockOffset;
    std::int32_t record = processLocks_.Size() + 1;
    std::int32_t position = 0;
    while (granted && processLocks_.FindPrior(record, 1, position)) {
        const std::int64_t byte = kRecordLockBase - record;
        granted = lockUpTo(next, byte - 1);
        next = byte + 1;
    }
    granted = granted && lockUpTo(next, kRecordLockBase - 1);
    if (granted) {
        escalation_.pieces = std::move(pieces);
        return true;
    }
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece)
        dataFile_->LockRegion(piece->start, piece->length, false);
    return false;
}

void TDataTable::EndLockEscalation() {
    const bool heldEarlier = escalation_.held || escalation_.heldEarlier;
    if (!escalation_.held) {
        escalation_ = {};
        escalation_.heldEarlier = heldEarlier;
        return;
    }
    bool released = true;
    for (const LockedRange& piece : escalation_.pieces)
        released = dataFile_->LockRegion(piece.start, piece.length, false) && released;
    escalation_ = {};
    escalation_.heldEarlier = heldEarlier;
    tableLock_ = false;
    if (!released) Raise(errCannotUnlock);
}

void TDataTable::StartLockEscalation() {
    EndLockEscalation();
    escalation_.heldEarlier = false;
}

// ---- table lock ----------------------------------------------------------------------------

bool TDataTable::LockTable() {
    if (RecordLocksSuspended()) return false;
    if (!RetryUserLock([&] { return dataFile_->LockTable(); })) Raise(errTableLocked);
    tableLock_ = true;
    // Inside a transaction no other process can have written (every writer needs the header
    // lock), while the counters in memory are ahead of the disk: a check would take the
    // transaction's own changes for another's and drop them.
    if (exclusive_ || transaction_.HeaderLockHeld()) return false;
    return DetectChanges();
}

void TDataTable::UnlockTable() {
    if (!tableLock_ || transaction_.HeaderLockHeld() || exclusive_ || filesReadOnly_) return;
    const bool released = dataFile_->UnlockTable();
    tableLock_ = false;
    if (!released) Raise(errCannotUnlock);
}

void TDataTable::ReleaseTableLock() {
    if (escalation_.held) return EndLockEscalation();
    if (!tableLock_) return;
    tableLock_ = false;
    if (!dataFile_->UnlockTable()) Raise(errCannotUnlock);
}

bool TDataTable::IsTableLocked() {
    if (tableLock_) return true;
    if (!dataFile_->LockTable()) return true;
    dataFile_->UnlockTable();
    return false;
}

// ---- semaphores ----------------------------------------------------------------------------

bool TDataTable::LockSemaphore(std::int32_t slot) {
    if (slot < kFirstSemaphore || slot > kLastSemaphore) return false;
    if (!RetryUserLock([&] { return dataFile_->LockSemaphore(slot); })) return false;
    semaphores_.set(static_cast<std::size_t>(slot));
    return true;
}

bool TDataTable::UnlockSemaphore(std::int32_t slot) {
    if (slot < kFirstSemaphore || slot > kLastSemaphore) return false;
    if (!dataFile_->UnlockSemaphore(slot)) return false;
    semaphores_.reset(static_cast<std::size_t>(slot));
    return true;
}

void TDataTable::ReleaseSemaphores() {
    for (std::int32_t slot = kFirstSemaphore; slot <= kLastSemaphore; ++slot)
        if (semaphores_.test(static_cast<std::size_t>(slot))) dataFile_->UnlockSemaphore(slot);
    semaphores_.reset();
}

}  // namespace koralind::engine

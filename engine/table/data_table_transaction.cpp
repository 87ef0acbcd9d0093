// The table's part of a transaction, and the write-back, discard and flush of its buffers.
//
// A transaction holds the data file's header lock from its start to its final commit or
// rollback. Every writer needs that lock, so no other process writes the table meanwhile, while
// readers still see the last committed state on disk. Inside the transaction nothing is written:
// WriteBuffers only moves the cached change counters so that the headers written at commit carry
// new ones. Unlocks asked for inside the transaction (records, and a table lock taken in it) are
// deferred until the header lock goes.

#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "engine/table/data_table.h"
#include "engine/table/journal_group.h"
#include "engine/table/journaled_write_back.h"

namespace koralind::engine {
namespace {

// Sets a flag for a scope and puts back what it held, on every path.
class FlagOverride {
public:
    FlagOverride(bool& flag, bool value) : flag_(flag), saved_(std::exchange(flag, value)) {}
    ~FlagOverride() { flag_ = saved_; }
    FlagOverride(const FlagOverride&) = delete;
    FlagOverride& operator=(const FlagOverride&) = delete;

private:
    bool& flag_;
    bool saved_;
};

}  // namespace

void TDataTable::StartTransaction() {
    if (readOnly_ || inTransaction_) return;
    if (exclusive_) WriteBuffers(false, false, false);
    inTransaction_ = true;
    headerLockHeld_ = false;
    try {
        LockHeaderForTransaction();
    } catch (...) {
        // Nothing was changed yet; a table left "in a transaction" without its header lock
        // would let a later rollback look like it undid something.
        inTransaction_ = false;
        throw;
    }
    AssertState();
}

void TDataTable::LockHeaderForTransaction() {
    if (headerLockHeld_ || filesReadOnly_) return;
    if (!dataFile_->LockHeader()) Raise(errGeneralLockFailure);
    tableLockedBeforeTransaction_ = tableLock_;
    headerLockHeld_ = true;
    if (exclusive_) return;
    try {
        if (!RollBackHotJournalUnderHeaderLock()) DetectChanges();
    } catch (...) {
        // The transaction does not start: its header lock must not stay behind.
        headerLockHeld_ = false;
        dataFile_->UnlockHeader();
        throw;
    }
}

void TDataTable::Rollback() {
    if (readOnly_ || !inTransaction_) return;
    inTransaction_ = false;
    try {
        DiscardBuffers(true, true);
    } catch (...) {
        ReleaseTransactionLocks();
        throw;
    }
    ReleaseTransactionLocks();
    AssertState();
}

// Inside a journal group (a commit over several tables) the writer locks, the deferred unlocks
// and, at the final commit, the header lock are kept until the group ends: until then no other
// process may see or roll back this table's part of the commit. A group that rolls back drops
// the buffers, which hold what the files no longer do.
void TDataTable::Commit(bool endTransaction) {
    if (readOnly_ || !inTransaction_) return;
    TJournalGroup* group = directory_.JournalGroup();
    if (!endTransaction) {
        const auto releaseUnlocks = [this] {
            FlagOverride outside(inTransaction_, false);
            FlagOverride released(headerLockHeld_, false);
            CarryOutDeferredUnlocks();
        };
        BeginWrite();
        {
            FlagOverride outside(inTransaction_, false);
            try {
                FlagOverride durable(durableWriteBack_, true);
                // The caches let go of what they hold above their limits, as at a final commit:
                // grown for the interval just written, they would keep every record of it, and
                // each record the next interval adds would shift all of them in the cache's
                // sorted list.
                WriteBuffers(true, true, true);
                FlushUnjournaledBuffers();
            } catch (...) {
                EndWrite();
                throw;
            }
        }
        if (group != nullptr) {
            // As without a group, unlocks wait for a commit that went through.
            group->AtEnd([this, releaseUnlocks](bool committed) {
                EndGroupedCommit(committed, [&] {
                    if (committed) releaseUnlocks();
                });
            });
            return;
        }
        try {
            releaseUnlocks();
        } catch (...) {
            EndWrite();
            throw;
        }
        EndWrite();
        AssertState();
        return;
    }
    inTransaction_ = false;
    try {
        BeginWrite();
        try {
            FlagOverride durable(durableWriteBack_, true);
            WriteBuffers(true, true, true);
            FlushUnjournaledBuffers();
        } catch (...) {
            EndWrite();
            throw;
        }
        if (group != nullptr) {
            group->AtEnd([this](bool committed) {
                EndGroupedCommit(committed, [this] { ReleaseTransactionLocks(); });
            });
            return;
        }
        EndWrite();
    } catch (...) {
        // The transaction is over either way. What it changed and did not write is lost, as in
        // a rollback: left in the buffers, it would show to every cursor of the table and go to
        // the files with the next write-back. Keeping the header lock until the files close
        // would shut every other writer out.
        try {
            DiscardBuffers(true, true);
        } catch (...) {
            // The commit's failure is the one to report.
        }
        ReleaseTransactionLocks();
        throw;
    }
    ReleaseTransactionLocks();
    AssertState();
}

void TDataTable::EndGroupedCommit(bool committed, const std::function<void()>& release) {
    std::exception_ptr failure;
    if (!committed) {
        try {
            DiscardBuffers(true, true);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    try {
        EndWrite();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    release();
    if (failure) std::rethrow_exception(failure);
    AssertState();
}

void TDataTable::ReleaseTransactionLocks() {
    if (headerLockHeld_ && !filesReadOnly_) {
        const bool released = dataFile_->UnlockHeader();
        headerLockHeld_ = false;
        if (!released) Raise(errGeneralLockFailure);
    }
    CarryOutDeferredUnlocks();
}

void TDataTable::CarryOutDeferredUnlocks() {
    if (exclusive_) return;
    if (tableLock_ && !tableLockedBeforeTransaction_) UnlockTable();
    if (!tableLock_) UnlockRecords(true);
}

// ---- buffers -------------------------------------------------------------------------------

void TDataTable::WriteBuffers(bool trim, bool forceDataHeader, bool forceIndexHeader) {
    if (readOnly_ || !filesOpen_) return;
    if (inTransaction_) {
        dataFile_->BumpChangeCounter();
        indexFile_->BumpChangeCounter();
        if (BlobInUse()) blobFile_->BumpChangeCounter();
        modified_ = true;
        return;
    }
    WriteBackFiles(trim, forceDataHeader, forceIndexHeader);
}

// A disk table's write-back is all-or-nothing across its files (see WriteBackThroughJournal);
// files written through are synced at every write, so their journal must be synced first too.
void TDataTable::WriteBackFiles(bool trim, bool forceDataHeader, bool forceIndexHeader) {
    const auto writeBack = [&] { WriteBackFilesInPlace(trim, forceDataHeader, forceIndexHeader); };
    // A temporary table does not outlive its process, so no crash can leave it half written.
    if (inMemory_ || temporary_) return writeBack();
    std::vector<TFileHandler*> handlers = {dataFile_.get(), indexFile_.get()};
    if (BlobInUse()) handlers.push_back(blobFile_.get());
    try {
        TJournaledWriteBackOptions options;
        options.Durable = durableWriteBack_ || Session().ForceBufferFlush;
        options.Group = directory_.JournalGroup();
        WriteBackThroughJournal(handlers, options, writeBack);
    } catch (...) {
        // The files are as before the write-back again (or a hot journal will make them so),
        // while the caches took its writes as made: written later, they would leave a table
        // made half of each. What the failed write-back held is lost, as a failed commit's is.
        try {
            DiscardBuffers(true, true);
        } catch (...) {
            // The write-back's failure is the one to report.
        }
        throw;
    }
}

void TDataTable::WriteBackFilesInPlace(bool trim, bool forceDataHeader, bool forceIndexHeader) {
    dataFile_->FlushRecords();
    dataFile_->WriteHeader(forceDataHeader);
    dataFile_->WriteDescriptors();
    if (trim) dataFile_->TrimCache();
    indexFile_->WritePages();
    indexFile_->WriteHeader(forceIndexHeader);
    if (trim) indexFile_->TrimCaches(true);
    if (BlobInUse()) {
        blobFile_->WriteBlocks();
        blobFile_->WriteHeader(forceDataHeader);
        if (trim) blobFile_->TrimCache();
    }
}

void TDataTable::DiscardBuffers(bool trim, bool rereadHeaders) {
    if (!filesOpen_) return;
    dataFile_->ClearCache();
    if (trim) dataFile_->TrimCache();
    indexFile_->DiscardPages(true);
    if (trim) indexFile_->TrimCaches(true);
    if (BlobInUse()) {
        blobFile_->DiscardBlocks();
        if (trim) blobFile_->TrimCache();
    }
    if (!rereadHeaders) return;
    dataFile_->ReadHeader();
    indexFile_->ReadHeader();
    if (BlobInUse()) blobFile_->ReadHeader();
    rereadHeaders_ = false;
    ResizeBitmaps();
}

// A durable journaled write-back has synced each file it wrote before its commit point; a
// second sync would only cost. The files of a write-back past the journal still need one.
void TDataTable::FlushUnjournaledBuffers() {
    if (inMemory_ || temporary_) FlushBuffers();
}

void TDataTable::FlushBuffers() {
    if (readOnly_ || !filesOpen_ || Session().ForceBufferFlush) return;
    dataFile_->Flush();
    indexFile_->Flush();
    if (BlobInUse()) blobFile_->Flush();
}

}  // namespace koralind::engine

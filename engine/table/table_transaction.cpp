// A table's part of a transaction (see table_transaction.h).

#include "engine/table/table_transaction.h"

#include <exception>
#include <functional>

#include "engine/base/engine_error_codes.h"
#include "engine/blob/blob_file.h"
#include "engine/data/data_file.h"
#include "engine/index/index_file.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_table.h"
#include "engine/table/journal_group.h"
#include "platform/scoped_value.h"

namespace koralind::engine {

void TTableTransaction::Start() {
    if (table_.readOnly_ || active_) return;
    if (table_.exclusive_) table_.WriteBuffers();
    active_ = true;
    headerLockHeld_ = false;
    changed_ = false;
    try {
        LockHeader();
    } catch (...) {
        // Nothing was changed yet; a table left "in a transaction" without its header lock
        // would let a later rollback look like it undid something.
        active_ = false;
        throw;
    }
    table_.AssertState();
}

// A header changed without a write-back (an auto-increment value taken ahead) counts too.
bool TTableTransaction::Changed() const {
    if (changed_ || table_.exclusive_ || table_.inMemory_ || table_.temporary_) return true;
    if (!table_.filesOpen_) return false;
    return table_.dataFile_->HeaderModified() || table_.indexFile_->HeaderModified() ||
           (table_.BlobInUse() && table_.blobFile_->HeaderModified());
}

void TTableTransaction::LockHeader() {
    if (headerLockHeld_ || table_.filesReadOnly_) return;
    if (!table_.dataFile_->LockHeader()) table_.Raise(errGeneralLockFailure);
    tableLockedBefore_ = table_.tableLock_;
    table_.StartLockEscalation();
    headerLockHeld_ = true;
    if (table_.exclusive_) return;
    try {
        if (!table_.RollBackHotJournalUnderHeaderLock()) table_.DetectChanges();
    } catch (...) {
        // The transaction does not start: its header lock must not stay behind.
        headerLockHeld_ = false;
        table_.dataFile_->UnlockHeader();
        throw;
    }
}

void TTableTransaction::Rollback() {
    if (table_.readOnly_ || !active_) return;
    active_ = false;
    try {
        table_.RollBackTransactionGrowth();
        table_.DiscardBuffers({.Trim = true, .RereadHeaders = true});
    } catch (...) {
        ReleaseLocks();
        throw;
    }
    ReleaseLocks();
    table_.AssertState();
}

// Inside a journal group (a commit over several tables) the writer locks, the deferred unlocks
// and, at the final commit, the header lock are kept until the group ends: until then no other
// process may see or roll back this table's part of the commit. A group that rolls back drops
// the buffers, which hold what the files no longer do.
//
// A table the transaction only read (the source of an INSERT ... SELECT committing at its
// interval) has nothing to write: its headers written again would only cost a journal and a
// sync of each of its files, and a journal group of the tables that did change.
void TTableTransaction::Commit(bool endTransaction) {
    if (table_.readOnly_ || !active_) return;
    TJournalGroup* group = table_.directory_.JournalGroup();
    const auto releaseUnlocks = [this] {
        platform::TScopedValue<bool> outside(active_, false);
        platform::TScopedValue<bool> released(headerLockHeld_, false);
        CarryOutDeferredUnlocks();
    };
    if (!Changed()) {
        if (!endTransaction) return releaseUnlocks();
        active_ = false;
        ReleaseLocks();
        table_.AssertState();
        return;
    }
    if (!endTransaction) {
        TableWriteScope write(table_);
        {
            platform::TScopedValue<bool> outside(active_, false);
            platform::TScopedValue<bool> durable(durableWriteBack_, true);
            platform::TScopedValue<bool> keepsJournal(keepsJournal_, true);
            // The caches let go of what they hold above their limits, as at a final commit:
            // grown for the interval just written, they would keep every record of it, and each
            // record the next interval adds would shift all of them in the cache's sorted list.
            table_.WriteBuffers({.Trim = true,
                                 .ForceDataHeader = true,
                                 .ForceIndexHeader = true,
                                 .ForceBlobHeader = true});
            table_.FlushUnjournaledBuffers();
        }
        changed_ = false;
        if (group != nullptr) {
            // As without a group, unlocks wait for a commit that went through.
            group->AtEnd([this, releaseUnlocks](bool committed) {
                EndGroupedCommit(committed, [&] {
                    if (committed) releaseUnlocks();
                });
            });
            return write.KeepOpen();
        }
        releaseUnlocks();
        write.End();
        table_.AssertState();
        return;
    }
    active_ = false;
    try {
        TableWriteScope write(table_);
        {
            platform::TScopedValue<bool> durable(durableWriteBack_, true);
            table_.WriteBuffers({.Trim = true,
                                 .ForceDataHeader = true,
                                 .ForceIndexHeader = true,
                                 .ForceBlobHeader = true});
            table_.FlushUnjournaledBuffers();
        }
        if (group != nullptr) {
            group->AtEnd([this](bool committed) {
                EndGroupedCommit(committed, [this] { ReleaseLocks(); });
            });
            return write.KeepOpen();
        }
        write.End();
    } catch (...) {
        // The transaction is over either way. What it changed and did not write is lost, as in
        // a rollback: left in the buffers, it would show to every cursor of the table and go to
        // the files with the next write-back. Keeping the header lock until the files close
        // would shut every other writer out.
        try {
            table_.RollBackTransactionGrowth();
            table_.DiscardBuffers({.Trim = true, .RereadHeaders = true});
        } catch (...) {
            // The commit's failure is the one to report.
        }
        ReleaseLocks();
        throw;
    }
    ReleaseLocks();
    table_.AssertState();
}

void TTableTransaction::EndGroupedCommit(bool committed, const std::function<void()>& release) {
    std::exception_ptr failure;
    if (!committed) {
        try {
            table_.DiscardBuffers({.Trim = true, .RereadHeaders = true});
        } catch (...) {
            failure = std::current_exception();
        }
    }
    try {
        table_.EndWrite();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    release();
    if (failure) std::rethrow_exception(failure);
    table_.AssertState();
}

void TTableTransaction::ReleaseLocks() {
    if (headerLockHeld_ && !table_.filesReadOnly_) {
        const bool released = table_.dataFile_->UnlockHeader();
        headerLockHeld_ = false;
        if (!released) table_.Raise(errGeneralLockFailure);
    }
    CarryOutDeferredUnlocks();
}

void TTableTransaction::CarryOutDeferredUnlocks() {
    if (table_.exclusive_) return;
    table_.EndLockEscalation();
    if (table_.tableLock_ && !tableLockedBefore_) table_.UnlockTable();
    if (!table_.tableLock_) table_.UnlockRecords(true);
}

void TTableTransaction::DropHeaderLock() {
    if (!headerLockHeld_) return;
    headerLockHeld_ = false;
    table_.dataFile_->UnlockHeader();
}

}  // namespace koralind::engine

#pragma once

#include <functional>

namespace koralind::engine {

class TDataTable;

// A table's part of a transaction: whether it is in one, whether it holds the data file's header
// lock for it, and the moves between those states.
//
// A transaction holds the header lock from its start to its final commit or rollback. Every
// writer needs that lock, so no other process writes the table meanwhile, while readers still see
// the last committed state on disk. Unlocks asked for inside the transaction (records, and a
// table lock taken in it) are deferred until the header lock goes.
//
// States (the table checks them in its AssertState):
//  - outside: not Active, no header lock;
//  - inside: Active; the header lock is held unless the files are read-only.
// Start moves outside -> inside, Commit(true) and Rollback back; Commit(false) writes everything
// so far and stays inside.
class TTableTransaction {
public:
    explicit TTableTransaction(TDataTable& table) : table_(table) {}
    TTableTransaction(const TTableTransaction&) = delete;
    TTableTransaction& operator=(const TTableTransaction&) = delete;

    bool Active() const { return active_; }
    bool HeaderLockHeld() const { return headerLockHeld_; }
    bool HoldsHeaderLock() const { return active_ && headerLockHeld_; }
    // Set for the write-back of a commit: its journal is synced before the files are written.
    bool DurableWriteBack() const { return durableWriteBack_; }
    // Set for the write-back of an intermediate commit: the transaction goes on, and its next
    // commit writes its journal over this one's.
    bool KeepsJournal() const { return keepsJournal_; }
    // Whether the table may hold changes the next commit has to write: a change asked for a
    // write-back since the start or the last commit, or a header is modified. Only a table whose
    // every change does so (a shared disk table) can be known to hold none.
    bool Changed() const;
    // A change inside the transaction, kept in the caches until the commit.
    void NoteChange() { changed_ = true; }

    // 10249 when the header lock cannot be had; the table is then not in a transaction.
    void Start();
    // endTransaction false: an intermediate commit, which writes and flushes everything so far
    // and stays in the transaction.
    void Commit(bool endTransaction);
    void Rollback();
    // The table gives up every lock at its last close: the header lock goes without the
    // deferred unlocks, which the close carries out itself.
    void DropHeaderLock();
    // The files are closed: no lock is held any more.
    void ForgetHeaderLock() { headerLockHeld_ = false; }

private:
    void LockHeader();
    // Releases the header lock, then carries out the table and record unlocks that waited for it.
    void ReleaseLocks();
    // The end of this table's part of a commit over several tables (see TJournalGroup): the
    // writer locks go, then release runs; without committed the buffers are dropped first.
    void EndGroupedCommit(bool committed, const std::function<void()>& release);
    void CarryOutDeferredUnlocks();

    TDataTable& table_;
    bool active_ = false;
    bool headerLockHeld_ = false;
    bool tableLockedBefore_ = false;
    bool durableWriteBack_ = false;
    bool keepsJournal_ = false;
    bool changed_ = false;
};

}  // namespace koralind::engine

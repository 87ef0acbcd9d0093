// Table locks, the shared read lock of a statement and semaphores as the cursor offers them.

#include "engine/base/engine_error.h"
#include "engine/cursor/data_cursor.h"
#include "engine/table/data_table.h"

namespace koralind::engine {

// Forwards lock calls to the table and brings the cursor up to date where taking a lock reveals
// changes. LockTable and BeginRead save a bookmark before locking, then recompute the visible
// records and return to it only if something changed. The unlocking and semaphore calls leave the
// position alone.
bool TDataCursor::RecordIsLocked() {
    RequireOpen();
    TCursorOperation operation(*this);
    return operation.Finish(table_->IsRecordLocked(CurrentRecordNumber()));
}

bool TDataCursor::LockTable() {
    RequireOpen();
    TCursorOperation operation(*this);
    TBookmark bookmark(static_cast<std::size_t>(GetBookmarkSize()));
    GetBookmark(bookmark.data());
    bool changed = table_->LockTable();
    // TableChanged stands first so that it runs even when changed is already true: it also saves
    // the new counters.
    changed = TableChanged() || changed;
    if (!changed) return operation.Finish(false);
    RecomputeVisibleState();
    return operation.Finish(GotoBookmark(bookmark.data(), true, true));
}

void TDataCursor::UnlockTable() {
    RequireOpen();
    table_->UnlockTable();
}

bool TDataCursor::TableIsLocked() {
    RequireOpen();
    return table_->IsTableLocked();
}

bool TDataCursor::BeginRead() {
    RequireOpen();
    TBookmark bookmark(static_cast<std::size_t>(GetBookmarkSize()));
    GetBookmark(bookmark.data());
    bool changed = table_->BeginRead();
    changed = TableChanged() || changed;
    if (!changed) return false;
    // Begun only after the read lock is taken, so ending the operation leaves that lock in place
    // until EndRead.
    TCursorOperation operation(*this);
    RecomputeVisibleState();
    return operation.Finish(GotoBookmark(bookmark.data(), true, true));
}

void TDataCursor::EndRead() {
    RequireOpen();
    table_->EndRead();
}

bool TDataCursor::LockSemaphore(std::int32_t n) {
    RequireOpen();
    // A number out of range answers false without reaching the table.
    if (n < TDataTable::kFirstSemaphore || n > TDataTable::kLastSemaphore) return false;
    return table_->LockSemaphore(n);
}

bool TDataCursor::UnlockSemaphore(std::int32_t n) {
    RequireOpen();
    if (n < TDataTable::kFirstSemaphore || n > TDataTable::kLastSemaphore) return false;
    return table_->UnlockSemaphore(n);
}

}  // namespace koralind::engine

// Record locks as a cursor takes them: the file lock through the table, and the process-wide
// set of records that cursors of this process hold, so that two cursors of one process exclude
// each other like two processes do.

#include "engine/base/engine_error.h"
#include "engine/cursor/data_cursor.h"
#include "engine/table/data_table.h"

namespace koralind::engine {

void TDataCursor::LockRecord(std::int32_t recordNumber) {
    RequireOpen();
    const std::int32_t number = recordNumber == 0 ? CurrentRecordNumber() : recordNumber;
    if (number <= 0) Raise(errRecordInUse);
    if (table_->IsCursorLocked(number)) Raise(errRecordInUse);
    TCursorOperation operation(*this);
    TBookmark bookmark(static_cast<std::size_t>(GetBookmarkSize()));
    GetBookmark(bookmark.data());
    const bool checkWasOpen = table_->ChangeCheckLockHeld();
    bool changed = table_->LockRecord(number);
    table_->SetCursorLocked(number, true);
    changed = TableChanged() || changed;
    if (changed) {
        RecomputeVisibleState();
        GotoBookmark(bookmark.data(), true, true);
    }
    if (!checkWasOpen && table_->ChangeCheckLockHeld()) table_->EndChangeCheck();
    operation.End();
}

void TDataCursor::UnlockRecord(std::int32_t recordNumber) {
    RequireOpen();
    const std::int32_t number = recordNumber == 0 ? CurrentRecordNumber() : recordNumber;
    if (number <= 0) Raise(errCannotUnlock);
    table_->UnlockRecord(number);
    table_->SetCursorLocked(number, false);
}

}  // namespace koralind::engine

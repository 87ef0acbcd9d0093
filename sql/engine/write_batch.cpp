/*
 * Opens a write scope after a written row, counts the rows that follow and closes the scope at the
 * limit.
 */
#include "sql/engine/write_batch.h"

namespace koralind::sql {

bool TWriteBatch::CanOpen() const {
    return table_.HeaderLockHeld() && !table_.WriteLockHeld() && !table_.ReadLockHeld() &&
           !table_.ChangeCheckLockHeld();
}

void TWriteBatch::RowWritten() {
    if (scope_) {
        // The row that opened the batch is not counted: with maxRows_ 3 it ends after the third
        // row that follows.
        if (++rows_ >= maxRows_) End();
        return;
    }
    if (!CanOpen()) return;
    scope_.emplace(table_);
    rows_ = 0;
}

void TWriteBatch::End() {
    if (!scope_) return;
    try {
        scope_->End();
    } catch (...) {
        scope_.reset();
        throw;
    }
    scope_.reset();
}

}  // namespace koralind::sql

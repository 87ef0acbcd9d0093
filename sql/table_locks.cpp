// Table and record locks and user semaphores, shared with the other users of the table through
// the engine's lock regions.

#include "engine/cursor/data_cursor.h"
#include "sql/table.h"

namespace koralind::sql {

void TOSTRELTable::LockTable() {
    CheckActive();
    Handle()->LockTable();
}

void TOSTRELTable::UnlockTable() {
    CheckActive();
    Handle()->UnlockTable();
}

bool TOSTRELTable::TableIsLocked() {
    CheckActive();
    return Handle()->TableIsLocked();
}

bool TOSTRELTable::RecordIsLocked() {
    CheckActive();
    UpdateCursorPos();
    return Handle()->RecordIsLocked();
}

bool TOSTRELTable::LockSemaphore(std::int32_t slot) {
    CheckActive();
    return Handle()->LockSemaphore(slot);
}

bool TOSTRELTable::UnlockSemaphore(std::int32_t slot) {
    CheckActive();
    return Handle()->UnlockSemaphore(slot);
}

}  // namespace koralind::sql

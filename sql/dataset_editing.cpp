// New records, edits, posts and deletes of the dataset. The record being edited stays locked
// in the table from InternalEdit until it is posted, cancelled or deleted.

#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/cursor/data_cursor.h"
#include "sql/dataset.h"

namespace koralind::sql {
namespace {

using namespace platform::db;

// GetRecNo returns this for a record still being inserted, because InitRecord stores it where
// GetRecord puts the cursor's number.
constexpr std::int32_t kInsertedRecordNumber = -1;

}  // namespace

void TOSTRELDataSet::InitRecord(TRecordBuffer buffer) {
    TDataSet::InitRecord(buffer);
    SetBookmarkFlag(buffer, bfInserted);
    engine::PutI32({buffer + recInfoOffset_, kRecInfoSize}, 0, kInsertedRecordNumber);
}

void TOSTRELDataSet::InternalInitRecord(TRecordBuffer buffer) {
    Cursor().InitRecord(buffer);
}

void TOSTRELDataSet::ClearCalcFields(TRecordBuffer buffer) {
    // The calculated fields lie directly behind the engine record, so clearing starts at
    // recordSize_ and leaves the stored values alone.
    std::memset(buffer + recordSize_, 0, CalcFieldsSize());
}

// Without a current record (an empty table) the new record keeps its defaults.
void TOSTRELDataSet::DoOnNewRecord() {
    if (copyOnAppend_) {
        // The engine copies from the record its cursor stands on, so the position is settled
        // first. The copy precedes the base step so that values set there replace the copied ones.
        UpdateCursorPos();
        Cursor().CopyCurrentRecord(ActiveBuffer());
    }
    TDataSet::DoOnNewRecord();
}

void TOSTRELDataSet::InternalEdit() {
    UpdateCursorPos();
    // The record is read again as it is locked, so the edit starts from the stored values and not
    // from what the buffer held before.
    engine::Check(Cursor().GetCurrentRecord(ActiveBuffer(), true));
}

void TOSTRELDataSet::InternalPost() {
    if (State() == dsEdit) {
        UpdateCursorPos();
        Cursor().ModifyRecord(ActiveBuffer(), true, true);
    } else {
        Cursor().InsertRecord(ActiveBuffer(), true);
    }
}

void TOSTRELDataSet::InternalAddRecord(TRecordBuffer buffer, bool) {
    Cursor().InsertRecord(buffer, true);
}

void TOSTRELDataSet::InternalDelete() {
    UpdateCursorPos();
    Cursor().DeleteRecord(ActiveBuffer(), true);
}

void TOSTRELDataSet::Post() {
    TDataSet::Post();
    if (State() == dsSetKey) LeaveKeyState(true);
}

void TOSTRELDataSet::Cancel() {
    TDataSet::Cancel();
    if (State() == dsSetKey) LeaveKeyState(false);
}

void TOSTRELDataSet::EnterKeyState(TKeyIndex index, bool clear) {
    CheckBrowseMode();
    keyBuffer_ = &KeyBuffer(index);
    // The copy is taken before any clearing, so LeaveKeyState(false) can bring back the earlier
    // key values even when clear was true.
    KeyBuffer(kiSave) = *keyBuffer_;
    if (clear) {
        keyBuffer_->Modified = false;
        keyBuffer_->FieldCount = 0;
        Cursor().ClearRecord(keyBuffer_->Record.data());
    }
    SetState(dsSetKey);
    SetModified(keyBuffer_->Modified);
    DataEvent(deDataSetChange);
}

void TOSTRELDataSet::LeaveKeyState(bool commit) {
    // Listeners are told first, so that a value they still hold back reaches the key buffer before
    // Modified is read or the saved copy is restored.
    DataEvent(deCheckBrowseMode);
    if (commit) {
        keyBuffer_->Modified = Modified();
    } else {
        *keyBuffer_ = KeyBuffer(kiSave);
    }
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
}

void TOSTRELDataSet::InternalCancel() {
    // InternalEdit is what locked the record; a cancelled insert has no such lock to release.
    if (State() == dsEdit) Cursor().UnlockRecord(0);
}

}  // namespace koralind::sql

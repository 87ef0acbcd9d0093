// Editing: dsBrowse -> dsEdit / dsInsert -> dsBrowse.

#include "platform/abort.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace koralind::platform::db {
namespace {

// Carries a dataset through its editing cycle: a record enters dsEdit or dsInsert, its fields
// change, and Post or Cancel brings the state back to dsBrowse. Before a new edit, insert or
// append starts, CheckBrowseMode finishes the one still pending. Editing, posting, cancelling and
// deleting first put the cursor on the active record, because the Internal calls work at the
// cursor. Afterwards Resync rebuilds the buffer window around the cursor, and the After handlers
// run last.
bool IsWriteState(TDataSetState state) {
    switch (state) {
        case dsEdit:
        case dsInsert:
        case dsSetKey:
        case dsCalcFields:
        case dsFilter:
        case dsNewValue:
        case dsInternalCalc:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Repeats the operation until it succeeds or the handler gives up: an action other than daFail or
// daAbort goes round the loop again. Without a handler the action stays daFail and the exception
// is rethrown. The cursor is placed anew for each attempt, since the failed call or the handler
// may have moved it.
void TDataSet::CheckOperation(const std::function<void()>& operation,
                              const TDataSetErrorEvent& errorEvent) {
    for (;;) {
        try {
            UpdateCursorPos();
            operation();
            return;
        } catch (EDatabaseError& error) {
            TDataAction action = daFail;
            if (errorEvent) errorEvent(this, error, action);
            if (action == daFail) throw;
            if (action == daAbort) Abort();
        }
    }
}

void TDataSet::Edit() {
    if (state_ == dsEdit || state_ == dsInsert) return;
    // An empty window has no record to edit, so the call becomes an insert, with the insert
    // handlers instead of the edit ones.
    if (recordCount_ == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    if (BeforeEdit) BeforeEdit(this);
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange);
    if (AfterEdit) AfterEdit(this);
}

void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    CheckCanModify();
    if (BeforeInsert) BeforeInsert(this);
}

void TDataSet::EndInsertAppend() {
    SetState(dsInsert);
    // An exception from DoOnNewRecord must not leave the dataset in dsInsert, so the state and the
    // window are restored before it goes on.
    try {
        DoOnNewRecord();
    } catch (...) {
        UpdateCursorPos();
        FreeFieldBuffers();
        SetState(dsBrowse);
        Resync({});
        throw;
    }
    // Values set by DoOnNewRecord do not count as changes; CheckBrowseMode therefore cancels an
    // untouched new record instead of posting it.
    modified_ = false;
    DataEvent(deDataSetChange);
    if (AfterInsert) AfterInsert(this);
}

void TDataSet::Insert() {
    BeginInsertAppend();
    const TBookmark before = GetBookmark();
    // The new record goes before the active one; with the cursor on that record, Cancel finds
    // it again.
    UpdateCursorPos();
    // Rotates the spare buffer into the active place. With three records and index 1 active,
    // buffer 3 moves to 1 and currentRecord_ goes from 1 to 2, still on the record that was
    // active.
    MoveBuffer(recordCount_, activeRecord_);
    TRecordBuffer buffer = ActiveBuffer();
    InitRecord(buffer);
    if (recordCount_ == 0) {
        SetBookmarkFlag(buffer, bfBOF);
    } else if (!before.empty()) {
        SetBookmarkData(buffer, before.data());
    }
    // In a full window the count stays as it is: the buffer of the last record has become the
    // spare one.
    if (recordCount_ < bufferCount_) ++recordCount_;
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    ClearBuffers();
    TRecordBuffer buffer = buffers_.at(0);
    InitRecord(buffer);
    SetBookmarkFlag(buffer, bfEOF);
    recordCount_ = 1;
    bof_ = false;
    // Each record fetched goes in front of the new one and raises activeRecord_, so the new record
    // ends up last in the window.
    GetPriorRecords();
    InternalLast();
    // The cursor now stands after the last record, where the new record's buffer says it is.
    currentRecord_ = activeRecord_;
    EndInsertAppend();
}

void TDataSet::UpdateRecord() {
    if (!IsWriteState(state_)) DatabaseError(SNotEditing, this);
    DataEvent(deUpdateRecord);
}

void TDataSet::Post() {
    UpdateRecord();
    if (state_ != dsEdit && state_ != dsInsert) return;
    DataEvent(deCheckBrowseMode);
    if (BeforePost) BeforePost(this);
    CheckOperation([this] { InternalPost(); }, OnPostError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    if (AfterPost) AfterPost(this);
}

void TDataSet::Cancel() {
    if (state_ != dsEdit && state_ != dsInsert) return;
    DataEvent(deCheckBrowseMode);
    if (BeforeCancel) BeforeCancel(this);
    UpdateCursorPos();
    InternalCancel();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    if (AfterCancel) AfterCancel(this);
}

void TDataSet::Delete() {
    CheckActive();
    if (state_ == dsInsert || state_ == dsSetKey) {
        Cancel();
        return;
    }
    if (recordCount_ == 0) DatabaseError(SDataSetEmpty, this);
    DataEvent(deCheckBrowseMode);
    if (BeforeDelete) BeforeDelete(this);
    DoBeforeScroll();
    CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    if (AfterDelete) AfterDelete(this);
    DoAfterScroll();
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(deCheckBrowseMode);
    switch (state_) {
        case dsEdit:
        case dsInsert:
            // UpdateRecord comes before the test of modified_, because data sources may write to
            // fields in response and so set it.
            UpdateRecord();
            if (modified_) {
                Post();
            } else {
                Cancel();
            }
            break;
        case dsSetKey:
            Post();
            break;
        default:
            break;
    }
}

void TDataSet::ClearFields() {
    if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey) {
        DatabaseError(SNotEditing, this);
    }
    DataEvent(deCheckBrowseMode);
    FreeFieldBuffers();
    InternalInitRecord(ActiveBuffer());
    if (state_ != dsSetKey) GetCalcFields(ActiveBuffer());
    DataEvent(deRecordChange);
}

void TDataSet::SetFields(std::span<const Variant> values) {
    // The count is checked before the first write, so a list that is too long changes no field.
    // Two values for five fields set the first two; an empty Variant leaves its field alone.
    if (values.size() > fields_.Count()) DatabaseError(SFieldIndexError, this);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!VarIsEmpty(values[i])) fields_[i]->SetAsVariant(values[i]);
    }
}

void TDataSet::InsertRecord(std::span<const Variant> values) {
    AddRecord(values, false);
}

void TDataSet::AppendRecord(std::span<const Variant> values) {
    AddRecord(values, true);
}

// Adds a record in one call, without leaving the dataset in dsInsert for the caller. Controls stay
// disabled throughout, and both exits enable them again to keep the nesting count balanced.
void TDataSet::AddRecord(std::span<const Variant> values, bool append) {
    BeginInsertAppend();
    if (!append) UpdateCursorPos();
    DisableControls();
    try {
        MoveBuffer(recordCount_, activeRecord_);
        try {
            TRecordBuffer buffer = ActiveBuffer();
            InitRecord(buffer);
            // Assigned directly rather than through SetState, as this state lasts only until the
            // record is added or the attempt fails.
            state_ = dsInsert;
            try {
                DoOnNewRecord();
                if (AfterInsert) AfterInsert(this);
                SetFields(values);
                if (BeforePost) BeforePost(this);
                InternalAddRecord(buffer, append);
            } catch (...) {
                FreeFieldBuffers();
                state_ = dsBrowse;
                modified_ = false;
                throw;
            }
            FreeFieldBuffers();
            state_ = dsBrowse;
            modified_ = false;
        } catch (...) {
            // Reverses the rotation above. This works because recordCount_ was not raised, so both
            // indexes are still the same.
            MoveBuffer(activeRecord_, recordCount_);
            throw;
        }
        Resync({});
        if (AfterPost) AfterPost(this);
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

}  // namespace koralind::platform::db

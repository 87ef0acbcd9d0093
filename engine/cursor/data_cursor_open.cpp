// Opening and closing a cursor, cloning it, and the change detection every operation begins
// with.

#include <algorithm>

#include "engine/base/engine_error.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/field_types.h"
#include "engine/index/stale_index_check.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "engine/table/data_table.h"

namespace koralind::engine {

void TDataCursor::Open() {
    if (open_) return;
    ownFields_.clear();
    TTableOpenRequest request;
    request.Exclusive = exclusive_;
    request.CloneOfExclusive = shareExclusive_;
    request.InMemory = inMemory_;
    request.Temporary = temporary_;
    request.SequentialAccess = sequentialAccess_;
    request.ResultTable = resultTable_;
    request.KeepIndexes = keepIndexes_;
    request.Repair = repairMode_;
    int result = 0;
    TDataTable* table = directory_.OpenTable(tableName_, request, result);
    if (result < 0 || table == nullptr) Raise(static_cast<std::uint16_t>(-result));
    table_ = table;
    filesReadOnly_ = table->FilesReadOnly();
    if (filesReadOnly_) readOnly_ = true;
    open_ = true;
    try {
        OpenSteps();
    } catch (...) {
        try {
            Close(true);
        } catch (const EOSTRELEngineError&) {
            // The open's own failure is the one to report.
        }
        throw;
    }
}

// A missing index file was created empty: its "Sys Deleted" index is rebuilt before the index
// header is checked, since only the rebuild marks the new file as one without a primary index.
// The headers are checked against the files only when the files were just read: a table that a
// transaction kept open for its next user holds changes the files do not show yet.
void TDataCursor::OpenSteps() {
    const bool check =
        !repairMode_ && !restructureMode_ && table_->OpenCount() == 1 && table_->FilesReadAtOpen();
    if (check) CheckDataHeader();
    if (table_->DataFile().Encrypted()) AskForPassword(table_->DataFile().GetPassword());
    if (!repairMode_ && table_->IndexRecreated()) RebuildSysDeletedIndex();
    if (check) CheckIndexHeaders();
    CopyTableState();
    recordImage_.assign(recordSize_, 0);
    pageCopy_ = table_->IndexFile().TakePage();
    sequence_ = 1;
    physicalRecord_ = 0;
    hasEntry_ = false;
    bof_ = eof_ = false;
    ResetRange();
    range_.SetRanks(1, table_->IndexFile().RecordCount());
    visible_.Clear();
    if (repairMode_) return;
    SelectIndex(keepIndexes_ ? kPhysicalOrder : kPrimaryIndex);
    TCursorOperation operation(*this);
    UpdateVisibleSetMode();
    RecomputeVisibleState();
    First();
    operation.End();
}

void TDataCursor::CheckDataHeader() {
    TableReadScope read(*table_);
    table_->DataFile().CheckHeader();
}

void TDataCursor::CheckIndexHeaders() {
    TableReadScope read(*table_);
    table_->IndexFile().CheckHeader();
    if (table_->BlobInUse()) table_->BlobFile().CheckHeader();
    // An index file put back from another state of the table would hide records and take keys
    // the table holds already: the table is refused until a repair rebuilds its indexes.
    if (FindStaleIndexSign(table_->IndexFile(), table_->DataFile()) != TStaleIndexSign::None)
        Raise(errIndexPagesCorrupt);
}

// The callback is expected to add a password to the session and answer true to try again.
void TDataCursor::AskForPassword(const std::string& password) const {
    while (!Session().HasPassword(password)) {
        if (!events_.Password || !events_.Password()) Raise(errPasswordRequired);
    }
}

void TDataCursor::CopyTableState() {
    const TDataFile& file = table_->DataFile();
    languageId_ = file.LanguageID();
    sortId_ = file.SortID();
    GetLanguageCharMap(languageId_, sortId_, collationBounds_);
    indexKeys_.Reset(table_, {languageId_, sortId_, collationBounds_[0], collationBounds_[255]});
    fieldCount_ = file.FieldCount();
    SaveChangeCounters();
    ownFields_.assign(file.Fields().begin(), file.Fields().end());
    fieldsDefined_ = false;
    // A calculated field has no place in the table's record: whatever offset the file names, its
    // place follows the record in the cursor's buffer, as for the fields a cursor defines.
    std::size_t size = file.RecordSize();
    for (TFieldDescriptor& field : ownFields_) {
        if (!field.Calculated) continue;
        field.Offset = static_cast<std::uint16_t>(std::min<std::size_t>(size, 0xFFFF));
        size += field.StoredSize + 1u;
    }
    if (size > 0xFFFF) Raise(errFieldLimits);
    recordSize_ = static_cast<std::uint16_t>(size);
    hasAutoIncField_ = hasValidation_ = hasDefaults_ = hasCalculatedFields_ = false;
    for (const TFieldDescriptor& field : ownFields_) {
        if (field.FieldType == fldInteger && field.SubType == fldstAutoInc) hasAutoIncField_ = true;
        if (field.Required || !field.MinValue.empty() || !field.MaxValue.empty())
            hasValidation_ = true;
        if (!field.DefaultValue.empty()) hasDefaults_ = true;
    }
}

void TDataCursor::Close(bool release) {
    if (!open_) return;
    FreeBlobs(true);
    ReleaseCursorState();
    TDataTable* table = table_;
    table_ = nullptr;
    int result = 0;
    try {
        result = directory_.CloseTable(table, release);
    } catch (...) {
        events_.ClearOnClose();
        open_ = false;
        throw;
    }
    events_.ClearOnClose();
    open_ = false;
    if (result < 0) Raise(static_cast<std::uint16_t>(-result));
}

void TDataCursor::ReleaseCursorState() {
    filters_.Clear();
    visible_.Clear();
    ResetRange();
    recordImage_.clear();
    walker_.reset();
    currentKey_.reset();
    indexKeys_.Reset(nullptr, {});
    if (pageCopy_ != nullptr) table_->IndexFile().ReturnPage(pageCopy_);
    pageCopy_ = nullptr;
    sequence_ = physicalRecord_ = 0;
    current_ = TEntryRef{};
    hasEntry_ = false;
    bof_ = eof_ = false;
    range_.SetRanks(0, 0);
    hasAutoIncField_ = hasValidation_ = hasDefaults_ = hasCalculatedFields_ = false;
    ownFields_.clear();
    fieldsDefined_ = false;
    languageId_ = sortId_ = 0;
    fieldCount_ = recordSize_ = 0;
    currentIndex_ = 0;
    indexDesc_ = TIndexDescriptor{};
    keyLength_ = keyFieldCount_ = 0;
    operationDepth_ = 0;
}

// ---- change detection ----------------------------------------------------------------------

void TDataCursor::SaveChangeCounters() {
    savedDataCounter_ = table_->DataFile().ChangeCounter();
    savedIndexCounter_ = table_->IndexFile().ChangeCounter();
    savedBlobCounter_ = table_->BlobInUse() ? table_->BlobFile().ChangeCounter() : 0;
}

bool TDataCursor::CountersDiffer() const {
    if (table_->DataFile().ChangeCounter() != savedDataCounter_) return true;
    if (table_->IndexFile().ChangeCounter() != savedIndexCounter_) return true;
    return table_->BlobInUse() && table_->BlobFile().ChangeCounter() != savedBlobCounter_;
}

bool TDataCursor::TableChanged() {
    if (!open_ || exclusive_ || filesReadOnly_) return false;
    if (!CountersDiffer()) return false;
    SaveChangeCounters();
    return true;
}

// The bookmark is taken from the cursor's own copies (page copy, record number), which the
// table's dropped caches do not touch.
void TDataCursor::ReturnToCurrentRecord() {
    TBookmark bookmark(static_cast<std::size_t>(GetBookmarkSize()));
    GetBookmark(bookmark.data());
    RecomputeVisibleState();
    if (bof_ || eof_) {
        GotoBookmark(bookmark.data(), true, true);
        return;
    }
    if (GotoBookmark(bookmark.data(), false, true) || bof_ || eof_) return;
    // The record is gone and the search went on to the next one: the next move forward must
    // arrive there, not pass it. (Gone as the last one, the cursor is on the crack after.)
    afterVanished_ = true;
}

bool TDataCursor::BeginOperation(bool strict) {
    RequireOpen();
    if (operationDepth_++ > 0) return false;
    try {
        readLockHeldBefore_ = table_->ReadLockHeld();
        bool changed = false;
        if (strict || Session().StrictChangeDetection) {
            changed = table_->BeginRead();
            changed = TableChanged() || changed;
        } else {
            changed = TableChanged();
        }
        if (changed || visible_.Owed()) ReturnToCurrentRecord();
        return changed;
    } catch (...) {
        try {
            EndOperation();
        } catch (const EOSTRELEngineError&) {
            // The first failure is the one to report.
        }
        throw;
    }
}

// Ends the read bracket that this operation opened, or that a page or record read of it opened
// on a cache miss; an enclosing caller's bracket stays.
void TDataCursor::EndOperation() {
    if (operationDepth_ == 0) return;
    if (--operationDepth_ > 0) return;
    if (table_ != nullptr && !readLockHeldBefore_ && table_->ReadLockHeld()) table_->EndRead();
}

bool TDataCursor::CheckForChangesAndReposition() {
    if (!open_) return false;
    bool changed = table_->BeginRead();
    changed = TableChanged() || changed;
    if (changed) ReturnToCurrentRecord();
    return changed;
}

void TDataCursor::Refresh() {
    RequireOpen();
    TCursorOperation operation(*this, true);
    if (!operation.Changed()) ReturnToCurrentRecord();
    operation.End();
}

// ---- clones --------------------------------------------------------------------------------

std::unique_ptr<TDataCursor> TDataCursor::CloneCursor() {
    TCursorOperation operation(*this);
    auto clone = std::make_unique<TDataCursor>(directory_);
    const std::string password = table_->DataFile().GetPassword();
    const bool lend = !password.empty() && !Session().HasPassword(password);
    if (lend) Session().AddPassword(password);
    try {
        clone->SetTableName(tableName_);
        clone->SetExclusive(exclusive_);
        clone->SetShareExclusive(exclusive_);
        clone->SetReadOnly(readOnly_);
        clone->SetInMemory(inMemory_);
        clone->Open();
    } catch (...) {
        if (lend) Session().RemovePassword(password);
        throw;
    }
    if (lend) Session().RemovePassword(password);

    clone->ownFields_ = ownFields_;
    clone->fieldsDefined_ = fieldsDefined_;
    clone->fieldCount_ = fieldCount_;
    clone->recordSize_ = recordSize_;
    clone->hasCalculatedFields_ = hasCalculatedFields_;
    clone->recordImage_.assign(recordSize_, 0);
    clone->SetIndexNumber(currentIndex_);
    if (range_.Active()) clone->SetRange(true, range_.Start(), 0, range_.End(), 0);
    filters_.CloneInto(*clone);
    clone->SyncToCursor(*this);
    if ((bof_ || eof_) && !(clone->bof_ && clone->eof_)) {
        clone->bof_ = bof_;
        clone->eof_ = eof_;
    }
    return operation.Finish(std::move(clone));
}

int TDataCursor::SyncToCursor(TDataCursor& other) {
    TCursorOperation operation(*this);
    int answer = 0;
    if (PhysicalOrder()) {
        const std::int32_t target = other.CurrentRecordNumber();
        PositionPhysicalNear(target, false);
        if (target == 0 || CurrentRecordNumber() != target) answer = errRecordNotFound;
    } else {
        TKey key{};
        BuildKey(other.recordImage_.data(), key.data());
        if (other.CurrentRecordNumber() == 0 ||
            SearchKey(key.data(), false, false) != TSearchResult::Exact)
            answer = errRecordNotFound;
    }
    ReadCurrentRecord(true);
    return operation.Finish(answer);
}

}  // namespace koralind::engine

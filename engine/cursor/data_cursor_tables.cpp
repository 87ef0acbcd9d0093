// The cursor's operations on whole tables: creating, deleting, renaming, backing up and emptying
// the files, the guards they share, the cursor's own field list, the header of a closed table
// and the hand-over of a result table to the external sort.

#include <algorithm>
#include <string>

#include "engine/base/engine_error.h"
#include "engine/base/path_helpers.h"
#include "engine/cursor/data_cursor.h"
#include "engine/data/data_file.h"
#include "engine/sort/record_sort.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "engine/table/data_table.h"
#include "engine/table/session_password_loan.h"
#include "engine/table/table_creation.h"

namespace koralind::engine {
namespace {

constexpr std::size_t kMaxRecordBufferSize = 0xFFFF;

// The data file stores each descriptor at its position and reads the position back as the
// field's number: a table whose numbers differ would be refused by its own header check.
void CheckFieldPositions(const std::vector<TFieldDescriptor>& fields, std::string_view table) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].FieldNumber != i + 1)
            RaiseEngineError(errInvalidFieldDefinition, table, fields[i].FieldName);
    }
}

}  // namespace

void TDataCursor::RequireExclusive() const {
    if (!exclusive_) Raise(errMustBeExclusive);
}

void TDataCursor::RequireWritable() const {
    if (readOnly_) Raise(errAccessDenied);
}

// The caller's definition is changed: its auto-increment counter restarts at 0 before the checks.
// The new table is closed at once, so the cursor itself stays closed. The password loan lives to
// the end of the function and so covers the closing as well.
void TDataCursor::CreateTable(TTableDefinitionRequest& definition) {
    RequireExclusive();
    RequireWritable();
    RequireClosed();
    definition.LastAutoIncValue = 0;
    CheckTableDefinition(definition, tableName_, resultTable_);
    CheckFieldPositions(definition.Fields, tableName_);
    SessionPasswordLoan password(Session(), definition.Encrypted ? definition.Password : "");
    TDataTable* table = CreateTableFiles(directory_, tableName_, inMemory_, temporary_, definition);
    const int result = directory_.CloseTable(table, false);
    // A result below zero is a negated error code: -5 is raised as error 5.
    if (result < 0) Raise(static_cast<std::uint16_t>(-result));
}

void TDataCursor::DeleteTable() {
    RequireClosed();
    const int result = directory_.DeleteTable(tableName_, inMemory_);
    if (result < 0) Raise(static_cast<std::uint16_t>(-result));
}

void TDataCursor::RenameTable(std::string_view newName) {
    RequireClosed();
    const int result = directory_.RenameTable(tableName_, newName, false, inMemory_);
    if (result < 0) Raise(static_cast<std::uint16_t>(-result));
}

void TDataCursor::BackupTableFiles() {
    RequireClosed();
    const int result = directory_.RenameTable(tableName_, tableName_, true, inMemory_);
    if (result < 0) Raise(static_cast<std::uint16_t>(-result));
}

// FreeBlobs runs while the table still has its records; the files are emptied next, and only then
// is the cursor's position reset. First comes last because it moves within the index, range and
// visible state set up before it.
void TDataCursor::EmptyTable() {
    RequireOpen();
    RequireExclusive();
    RequireWritable();
    FreeBlobs(true);
    table_->EmptyFiles();
    TCursorOperation operation(*this);
    SaveChangeCounters();
    sequence_ = 1;
    physicalRecord_ = 0;
    hasEntry_ = false;
    bof_ = eof_ = false;
    afterVanished_ = false;
    // Ranks 1 to 0 make an empty range, the last rank lying below the first.
    range_.SetRanks(1, 0);
    SelectIndex(currentIndex_);
    UpdateVisibleSetMode();
    RecomputeVisibleState();
    First();
    operation.End();
}

// Works on a copy and assigns the members only after the last check, so a refused definition
// leaves the cursor's earlier field list and record size as they were.
void TDataCursor::DefineFields(std::span<const TFieldDescriptor> fields) {
    RequireOpen();
    if (fields.size() > kMaxFields) Raise(errFieldLimits);
    std::vector<TFieldDescriptor> defined(fields.begin(), fields.end());
    CheckFieldDefinitions(languageId_, sortId_, defined, false, tableName_, resultTable_);
    const std::string prefix = TableNameFromPath(tableName_) + ".";
    const std::size_t tableFields = table_->FieldCount();
    std::size_t size = table_->RecordSize();
    bool calculated = false;
    for (std::size_t i = 0; i < defined.size(); ++i) {
        TFieldDescriptor& field = defined[i];
        // A table field keeps the offset it came with. A calculated field, or one past the table's
        // own, gets room behind the stored record: one null-flag byte plus its value. With a
        // 100-byte record, a 4-byte calculated field lies at 100 and the next one at 105.
        if (field.Calculated || i >= tableFields) {
            calculated = calculated || field.Calculated;
            field.Offset = static_cast<std::uint16_t>(size);
            size += field.StoredSize + 1u;
            // The offsets and the buffer size are 16 bits wide.
            if (size > kMaxRecordBufferSize) Raise(errFieldLimits);
        }
        field.QualifiedName = (prefix + field.FieldName).substr(0, kQualifiedNameLength);
    }
    ownFields_ = std::move(defined);
    fieldsDefined_ = true;
    fieldCount_ = static_cast<std::uint16_t>(ownFields_.size());
    recordSize_ = static_cast<std::uint16_t>(size);
    hasCalculatedFields_ = calculated;
    recordImage_.resize(recordSize_, 0);
}

// An open cursor answers from its table. Otherwise a local TDataFile opens the data file read-only
// just for this call; an in-memory table goes by its bare name, without the folder.
TDataHeader TDataCursor::ReadClosedHeader() {
    if (open_ && table_ != nullptr) return table_->DataFile().Header();
    TClosedTableOwner owner(tableName_);
    TDataFile file(owner);
    file.SetFileName(inMemory_ ? tableName_ : directory_.Path() + tableName_);
    file.SetInMemory(inMemory_);
    file.SetReadOnlyRequest(true);
    file.Open();
    // Taken by value, since the file is closed before the header is returned. The password is
    // asked for after closing, so an error raised there leaves no file open.
    const TDataHeader header = file.Header();
    file.Close();
    if (header.Encrypted) AskForPassword(header.Password);
    return header;
}

void TDataCursor::SortRecords(const TSortRequest& request) {
    RequireExclusive();
    RequireOpen();
    // A table with any index keeps its present order, and no error is raised.
    if (table_->HasPrimaryIndex() || table_->SecondaryIndexCount() > 0) return;
    FreeBlobs(true);
    const std::string privateFolder = inMemory_ ? std::string() : Session().GetPrivateDir();
    engine::SortRecords(table_->DataFile(), table_->IndexFile(), request, privateFolder);
    AfterRecordsRewritten();
}

void TDataCursor::WriteSortedRows(std::span<const TSortRequest> requests,
                                  std::vector<std::uint8_t>& rows) {
    RequireExclusive();
    RequireOpen();
    FreeBlobs(true);
    // The rows are taken over here, so the caller's vector is empty even if writing raises. A
    // moved-from vector has no guaranteed content, hence the clear.
    std::vector<std::uint8_t> taken = std::move(rows);
    rows.clear();
    engine::WriteSortedRows(table_->DataFile(), table_->IndexFile(), requests, taken);
    AfterRecordsRewritten();
}

std::unique_ptr<TSortedRowRuns> TDataCursor::StartSortedRowRuns(const TSortRequest& request) {
    RequireExclusive();
    RequireOpen();
    const std::string privateFolder = inMemory_ ? std::string() : Session().GetPrivateDir();
    return std::make_unique<TSortedRowRuns>(table_->DataFile(), table_->IndexFile(), request,
                                            privateFolder);
}

// Completes what StartSortedRowRuns began. The guards are checked again because the cursor may
// have changed state between the two calls, and its visible state is refreshed only here, after
// the runs are finished.
void TDataCursor::FinishSortedRowRuns(TSortedRowRuns& runs, std::vector<std::uint8_t>& rows) {
    RequireExclusive();
    RequireOpen();
    FreeBlobs(true);
    runs.Finish(rows);
    AfterRecordsRewritten();
}

// The range keeps its first rank while its last becomes the new record count; the visible state is
// recomputed from that before First positions the cursor.
void TDataCursor::AfterRecordsRewritten() {
    TCursorOperation operation(*this);
    SaveChangeCounters();
    range_.SetRanks(range_.FirstRank(), table_->IndexFile().RecordCount());
    RecomputeVisibleState();
    First();
    operation.End();
}

void TDataCursor::DoCopyProgress(std::int32_t current, std::int32_t physicalCount) {
    if (!events_.CopyProgress || physicalCount <= 0) return;
    // Multiplied in 64 bits: at record 30,000,000 the product 3,000,000,000 would overflow 32
    // bits. The division rounds down, so 1 of 3 reports 33.
    events_.CopyProgress(current,
                         static_cast<std::int32_t>(std::int64_t{current} * 100 / physicalCount));
}

void TDataCursor::DoOptimizeProgress(std::int32_t current, std::int32_t physicalCount) {
    if (!events_.OptimizeProgress || physicalCount <= 0) return;
    events_.OptimizeProgress(
        current, static_cast<std::int32_t>(std::int64_t{current} * 100 / physicalCount));
}

}  // namespace koralind::engine

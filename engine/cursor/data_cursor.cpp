// The cursor's settings and the header and descriptor accessors.

#include "engine/cursor/data_cursor.h"

#include <algorithm>

#include "engine/base/engine_error.h"
#include "engine/base/path_helpers.h"
#include "engine/base/string_helpers.h"
#include "engine/data/data_file.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "engine/table/data_table.h"

namespace koralind::engine {
namespace {

// Guards and stores the cursor's settings, and answers for a table's header values, field
// descriptors and index descriptors. RequireClosed and RequireOpen stand at the head of the
// methods that depend on the cursor's state and raise with its table name. Header values go
// through ReadHeaderValue, which uses the open table or opens the data file for one read. Field
// lookups use either the cursor's own descriptors or the table's, and restructure mode makes them
// search by field number instead of position.
constexpr std::string_view kDataExtension = ".DAT";

}  // namespace

TDataCursor::TDataCursor(TDataDirectory& directory) : directory_(directory) {}

// Close can raise, and an exception leaving a destructor would end the program, so it stops here.
TDataCursor::~TDataCursor() {
    try {
        Close(true);
    } catch (...) {
        // A destructor has no one to report to; the directory frees the table with the session.
    }
}

TDataSession& TDataCursor::Session() const {
    return directory_.Session();
}

void TDataCursor::Raise(std::uint16_t code, std::string_view extra) const {
    RaiseEngineError(code, tableName_, {}, {}, extra);
}

void TDataCursor::RequireClosed() const {
    if (open_) Raise(errTableInUse);
}

// Once this returns, table_ can be dereferenced; the accessors below rely on that.
void TDataCursor::RequireOpen() const {
    if (!open_ || table_ == nullptr) Raise(errInvalidFileHandle);
}

void TDataCursor::SetTableName(std::string_view name) {
    RequireClosed();
    const std::string_view trimmed = TrimBlanks(name);
    // Raised with the rejected name itself, because Raise would report the name still stored in
    // tableName_.
    if (!trimmed.empty() && !IsTableFileName(trimmed)) RaiseEngineError(errInvalidPath, trimmed);
    std::string forced = ForceFileExt(trimmed, kDataExtension);
    if (forced.size() > kMaxTableName) forced.resize(kMaxTableName);
    // An empty name stays empty instead of taking on an extension.
    tableName_ = trimmed.empty() ? std::string() : std::move(forced);
}

void TDataCursor::SetExclusive(bool value) {
    RequireClosed();
    exclusive_ = value;
}

void TDataCursor::SetShareExclusive(bool value) {
    RequireClosed();
    shareExclusive_ = value;
}

void TDataCursor::SetReadOnly(bool value) {
    RequireClosed();
    readOnly_ = value;
}

void TDataCursor::SetInMemory(bool value) {
    RequireClosed();
    inMemory_ = value;
}

void TDataCursor::SetKeepIndexes(bool value) {
    if (value != keepIndexes_) RequireClosed();
    keepIndexes_ = value;
}

void TDataCursor::SetTemporary(bool value) {
    if (value != temporary_) RequireClosed();
    temporary_ = value;
}

void TDataCursor::SetSequentialAccess(bool value) {
    if (value != sequentialAccess_) RequireClosed();
    sequentialAccess_ = value;
}

void TDataCursor::SetSuppressAutoIncValues(bool value) {
    // On a closed cursor, or a table without such a field, the call is ignored without an error
    // and the old value stays.
    if (!open_ || !hasAutoIncField_) return;
    suppressAutoIncValues_ = value;
}

// Runs read on the shared data file of an open table, or on a local TDataFile opened just for this
// call. The result is returned by value, so it outlives the local file; a read that handed back a
// pointer into the file would dangle.
template <class Read>
auto TDataCursor::ReadHeaderValue(Read read) const {
    if (open_ && table_ != nullptr) return read(table_->DataFile());
    TClosedTableOwner owner(tableName_);
    TDataFile file(owner);
    // An in-memory table goes by its bare name; one on disk needs the directory's path in front.
    file.SetFileName(inMemory_ ? tableName_ : directory_.Path() + tableName_);
    file.SetInMemory(inMemory_);
    file.SetReadOnlyRequest(true);
    file.Open();
    // A closed cursor tells nothing of a scrambled table to a user who cannot give its password.
    if (file.Encrypted()) AskForPassword(file.GetPassword());
    // Taken before Close, while the file is still open to answer.
    auto value = read(file);
    file.Close();
    return value;
}

std::int32_t TDataCursor::GetLastAutoIncValue() const {
    return ReadHeaderValue([](TDataFile& file) { return file.LastAutoInc(); });
}

std::int32_t TDataCursor::GetBlobBlockSize() const {
    return ReadHeaderValue([](TDataFile& file) { return std::int32_t{file.BlobBlockSize()}; });
}

std::uint16_t TDataCursor::GetLanguageID() const {
    // An open cursor answers from its own copy; only a closed one has to go to the header.
    if (open_) return languageId_;
    return ReadHeaderValue([](TDataFile& file) { return file.LanguageID(); });
}

std::uint16_t TDataCursor::GetSortID() const {
    if (open_) return sortId_;
    return ReadHeaderValue([](TDataFile& file) { return file.SortID(); });
}

std::uint16_t TDataCursor::GetUserMajorVersion() const {
    return ReadHeaderValue([](TDataFile& file) { return file.UserMajorVersion(); });
}

std::uint16_t TDataCursor::GetUserMinorVersion() const {
    return ReadHeaderValue([](TDataFile& file) { return file.UserMinorVersion(); });
}

std::string TDataCursor::GetVersionName() const {
    return ReadHeaderValue([](TDataFile& file) { return VersionName(file.Version()); });
}

std::string TDataCursor::GetDescription() const {
    return ReadHeaderValue([](TDataFile& file) { return file.GetDescription(); });
}

// On a closed cursor ReadHeaderValue asks for a scrambled table's password first, so even this
// question can fail for want of it.
bool TDataCursor::GetEncrypted() const {
    return ReadHeaderValue([](TDataFile& file) { return file.Encrypted(); });
}

std::string TDataCursor::GetPassword() const {
    return ReadHeaderValue([](TDataFile& file) { return file.GetPassword(); });
}

platform::TDateTime TDataCursor::GetLastUpdated() const {
    RequireOpen();
    return table_->DataFile().LastWriteTime();
}

TFieldDescriptor TDataCursor::GetFieldDesc(std::uint16_t fieldNumber) const {
    // While restructuring, a field's number need not be its position. With fields numbered 1, 3
    // and 4, asking for 3 finds the second entry here, whereas the lookup by position would give
    // the third, numbered 4.
    if (restructureMode_) {
        const auto found = std::find_if(
            ownFields_.begin(), ownFields_.end(),
            [fieldNumber](const auto& field) { return field.FieldNumber == fieldNumber; });
        if (found == ownFields_.end()) Raise(errInvalidField, std::to_string(fieldNumber));
        return *found;
    }
    return GetOwnFieldDesc(fieldNumber);
}

const TFieldDescriptor& TDataCursor::GetOwnFieldDesc(std::uint16_t position) const {
    // Positions are 1-based, so 0 must be refused before the subtraction below. The reference
    // returned points into ownFields_ and lasts only until that list changes.
    if (position < 1 || position > ownFields_.size())
        Raise(errInvalidField, std::to_string(position));
    return ownFields_[position - 1];
}

// Answers from the table's data file, not from ownFields_, which can differ once DefineFields has
// given the cursor a list of its own.
TFieldDescriptor TDataCursor::GetTableFieldDesc(std::uint16_t fieldNumber) const {
    RequireOpen();
    const TDataFile& file = table_->DataFile();
    TFieldDescriptor field;
    if (restructureMode_) {
        if (!file.FindFieldByNumber(fieldNumber, field))
            Raise(errInvalidField, std::to_string(fieldNumber));
        return field;
    }
    if (fieldNumber < 1 || fieldNumber > file.FieldCount())
        Raise(errInvalidField, std::to_string(fieldNumber));
    return file.GetFieldDescriptor(fieldNumber);
}

TFieldDescriptor TDataCursor::FindFieldDesc(std::string_view name) const {
    RequireOpen();
    TFieldDescriptor field;
    // The number is reset explicitly, so callers can test it for 0 whatever the failed search left
    // in field.
    if (!table_->DataFile().FindFieldByName(name, field)) field.FieldNumber = 0;
    return field;
}

TIndexDescriptor TDataCursor::GetIndexDesc(int index) const {
    RequireOpen();
    // Physical order has no slot in the index file, so it is answered before the slot check.
    if (index == kPhysicalOrder) return TIndexDescriptor{};
    if (index < 0 || index >= kIndexSlotCount) Raise(errInvalidIndexName, std::to_string(index));
    return table_->IndexFile().Descriptor(index);
}

// The primary index is not counted; HasPrimaryIndex tells of it.
int TDataCursor::GetIndexCount() const {
    RequireOpen();
    return table_->IndexFile().SecondaryCount();
}

bool TDataCursor::HasPrimaryIndex() const {
    RequireOpen();
    return table_->HasPrimaryIndex();
}

std::int32_t TDataCursor::GetPhysicalRecordCount() const {
    RequireOpen();
    return table_->IndexFile().RecordCount();
}

void TDataCursor::SetSecondaryIndexCount(int count) {
    RequireOpen();
    table_->IndexFile().SetSecondaryCount(count);
}

void TDataCursor::SetPhysicalRecordCount(std::int32_t count) {
    RequireOpen();
    table_->IndexFile().SetRecordCount(count);
}

std::int32_t TDataCursor::TakeNextAutoIncValue() {
    RequireOpen();
    return table_->DataFile().NextAutoInc();
}

void TDataCursor::ReloadTable() {
    RequireOpen();
    table_->DiscardBuffers({.RereadHeaders = true});
    // Makes the state just read the baseline, so that TableChanged does not report this reload as
    // a change still to be handled.
    SaveChangeCounters();
}

void TDataCursor::FlushBuffers() {
    RequireOpen();
    table_->WriteBuffers();
    // Saved after the write, so the cursor does not take its own flush for a change made
    // elsewhere.
    SaveChangeCounters();
}

void TDataCursor::FlushOSBuffers() {
    RequireOpen();
    table_->FlushBuffers();
}

void TDataCursor::ReportRepair(std::string_view text) {
    // Without a listener the text is dropped; a longer one is cut to its first 255 bytes.
    if (events_.RepairLog) events_.RepairLog(std::string(text.substr(0, kMaxTableName)));
}

}  // namespace koralind::engine

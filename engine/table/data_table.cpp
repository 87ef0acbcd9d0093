#include "engine/table/data_table.h"

#include <algorithm>
#include <cassert>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/base/engine_heap.h"
#include "engine/base/path_helpers.h"
#include "engine/format/record_layout.h"
#include "engine/io/file_list.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "engine/table/journaled_write_back.h"
#include "platform/directory_search.h"

namespace koralind::engine {
namespace {

constexpr std::string_view kDataExtension = ".DAT";
constexpr std::string_view kIndexExtension = ".IDX";
constexpr std::string_view kBlobExtension = ".BLB";
constexpr std::string_view kDataBackupExtension = ".DBK";
constexpr std::string_view kIndexBackupExtension = ".IBK";
constexpr std::string_view kBlobBackupExtension = ".BBK";

}  // namespace

TDataTable::TDataTable(TDataDirectory& directory, std::string_view tableName, bool inMemory)
    : directory_(directory),
      tableName_(ForceFileExt(tableName, kDataExtension)),
      inMemory_(inMemory),
      dataFile_(std::make_unique<TDataFile>(*this)),
      indexFile_(std::make_unique<TIndexFile>(this)),
      blobFile_(std::make_unique<TBlobFile>(this)) {
    processLocks_.SetSize(kInitialBitmapSize);
    cursorLocks_.SetSize(kInitialBitmapSize);
    deferredUnlocks_.SetSize(kInitialBitmapSize);
}

TDataTable::~TDataTable() {
    try {
        if (transaction_.Active()) Rollback();
    } catch (...) {
        // Freeing must go on: the close below gives back whatever the rollback left held.
    }
    openCount_ = std::min(openCount_, 1);
    try {
        CloseFiles(true);
    } catch (...) {
        CloseHandlers();
    }
    EngineFreeMem(imageBuffer_);
}

TDataSession& TDataTable::Session() const {
    return directory_.Session();
}

void TDataTable::Raise(std::uint16_t code) const {
    RaiseEngineError(code, tableName_);
}

bool TDataTable::Matches(std::string_view tableName, bool inMemory) const {
    return inMemory == inMemory_ &&
           platform::SameFileName(ForceFileExt(tableName, kDataExtension), tableName_);
}

std::string TDataTable::FilePath(std::string_view extension) const {
    const std::string name = ForceFileExt(tableName_, extension);
    return inMemory_ ? name : directory_.Path() + name;
}

bool TDataTable::BlobInUse() const {
    return dataFile_->BlobFieldCount() > 0 && blobFile_->IsOpen();
}

TTableStamp TDataTable::Stamp() const {
    return {dataFile_->ChangeCounter(), indexFile_->ChangeCounter(),
            BlobInUse() ? blobFile_->ChangeCounter() : 0, dataFile_->RecordCount()};
}

void TDataTable::OpenBlobFileForRepair() {
    if (blobFile_->IsOpen() || dataFile_->BlobFieldCount() == 0) return;
    blobFile_->SetBlockSize(dataFile_->BlobBlockSize());
    blobFile_->OpenForRepair();
}

bool TDataTable::HasPrimaryIndex() const {
    return indexFile_->IsOpen() && !indexFile_->NoPrimary() &&
           indexFile_->Header().KeyLength(kPrimaryIndex) > 0;
}

bool TDataTable::StrictChangeDetection() const {
    return Session().StrictChangeDetection;
}

bool TDataTable::TableScrambled() const {
    return dataFile_->Encrypted();
}

bool TDataTable::CursorRepairing(TDataCursor* cursor) const {
    return cursor != nullptr && cursor == repairingCursor_;
}

void TDataTable::LogRepair(TDataCursor* cursor, const std::string& message) {
    if (CursorRepairing(cursor) && repairLog_) repairLog_(message);
}

void TDataTable::BeginRepair(TDataCursor* cursor, std::function<void(const std::string&)> log) {
    repairingCursor_ = cursor;
    repairLog_ = std::move(log);
}

void TDataTable::EndRepair() {
    repairingCursor_ = nullptr;
    repairLog_ = nullptr;
}

void TDataTable::AssertState() const {
    assert(!transaction_.HeaderLockHeld() || transaction_.Active());
    assert(!readOnly_ || !transaction_.Active());
    assert(filesOpen_ || (openCount_ == 0 && !readLock_ && !writeLock_ && !changeCheckLock_ &&
                          !tableLock_ && !transaction_.HeaderLockHeld()));
    assert(!SkipsLocks() || (!readLock_ && !writeLock_ && !changeCheckLock_));
    assert(!escalation_.held || (tableLock_ && transaction_.HoldsHeaderLock()));
}

bool TDataTable::IsCursorLocked(std::int32_t recordNumber) {
    if (recordNumber <= 0) return false;
    ResizeBitmaps(recordNumber);
    return cursorLocks_.IsSet(recordNumber);
}

void TDataTable::SetCursorLocked(std::int32_t recordNumber, bool locked) {
    if (recordNumber <= 0) return;
    ResizeBitmaps(recordNumber);
    if (locked)
        cursorLocks_.Include(recordNumber);
    else
        cursorLocks_.Exclude(recordNumber);
}

// A damaged header may claim any record count; no file holds more than the record number limit,
// and a lock on a record beyond the sets grows them anyway.
void TDataTable::ResizeBitmaps(std::int32_t atLeast) {
    const auto counted = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(dataFile_->RecordCount(), 0, kRecordNumberLimit));
    const std::int32_t size = std::max({processLocks_.Size(), counted + 1, atLeast});
    processLocks_.SetSize(size);
    cursorLocks_.SetSize(size);
    deferredUnlocks_.SetSize(size);
}

// The handlers take the table's flags each time the names are built.
void TDataTable::PrepareHandlers() {
    const bool writeThrough = Session().ForceBufferFlush;
    const std::string_view extensions[] = {kDataExtension, kIndexExtension, kBlobExtension};
    TFileHandler* handlers[] = {dataFile_.get(), indexFile_.get(), blobFile_.get()};
    for (int i = 0; i < 3; ++i) {
        TFileHandler& handler = *handlers[i];
        handler.SetFileName(FilePath(extensions[i]));
        handler.SetExclusive(exclusive_);
        handler.SetReadOnlyRequest(readOnly_);
        handler.SetInMemory(inMemory_);
        handler.SetTemporary(temporary_);
        handler.SetSequential(sequential_);
        handler.SetWriteThrough(writeThrough);
    }
}

void TDataTable::OpenFiles(bool forRepair) {
    openCount_ = 1;
    filesReadAtOpen_ = !filesOpen_;
    if (filesOpen_) return;
    indexRecreated_ = false;
    filesOpen_ = true;
    PrepareHandlers();
    try {
        dataFile_->Open();
        OpenIndexOrRecreate();
        if (dataFile_->BlobFieldCount() > 0) {
            blobFile_->SetBlockSize(dataFile_->BlobBlockSize());
            if (forRepair) {
                blobFile_->OpenForRepair();
            } else {
                blobFile_->Open();
            }
        }
    } catch (...) {
        // Nothing was written or locked yet: closing the handlers is the whole of closing.
        openCount_ = 0;
        CloseHandlers();
        throw;
    }
    filesReadOnly_ = dataFile_->OpenedReadOnly() || indexFile_->OpenedReadOnly() ||
                     (blobFile_->IsOpen() && blobFile_->OpenedReadOnly());
    // Read without a lock, the headers of a shared table may mix two of its states, or hold
    // bytes of one being written: the first change detection reads them again under its locks.
    rereadHeaders_ = !SkipsLocks();
    readOnly_ = readOnly_ || filesReadOnly_;
    readIndexId_ = readBlobId_ = changeCheckIndexId_ = changeCheckBlobId_ = 0;
    ResizeBitmaps();
    try {
        RollBackHotJournalOnOpen();
    } catch (...) {
        openCount_ = 0;
        CloseHandlers();
        throw;
    }
    AssertState();
}

// A table left half written by a writer that died is put back before anyone reads it, as
// writers do it (an exclusive opener holds the files alone). When a live writer holds the locks,
// the journal is its own, and the next writer or reader deals with any leftover. A journal with
// nothing to roll back goes too, rather than lie beside the table for as long as it is open.
void TDataTable::RollBackHotJournalOnOpen() {
    if (inMemory_ || filesReadOnly_) return;
    if (JournalExists(dataFile_->FileName())) {
        if (exclusive_) {
            RollBackHotJournal();
        } else {
            RollBackHotJournalAsWriter();
        }
    }
    DropKeptJournal(false);
}

// A missing index file is created empty; the opening cursor then rebuilds every index.
void TDataTable::OpenIndexOrRecreate() {
    try {
        indexFile_->Open();
        return;
    } catch (const EOSTRELEngineError& error) {
        if (error.Errors(0).ErrorCode != errInvalidPath) throw;
    }
    indexRecreated_ = true;
    indexFile_->CreateFile();
    indexFile_->WriteHeader(true);
    indexFile_->Close();
    indexFile_->Open();
}

void TDataTable::CloseFiles(bool discardTemporary) {
    if (!filesOpen_) return;
    if (openCount_ > 0) --openCount_;
    if (transaction_.Active() || openCount_ > 0) return;
    try {
        if (exclusive_ && !readOnly_) {
            if (temporary_ && discardTemporary)
                DiscardBuffers({.Trim = true});
            else
                WriteBuffers({.Trim = true});
        }
        ReleaseAllLocks();
    } catch (...) {
        CloseHandlers();
        throw;
    }
    DropKeptJournal(true);
    CloseHandlers();
    AssertState();
}

// The last user's release: whatever the flags, nothing this table holds may outlive it (the
// lock list of an in-memory file would keep the ranges after the files close, and so would the
// shared file of a table another session of the process still has open).
void TDataTable::ReleaseAllLocks() {
    transaction_.DropHeaderLock();
    ReleaseSemaphores();
    ReleaseTableLock();
    UnlockRecords(false);
    cursorLocks_.ClearAll();
    EndChangeCheck();
    EndRead();
    EndWrite();
    readIndexId_ = readBlobId_ = changeCheckIndexId_ = changeCheckBlobId_ = 0;
}

void TDataTable::CloseHandlers() {
    {
        // The files' caches are the table's working set, released here as a whole.
        const TWorkingSetRelease release;
        AbandonImage();
        indexFile_->Close();
        if (blobFile_->IsOpen()) blobFile_->Close();
        dataFile_->Close();
    }
    filesOpen_ = false;
    filterResults_.Forget();
    preparedFilters_.Forget();
    indexRecreated_ = false;
    modified_ = false;
    readLock_ = changeCheckLock_ = writeLock_ = tableLock_ = false;
    transaction_.ForgetHeaderLock();
    processLocks_.ClearAll();
    deferredUnlocks_.ClearAll();
    cursorLocks_.ClearAll();
    semaphores_.reset();
}

void TDataTable::CreateFiles(const TTableDefinition& definition) {
    openCount_ = 1;
    filesOpen_ = true;
    PrepareHandlers();
    try {
        dataFile_->CreateDataFile(definition.Data);
        indexFile_->CreateFile();
        indexFile_->SetPrimaryIndex(definition.PrimaryIndex);
        for (const TIndexDefinition& index : definition.SecondaryIndexes)
            indexFile_->AddSecondaryIndex(index);
        if (dataFile_->BlobFieldCount() > 0) {
            blobFile_->SetBlockSize(dataFile_->BlobBlockSize());
            blobFile_->CreateFile();
        }
        WriteBackFiles(
            {.ForceDataHeader = true, .ForceIndexHeader = true, .ForceBlobHeader = true});
    } catch (...) {
        CloseHandlers();
        openCount_ = 0;
        throw;
    }
    filesReadOnly_ = false;
    ResizeBitmaps();
}

void TDataTable::DeleteFiles() {
    PrepareHandlers();
    dataFile_->Delete();
    indexFile_->Delete();
    if (blobFile_->Exists()) blobFile_->Delete();
}

void TDataTable::RenameFiles(std::string_view newName, bool toBackup) {
    PrepareHandlers();
    const std::string target = IsPathName(newName) || inMemory_
                                   ? std::string(newName)
                                   : directory_.Path() + std::string(newName);
    struct Move {
        TFileHandler& handler;
        std::string_view extension;
        std::string_view backupExtension;
    };
    const Move moves[] = {{*dataFile_, kDataExtension, kDataBackupExtension},
                          {*indexFile_, kIndexExtension, kIndexBackupExtension},
                          {*blobFile_, kBlobExtension, kBlobBackupExtension}};
    for (const Move& move : moves) {
        const std::string destination =
            ForceFileExt(target, toBackup ? move.backupExtension : move.extension);
        if (!move.handler.Exists()) continue;
        if (toBackup && ProcessFileList().FileExists(destination, inMemory_)) {
            TFileHandler backup;
            backup.SetInMemory(inMemory_);
            backup.SetFileName(destination);
            backup.Delete();
        }
        move.handler.Rename(destination);
    }
}

void TDataTable::EmptyFiles() {
    dataFile_->EmptyFile();
    indexFile_->Reset();
    if (BlobInUse()) blobFile_->Reset();
    DiscardBuffers({.Trim = true});
    ResizeBitmaps();
}

void TDataTable::BackupIndexFile() {
    WriteBuffers();
    const std::string backup = FilePath(kIndexBackupExtension);
    if (ProcessFileList().FileExists(backup, inMemory_)) {
        TFileHandler old;
        old.SetInMemory(inMemory_);
        old.SetFileName(backup);
        old.Delete();
    }
    indexFile_->CopyToFile(backup);
}

void TDataTable::RestoreIndexFile(bool keepBackup, bool deleteBackup) {
    const std::string backup = FilePath(kIndexBackupExtension);
    if (!keepBackup) {
        {
            FileHandlerSection section(*indexFile_);
            indexFile_->Seek(0, 0);
            indexFile_->CopyFromFile(backup);
            indexFile_->Truncate();
        }
        DiscardBuffers({.Trim = true, .RereadHeaders = true});
    }
    if (deleteBackup && ProcessFileList().FileExists(backup, inMemory_)) {
        TFileHandler old;
        old.SetInMemory(inMemory_);
        old.SetFileName(backup);
        old.Delete();
    }
}

TableReadScope::TableReadScope(TDataTable& table) : table_(table) {
    const bool wasHeld = table.ReadLockHeld();
    changed_ = table.BeginRead();
    opened_ = !wasHeld && table.ReadLockHeld();
}

void TableReadScope::EndQuietly() {
    if (!opened_) return;
    try {
        table_.EndRead();
    } catch (...) {
        // A destructor cannot raise; the bracket's flag stays set and the close releases it.
    }
}

TableWriteScope::TableWriteScope(TDataTable& table) : table_(table) {
    const bool wasHeld = table.WriteLockHeld();
    changed_ = table.BeginWrite();
    opened_ = !wasHeld && table.WriteLockHeld();
}

void TableWriteScope::End() {
    if (!opened_) return;
    opened_ = false;
    table_.EndWrite();
}

void TableWriteScope::EndQuietly() {
    if (!opened_) return;
    try {
        table_.EndWrite();
    } catch (...) {
        // As above: the close of the table releases what is left.
    }
}

}  // namespace koralind::engine

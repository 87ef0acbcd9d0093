/*
 * Gives one user of a table file its own opening of a file shared across the process, and turns
 * failures into exceptions. Open and CreateFile ask the file list for the shared file and an
 * opener number; seeks, reads and writes then pass that number down, so each handler moves its own
 * position. With a capture set, writes and truncations go to it first. The positional calls join a
 * seek and a transfer.
 */
#include "engine/io/file_handler.h"

#include <optional>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/io/file_list.h"
#include "platform/scoped_value.h"

namespace koralind::engine {

namespace {

constexpr int Negated(EngineErrorCode code) {
    return -static_cast<int>(code);
}

}  // namespace

// A handler already closed by a derived destructor is skipped here, because Close clears open_.
TFileHandler::~TFileHandler() {
    if (open_) TFileHandler::Close();
}

// Negating again restores the code: -11010 becomes 11010, which fits the unsigned 16 bits the
// exception takes.
void TFileHandler::Raise(int negatedCode) const {
    RaiseEngineError(static_cast<std::uint16_t>(-negatedCode), fileName_);
}

void TFileHandler::RaiseIfFailed(int result) const {
    if (result < 0) Raise(result);
}

void TFileHandler::Open() {
    if (open_) return;
    TFileList& list = ProcessFileList();
    // OpenFile adds an unlisted disk name to the list before trying to open it, so a missing file
    // is turned away first.
    if (!list.FileExists(fileName_, inMemory_)) Raise(Negated(errInvalidPath));
    openedReadOnly_ = false;
    bool readOnlyAttribute = false;
    TAbstractFile* file = nullptr;
    const int result = list.OpenFile(fileName_, inMemory_, sequential_, writeThrough_, temporary_,
                                     exclusive_, readOnlyAttribute, file);
    RaiseIfFailed(result);
    // State changes only after the failure check, so an open that raises leaves the handler
    // closed. The positive result is the opener number.
    sharedFile_ = file;
    handle_ = result;
    open_ = true;
    openedReadOnly_ = readOnlyAttribute;
}

void TFileHandler::CreateFile() {
    TAbstractFile* file = nullptr;
    // A handler that already has this file open is refused too, as the list denies creation while
    // the file has an opener; the raise then leaves its state as it was.
    const int result = ProcessFileList().CreateFile(fileName_, inMemory_, temporary_, file);
    RaiseIfFailed(result);
    sharedFile_ = file;
    handle_ = result;
    open_ = true;
    openedReadOnly_ = false;
}

void TFileHandler::Close() {
    // Closing a closed handler reaches no file and merely sets the same closed state again.
    if (handle_ > 0 && sharedFile_ != nullptr) {
        ProcessFileList().CloseFile(sharedFile_, inMemory_, handle_);
    }
    sharedFile_ = nullptr;
    handle_ = 0;
    open_ = false;
}

void TFileHandler::Delete() {
    RaiseIfFailed(ProcessFileList().DeleteFile(fileName_, inMemory_));
}

void TFileHandler::Rename(const std::string& newName) {
    RaiseIfFailed(ProcessFileList().RenameFile(fileName_, inMemory_, newName));
    // The new name is taken only once the rename has succeeded, so a refused one leaves the
    // handler on its old file.
    fileName_ = newName;
}

// A copy asked of a closed handler would otherwise do nothing and look done.
void TFileHandler::CopyToFile(const std::string& destinationName) {
    if (!open_) Raise(Negated(errInvalidFileHandle));
    RaiseIfFailed(ProcessFileList().CopyToFile(sharedFile_, handle_, destinationName, inMemory_));
}

void TFileHandler::CopyFromFile(const std::string& sourceName) {
    if (!open_) Raise(Negated(errInvalidFileHandle));
    RaiseIfFailed(ProcessFileList().CopyFromFile(sharedFile_, handle_, sourceName, inMemory_));
}

bool TFileHandler::Exists() const {
    return ProcessFileList().FileExists(fileName_, inMemory_);
}

std::int64_t TFileHandler::Seek(std::int64_t offset, int origin) {
    if (sharedFile_ == nullptr) return 0;
    return sharedFile_->Seek(handle_, offset, origin);
}

std::int64_t TFileHandler::Read(void* buffer, std::int64_t count, bool allowShortRead) {
    if (sharedFile_ == nullptr) Raise(Negated(errReadFailed));
    const std::int64_t got = sharedFile_->Read(handle_, buffer, count);
    if (got < 0 || (got < count && !allowShortRead)) Raise(Negated(errReadFailed));
    return got;
}

std::int64_t TFileHandler::Write(const void* buffer, std::int64_t count) {
    if (sharedFile_ == nullptr) Raise(Negated(errWriteFailed));
    if (count == 0) {
        Truncate();
        return 0;
    }
    if (capture_ != nullptr) {
        // The capture may move this handler's position, so it is set again whatever the answer.
        // For 512 bytes at 4096, a kept write leaves the position at 4608, as a real one would; a
        // refused one returns it to 4096, where the file write below must start.
        const std::int64_t position = Seek(0, 1);
        const bool kept =
            capture_->KeepWrite(position, static_cast<const std::uint8_t*>(buffer), count,
                                changedSpans_);
        const std::int64_t after = kept ? position + count : position;
        if (Seek(after, 0) != after) Raise(Negated(errWriteFailed));
        if (kept) return count;
    }
    if (sharedFile_->Write(handle_, buffer, count) != count) Raise(Negated(errWriteFailed));
    return count;
}

void TFileHandler::Truncate() {
    // KeepTruncate gives no answer, so a captured cut does not reach the file at all. Without a
    // shared file the capture is passed by and the check below raises.
    if (capture_ != nullptr && sharedFile_ != nullptr) {
        const std::int64_t position = Seek(0, 1);
        capture_->KeepTruncate(position);
        if (Seek(position, 0) != position) Raise(Negated(errWriteFailed));
        return;
    }
    if (sharedFile_ == nullptr || sharedFile_->Truncate(handle_) < 0) {
        Raise(Negated(errWriteFailed));
    }
}

platform::PosixFile TFileHandler::ConcurrentReader() {
    if (sharedFile_ == nullptr) return {};
    return sharedFile_->ConcurrentReader(handle_);
}

std::int64_t TFileHandler::ReadAt(std::int64_t offset, void* buffer, std::int64_t count,
                                  bool allowShortRead) {
    FileHandlerSection section(*this);
    // A closed handler passes this test at offset 0, since Seek then returns 0; Read refuses it.
    if (Seek(offset, 0) != offset) Raise(Negated(errReadFailed));
    return Read(buffer, count, allowShortRead);
}

// A captured write or truncation is not made under the file's section: its capture may start the journal or
// the spill file, which takes the file list's section, and the list's section comes before a
// file's (another session opening this file holds the list's and waits for the file's). The
// opener's position it uses is this handler's alone.
std::int64_t TFileHandler::WriteAt(std::int64_t offset, const void* buffer, std::int64_t count) {
    std::optional<FileHandlerSection> section;
    if (capture_ == nullptr) section.emplace(*this);
    if (Seek(offset, 0) != offset) Raise(Negated(errWriteFailed));
    return Write(buffer, count);
}

std::int64_t TFileHandler::WriteAt(std::int64_t offset, const void* buffer, std::int64_t count,
                                   std::span<const TWriteSpan> changed) {
    std::optional<FileHandlerSection> section;
    if (capture_ == nullptr) section.emplace(*this);
    if (Seek(offset, 0) != offset) Raise(Negated(errWriteFailed));
    // The pointer refers to this call's own parameter, so it must not stay set after a return or a
    // raise; hence a scoped value, not a plain assignment.
    const platform::TScopedValue<const std::span<const TWriteSpan>*> spans(changedSpans_, &changed);
    return Write(buffer, count);
}

void TFileHandler::TruncateAt(std::int64_t size) {
    std::optional<FileHandlerSection> section;
    if (capture_ == nullptr) section.emplace(*this);
    if (Seek(size, 0) != size) Raise(Negated(errWriteFailed));
    Truncate();
}

void TFileHandler::StartFlush() {
    if (sharedFile_ == nullptr || inMemory_) return;
    sharedFile_->StartFlush();
}

// A failed sync means written data may not be on the device: reported, not swallowed.
void TFileHandler::Flush() {
    if (sharedFile_ == nullptr || inMemory_) return;
    if (sharedFile_->Flush() < 0) Raise(Negated(errWriteFailed));
}

// The section keeps the three seeks together. A closed handler reports 0, and a failed seek to the
// end reports -1 without raising.
std::int64_t TFileHandler::GetFileSize() {
    FileHandlerSection section(*this);
    const std::int64_t saved = Seek(0, 1);
    const std::int64_t size = Seek(0, 2);
    Seek(saved, 0);
    return size;
}

// No opener number is passed, so the lock is asked for the shared file as a whole, not for this
// handler.
bool TFileHandler::LockRegion(std::int64_t start, std::int64_t length, bool lock) {
    if (sharedFile_ == nullptr) return false;
    return lock ? sharedFile_->Lock(start, length) : sharedFile_->Unlock(start, length);
}

}  // namespace koralind::engine

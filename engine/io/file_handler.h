#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/io/abstract_file.h"
#include "engine/io/write_capture.h"

namespace koralind::engine {

// The base of the data, index and BLOB file handlers: one table file, reached through the
// process's shared file of its name (TFileList), of which the handler is one opener. This is the
// layer that decides: every failure raises EOSTRELEngineError with the file name as the table
// name.
//
// States: closed (no shared file, handle 0) and open (shared file set, handle > 0), moved between
// by Open or CreateFile and Close. The owning table sets the flags before opening.
//
// A derived handler that overrides Close must call it from its own destructor: the base
// destructor closes through the base Close only.
class TFileHandler {
public:
    TFileHandler() = default;
    virtual ~TFileHandler();
    TFileHandler(const TFileHandler&) = delete;
    TFileHandler& operator=(const TFileHandler&) = delete;

    // Opens the existing file: 11010 when it does not exist, 11013 when it is held exclusively
    // or exclusive access is asked of a file open elsewhere. Nothing when already open.
    virtual void Open();
    virtual void Close();
    // Creates or empties the file, open for this handler alone.
    virtual void CreateFile();
    virtual void Delete();
    // Moves the file; the handler takes the new name.
    virtual void Rename(const std::string& newName);
    // Copies the whole open file to a new file of that name (same kind, disk or memory).
    virtual void CopyToFile(const std::string& destinationName);
    // Copies the whole named file to this open file's position.
    void CopyFromFile(const std::string& sourceName);
    bool Exists() const;

    // origin 0 from the start, 1 from the position, 2 from the end; the new position, 0 without
    // a shared file and -1 when the seek fails.
    std::int64_t Seek(std::int64_t offset, int origin);
    // Raises 9217 when the read fails, or brings fewer than count bytes and a short read is not
    // allowed; returns the bytes read.
    virtual std::int64_t Read(void* buffer, std::int64_t count, bool allowShortRead = false);
    // Raises 9218 unless all count bytes are written; returns count. A count of 0 truncates the
    // file at the position (as Truncate), which callers that cut a file rely on.
    virtual std::int64_t Write(const void* buffer, std::int64_t count);
    // Cuts (or extends with zeros) the file at the current position; raises 9218 on failure.
    void Truncate();
    // The positional forms: each holds the shared file's section across its seek and transfer,
    // so a caller states where and needs no bracket of its own. A failed seek raises the
    // transfer's code.
    std::int64_t ReadAt(std::int64_t offset, void* buffer, std::int64_t count,
                        bool allowShortRead = false);
    std::int64_t WriteAt(std::int64_t offset, const void* buffer, std::int64_t count);
    // WriteAt for a writer that knows which parts of the write can change the file's bytes
    // (TWriteCapture): a journaled write-back keeps old copies of those parts only.
    std::int64_t WriteAt(std::int64_t offset, const void* buffer, std::int64_t count,
                         std::span<const TWriteSpan> changed);
    void TruncateAt(std::int64_t size);
    // A descriptor of the open disk file for reads at offsets on other threads (see
    // TAbstractFile::ConcurrentReader); closed when there is none.
    platform::PosixFile ConcurrentReader();
    // Forces a disk file's written data to the device; nothing for an in-memory file.
    virtual void Flush();
    // Starts the device writes of Flush without waiting: flushing several files, start them all
    // first.
    void StartFlush();
    // The size, learnt by seeking to the end; the position is restored even when that fails.
    std::int64_t GetFileSize();
    // Locks or unlocks the range; false when refused or without a shared file.
    bool LockRegion(std::int64_t start, std::int64_t length, bool lock);

    bool InMemory() const { return inMemory_; }
    void SetInMemory(bool value) { inMemory_ = value; }
    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& name) { fileName_ = name; }
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool value) { exclusive_ = value; }
    // Kept for the table; opening grants read-only access only to a file without write
    // permission, whatever the request.
    bool ReadOnlyRequest() const { return readOnlyRequest_; }
    void SetReadOnlyRequest(bool value) { readOnlyRequest_ = value; }
    bool Temporary() const { return temporary_; }
    void SetTemporary(bool value) { temporary_ = value; }
    bool WriteThrough() const { return writeThrough_; }
    void SetWriteThrough(bool value) { writeThrough_ = value; }
    bool Sequential() const { return sequential_; }
    void SetSequential(bool value) { sequential_ = value; }

    // While a capture is set, Write and Truncate go to it first; what it keeps does not reach
    // the file (the position moves as if it had); nullptr writes again.
    void SetWriteCapture(TWriteCapture* capture) { capture_ = capture; }

    bool IsOpen() const { return open_; }
    bool OpenedReadOnly() const { return openedReadOnly_; }
    int Handle() const { return handle_; }
    TAbstractFile* SharedFile() const { return sharedFile_; }

protected:
    [[noreturn]] void Raise(int negatedCode) const;
    void RaiseIfFailed(int result) const;

private:
    bool inMemory_ = false;
    TAbstractFile* sharedFile_ = nullptr;
    std::string fileName_;
    int handle_ = 0;
    bool exclusive_ = false;
    bool readOnlyRequest_ = false;
    bool openedReadOnly_ = false;
    bool open_ = false;
    bool temporary_ = false;
    bool writeThrough_ = false;
    bool sequential_ = false;
    TWriteCapture* capture_ = nullptr;
    // The changed parts of the write under way, for the capture; nullptr: all of it.
    const std::span<const TWriteSpan>* changedSpans_ = nullptr;
};

// Holds a handler's shared file section for its lifetime (nothing while the handler is closed).
// Closing the handler inside the scope is not allowed: the last close of a temporary file frees
// the shared file and the section with it.
class FileHandlerSection {
public:
    explicit FileHandlerSection(TFileHandler& handler) : file_(handler.SharedFile()) {
        if (file_ != nullptr) file_->Enter();
    }
    ~FileHandlerSection() {
        if (file_ != nullptr) file_->Leave();
    }
    FileHandlerSection(const FileHandlerSection&) = delete;
    FileHandlerSection& operator=(const FileHandlerSection&) = delete;

private:
    TAbstractFile* file_;
};

}  // namespace koralind::engine

#pragma once

#include <cstdint>
#include <string>

namespace koralind::platform {

// A thin, owning wrapper around one POSIX file descriptor and the few file-system calls the
// storage engine needs. Every call returns 0 (or a byte count / position) on success and the
// negated errno on failure, so the engine can map the cause to its own codes.
//
// Sharing between processes. Windows refuses to open a file whose other openers did not allow
// the access asked for; POSIX has no such modes. They are emulated with an open-file-description
// lock on one byte at kShareLockOffset, beyond every range the engine ever locks: an ordinary
// opener holds it shared, an exclusive one exclusively, so the two refuse each other across
// processes. OFD locks belong to the open file description, never to the process, so closing
// another descriptor of the same file cannot drop them (as it would drop classic POSIX locks),
// and a process started with posix_spawn does not inherit them.
//
// A read-only descriptor cannot hold a write lock. An exclusive opener of a read-only file first
// checks that nobody else holds the share byte and then holds it shared; a later ordinary opener
// is not refused by it. Nobody can write such a file, so nothing the exclusive opener relies on
// can change under it.

// First byte above 4 GiB: outside the engine's lock offsets, which all stay below 2^31.
inline constexpr std::int64_t kShareLockOffset = std::int64_t{1} << 32;

enum class ShareMode { Shared, Exclusive };

enum class FileAccess { ReadOnly, ReadWrite };

// How OpenExisting / Create open the file. The descriptor is always close-on-exec.
struct FileOpenOptions {
    FileAccess access = FileAccess::ReadWrite;
    ShareMode share = ShareMode::Shared;
    bool writeThrough = false;  // O_DSYNC
    bool sequential = false;    // posix_fadvise sequential, else random
};

// What the engine reads of a file's attributes.
struct FileAttributes {
    bool isDirectory = false;
    // No write permission bit for anyone: the POSIX form of the read-only attribute. The mode
    // bits are read rather than asking access(), which answers yes to root.
    bool readOnly = false;
};

class PosixFile {
public:
    PosixFile() = default;
    ~PosixFile();
    PosixFile(PosixFile&& other) noexcept;
    PosixFile& operator=(PosixFile&& other) noexcept;
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    // Opens an existing file and takes its share byte in the requested mode.
    int OpenExisting(const std::string& path, const FileOpenOptions& options);
    // Creates the file or, when it exists, opens it without truncating, takes the share byte
    // exclusively and only then truncates it: a file open elsewhere is never cut short.
    int Create(const std::string& path, const FileOpenOptions& options);
    // Creates a file that must not exist yet (O_EXCL) and is no symbolic link (O_NOFOLLOW):
    // temporary and sort-run files, whose names others could have planted.
    int CreateNew(const std::string& path, const FileOpenOptions& options);

    bool IsOpen() const { return descriptor_ >= 0; }
    int Descriptor() const { return descriptor_; }
    bool IsWritable() const { return writable_; }
    // Closes the descriptor, which drops every OFD lock it holds.
    void Close();
    // A second descriptor of the same open file description, for reads at offsets on another
    // thread: closing it drops no lock, since the description stays open through this one.
    // Closed when the descriptor cannot be duplicated.
    PosixFile Duplicate() const;

    // read/write at the descriptor's position, repeated over partial transfers; a read stops
    // at the end of the file. Return the bytes moved, or the negated errno when nothing moved.
    std::int64_t Read(void* buffer, std::int64_t count);
    std::int64_t Write(const void* buffer, std::int64_t count);
    // pread/pwrite at offset, the same way; the descriptor's position does not move, so
    // openers sharing the descriptor need no lock around a seek and a transfer.
    std::int64_t ReadAt(std::int64_t offset, void* buffer, std::int64_t count);
    std::int64_t WriteAt(std::int64_t offset, const void* buffer, std::int64_t count);
    // lseek: whence is SEEK_SET, SEEK_CUR or SEEK_END; returns the new position.
    std::int64_t Seek(std::int64_t offset, int whence);
    int Truncate(std::int64_t size);
    int SyncData();
    // Starts writing the file's changed pages to the device without waiting, so that the syncs
    // of several files that follow overlap their writes instead of taking turns.
    void StartWriteBack();
    std::int64_t Size() const;

    // Non-blocking OFD locks of [start, start + length). exclusive asks for a write lock, which a
    // read-only descriptor falls back from to a read lock. A conflict returns -EACCES.
    int LockRange(std::int64_t start, std::int64_t length, bool exclusive);
    int UnlockRange(std::int64_t start, std::int64_t length);
    // Whether a lock held through another open file description covers any byte of the range.
    bool RangeLockedElsewhere(std::int64_t start, std::int64_t length) const;

    // Takes the share byte in the given mode (see the top of this file).
    int AcquireShare(ShareMode mode);

private:
    int OpenDescriptor(const std::string& path, int flags, const FileOpenOptions& options);
    void Advise(bool sequential);

    int descriptor_ = -1;
    bool writable_ = false;
};

// The file's attributes; the negated errno when it cannot be examined.
int GetFileAttributes(const std::string& path, FileAttributes& attributes);
bool FileExistsOnDisk(const std::string& path);

// Deletes a file no other process has open: the exclusive share byte is taken first, as
// Windows refuses to delete an open file. A read-only file is refused with -EACCES, as there.
int DeleteFileShared(const std::string& path);
// Moves a file no other process has open to a name that must not exist yet.
int RenameFileShared(const std::string& from, const std::string& to);
// rename that refuses an existing target with -EEXIST.
int RenameNoReplace(const std::string& from, const std::string& to);

}  // namespace koralind::platform

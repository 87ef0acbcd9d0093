/*
 * Wraps a Linux file descriptor in an object that owns it and adds share modes, kept as advisory
 * locks on one byte at kShareLockOffset. An open first gets the descriptor, then AcquireShare
 * takes that byte, and a failure at either step closes the file again. Locks belong to the open
 * file description, so two opens within one process can conflict like those of two processes.
 * Failures come back as negated errno values. DeleteFileShared and RenameFileShared take the same
 * byte before they touch the name.
 */
#include "platform/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace koralind::platform {

namespace {

constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

// Call it right after the failed call, before another can change errno. A zero errno becomes -EIO,
// because 0 would read as success.
int NegatedErrno() {
    return errno == 0 ? -EIO : -errno;
}

struct flock MakeLock(short type, std::int64_t start, std::int64_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(start);
    lock.l_len = static_cast<off_t>(length);
    lock.l_pid = 0;  // required to be 0 for OFD locks
    return lock;
}

// A lock refused because another description holds it comes back as EAGAIN or EACCES depending
// on the kernel; the engine sees one sharing refusal.
int LockResult(int result) {
    if (result == 0) return 0;
    if (errno == EAGAIN || errno == EACCES) return -EACCES;
    return NegatedErrno();
}

}  // namespace

PosixFile::~PosixFile() {
    Close();
}

// The source is left with -1, so that its destructor does not close the descriptor now owned here.
PosixFile::PosixFile(PosixFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      writable_(std::exchange(other.writable_, false)) {}

PosixFile& PosixFile::operator=(PosixFile&& other) noexcept {
    if (this != &other) {
        Close();
        descriptor_ = std::exchange(other.descriptor_, -1);
        writable_ = std::exchange(other.writable_, false);
    }
    return *this;
}

void PosixFile::Close() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    writable_ = false;
}

PosixFile PosixFile::Duplicate() const {
    PosixFile copy;
    // The copy refers to the same open file description: both share one file position and the same
    // locks, which last until the last descriptor is closed or the range is unlocked. If fcntl
    // fails the copy stays closed.
    if (descriptor_ >= 0) copy.descriptor_ = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
    return copy;
}

int PosixFile::OpenDescriptor(const std::string& path, int flags, const FileOpenOptions& options) {
    Close();
    const bool writable = options.access == FileAccess::ReadWrite;
    // O_CLOEXEC keeps a program started by exec from inheriting the descriptor and, with it, the
    // locks.
    flags |= O_CLOEXEC | (writable ? O_RDWR : O_RDONLY);
    if (options.writeThrough) flags |= O_DSYNC;
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), flags, kNewFileMode);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return NegatedErrno();
    descriptor_ = descriptor;
    writable_ = writable;
    Advise(options.sequential);
    return 0;
}

void PosixFile::Advise(bool sequential) {
    // Only a hint: a file system that ignores it reads the file all the same.
    ::posix_fadvise(descriptor_, 0, 0, sequential ? POSIX_FADV_SEQUENTIAL : POSIX_FADV_RANDOM);
}

int PosixFile::OpenExisting(const std::string& path, const FileOpenOptions& options) {
    int result = OpenDescriptor(path, 0, options);
    if (result == 0) result = AcquireShare(options.share);
    if (result != 0) Close();
    return result;
}

int PosixFile::Create(const std::string& path, const FileOpenOptions& options) {
    FileOpenOptions writable = options;
    // Both the write lock and the truncation need a writable descriptor, whatever access was asked
    // for.
    writable.access = FileAccess::ReadWrite;
    int result = OpenDescriptor(path, O_CREAT, writable);
    if (result == 0) result = AcquireShare(ShareMode::Exclusive);
    // Emptying waits for the lock; O_TRUNC in the open would wipe a file that another holder has
    // in use.
    if (result == 0) result = Truncate(0);
    if (result != 0) Close();
    return result;
}

int PosixFile::CreateNew(const std::string& path, const FileOpenOptions& options) {
    FileOpenOptions writable = options;
    writable.access = FileAccess::ReadWrite;
    int result = OpenDescriptor(path, O_CREAT | O_EXCL | O_NOFOLLOW, writable);
    if (result == 0) result = AcquireShare(ShareMode::Exclusive);
    if (result != 0) Close();
    return result;
}

// Repeats short reads until count bytes, the end of the file or an error. An error after some
// bytes returns those bytes, so a result below count does not tell the end from a failure.
std::int64_t PosixFile::Read(void* buffer, std::int64_t count) {
    auto* bytes = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(descriptor_, bytes + done, static_cast<size_t>(count - done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return done > 0 ? done : NegatedErrno();
        if (got == 0) break;
        done += got;
    }
    return done;
}

std::int64_t PosixFile::Write(const void* buffer, std::int64_t count) {
    const auto* bytes = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(descriptor_, bytes + done, static_cast<size_t>(count - done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return done > 0 ? done : NegatedErrno();
        if (put == 0) break;
        done += put;
    }
    return done;
}

// pread leaves the file position alone, so Read and Seek are not disturbed; done moves the offset
// along with the buffer.
std::int64_t PosixFile::ReadAt(std::int64_t offset, void* buffer, std::int64_t count) {
    auto* bytes = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(descriptor_, bytes + done, static_cast<size_t>(count - done),
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return done > 0 ? done : NegatedErrno();
        if (got == 0) break;
        done += got;
    }
    return done;
}

std::int64_t PosixFile::WriteAt(std::int64_t offset, const void* buffer, std::int64_t count) {
    const auto* bytes = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t put = ::pwrite(descriptor_, bytes + done, static_cast<size_t>(count - done),
                                     static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return done > 0 ? done : NegatedErrno();
        if (put == 0) break;
        done += put;
    }
    return done;
}

std::int64_t PosixFile::Seek(std::int64_t offset, int whence) {
    const off_t position = ::lseek(descriptor_, static_cast<off_t>(offset), whence);
    return position < 0 ? NegatedErrno() : static_cast<std::int64_t>(position);
}

int PosixFile::Truncate(std::int64_t size) {
    int result;
    do {
        result = ::ftruncate(descriptor_, static_cast<off_t>(size));
    } while (result < 0 && errno == EINTR);
    return result == 0 ? 0 : NegatedErrno();
}

void PosixFile::StartWriteBack() {
    // Only a hint: SyncData still waits for every page, so a refusal changes nothing.
    ::sync_file_range(descriptor_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int PosixFile::SyncData() {
    return ::fdatasync(descriptor_) == 0 ? 0 : NegatedErrno();
}

std::int64_t PosixFile::Size() const {
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) return NegatedErrno();
    return static_cast<std::int64_t>(status.st_size);
}

int PosixFile::LockRange(std::int64_t start, std::int64_t length, bool exclusive) {
    // Length 0 would mean "to the end of the file, however far it grows".
    if (start < 0 || length <= 0) return -EINVAL;
    // A write lock needs a descriptor open for writing, so without writable_ this takes a read
    // lock even when exclusive is asked. F_OFD_SETLK does not wait: a conflict is returned at
    // once.
    struct flock lock = MakeLock(exclusive && writable_ ? F_WRLCK : F_RDLCK, start, length);
    return LockResult(::fcntl(descriptor_, F_OFD_SETLK, &lock));
}

int PosixFile::UnlockRange(std::int64_t start, std::int64_t length) {
    if (start < 0 || length <= 0) return -EINVAL;
    struct flock lock = MakeLock(F_UNLCK, start, length);
    return ::fcntl(descriptor_, F_OFD_SETLK, &lock) == 0 ? 0 : NegatedErrno();
}

bool PosixFile::RangeLockedElsewhere(std::int64_t start, std::int64_t length) const {
    // F_OFD_GETLK ignores the caller's own locks and, unlike setting one, is allowed to ask
    // about a write lock on a read-only descriptor.
    struct flock lock = MakeLock(F_WRLCK, start, length);
    // When the query fails the range counts as locked, the cautious answer. F_UNLCK in the result
    // means that a write lock would have been granted.
    if (::fcntl(descriptor_, F_OFD_GETLK, &lock) != 0) return true;
    return lock.l_type != F_UNLCK;
}

// Openers in other modes hold read locks on the byte together; an exclusive one takes a write
// lock, which fits with no other. A read-only descriptor cannot do that, so it first asks whether
// anybody holds the byte and then takes a read lock, which still keeps write locks out.
int PosixFile::AcquireShare(ShareMode mode) {
    const bool exclusive = mode == ShareMode::Exclusive;
    if (exclusive && !writable_ && RangeLockedElsewhere(kShareLockOffset, 1)) return -EACCES;
    return LockRange(kShareLockOffset, 1, exclusive);
}

int GetFileAttributes(const std::string& path, FileAttributes& attributes) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return NegatedErrno();
    attributes.isDirectory = S_ISDIR(status.st_mode);
    // Judged by the mode bits alone: read-only means that nobody has a write bit, not that this
    // process may not write.
    attributes.readOnly = (status.st_mode & kAnyWriteBit) == 0;
    return 0;
}

bool FileExistsOnDisk(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

namespace {

// Opens the file only to hold its share byte exclusively while it is deleted or moved.
int HoldExclusively(const std::string& path, PosixFile& file) {
    FileOpenOptions options;
    options.share = ShareMode::Exclusive;
    int result = file.OpenExisting(path, options);
    // A file that refuses writing can still be held through a read-only descriptor. -EACCES may
    // also mean a lock conflict; while that lock lasts, the second try is refused as well.
    if (result == -EACCES || result == -EPERM || result == -EROFS) {
        options.access = FileAccess::ReadOnly;
        result = file.OpenExisting(path, options);
    }
    return result;
}

}  // namespace

int DeleteFileShared(const std::string& path) {
    FileAttributes attributes;
    if (const int result = GetFileAttributes(path, attributes); result != 0) return result;
    if (attributes.isDirectory) return -EISDIR;
    // unlink asks for write permission on the directory, not on the file, so a read-only file must
    // be refused here.
    if (attributes.readOnly) return -EACCES;
    PosixFile holder;
    if (const int result = HoldExclusively(path, holder); result != 0) return result;
    return ::unlink(path.c_str()) == 0 ? 0 : NegatedErrno();
}

// The lock belongs to the open file and not to its name, so it holds through the rename.
int RenameFileShared(const std::string& from, const std::string& to) {
    PosixFile holder;
    if (const int result = HoldExclusively(from, holder); result != 0) return result;
    return RenameNoReplace(from, to);
}

int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return NegatedErrno();
    // A file system without RENAME_NOREPLACE: check first, accepting the small window.
    struct stat status {};
    // lstat does not follow links, so a dangling link at the target name also counts as taken.
    if (::lstat(to.c_str(), &status) == 0) return -EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : NegatedErrno();
}

}  // namespace koralind::platform

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/mutex.h"
#include "platform/posix_file.h"

namespace koralind::engine {

// A file shared by every handler of the process that opens its name: a disk file
// (TPhysicalFile) or a file of the in-memory database (TMemoryFile). Each handler is one opener,
// known by a small positive opener id. Operations return results, or negated engine codes, and
// never raise; TFileHandler decides what fails.
//
// Byte-range locks. Tables are coordinated only through locks on byte ranges of their files,
// with Windows' rules: a lock is exclusive, a range overlapping a held one is refused even to
// the process holding it, and an unlock names exactly the range that was locked. Two mechanisms
// carry those rules here:
//  - The lock list of this object is authoritative inside the process. Every cursor of the
//    process shares this one object, and an OFD lock would never refuse a second lock through
//    the same open file description, so only the list can refuse a cursor the range another
//    cursor holds. It also checks that an unlock matches a held range. A transaction holds a
//    lock per record it touched, so the list is kept by start: held ranges never overlap, so
//    one start names at most one range, and an overlap can only be with a neighbour.
//  - TPhysicalFile adds an open-file-description lock (platform/posix_file.h) for each range
//    the list grants, which refuses the range to other processes. In-memory files exist in one
//    process only and need nothing more.
// The share byte that emulates Windows share modes lies above every range locked here.
class TAbstractFile {
public:
    virtual ~TAbstractFile() = default;
    TAbstractFile(const TAbstractFile&) = delete;
    TAbstractFile& operator=(const TAbstractFile&) = delete;

    virtual bool IsInMemory() const = 0;

    // Index of the first opener with this id, -1 when there is none.
    int FindOpener(int openerId);
    // Truncates to nothing and adds an opener; returns its id or a negated engine code.
    virtual int CreateFile();
    // Adds an opener at position 0; returns its id or a negated engine code.
    virtual int Open();
    // Removes the opener; an unknown id changes nothing.
    virtual void Close(int openerId);
    virtual int Rename(const std::string& newName);
    virtual int Delete();

    // Bytes moved, 0 for an unknown opener, negative on an operating-system failure.
    virtual std::int64_t Read(int openerId, void* buffer, std::int64_t count);
    // A count of 0 writes nothing: cutting the file is Truncate's job alone.
    virtual std::int64_t Write(int openerId, const void* buffer, std::int64_t count);
    // Cuts (or extends) the file at the opener's position; 0, or negative on failure.
    virtual std::int64_t Truncate(int openerId);
    // origin 0 from the start, 1 from the position, 2 from the end; returns the new position.
    // A position before the start is refused with -1 and leaves the position as it was.
    virtual std::int64_t Seek(int openerId, std::int64_t offset, int origin);
    // A descriptor of the disk file for reads at offsets on other threads, which need neither
    // this file's section nor an opener's position; closed for a file of the in-memory database
    // or an unknown opener.
    virtual platform::PosixFile ConcurrentReader(int /*openerId*/) { return {}; }
    // Forces written data to the device; 0 or a negated engine code.
    virtual int Flush() { return 0; }
    // Starts the writes a Flush will wait for; nothing where Flush has nothing to do.
    virtual void StartFlush() {}

    // Locks not tied to an opener: see the top of this file.
    virtual bool Lock(std::int64_t start, std::int64_t length);
    virtual bool Unlock(std::int64_t start, std::int64_t length);
    // Told of each range the list grants (locked true) or gives back, in the order of the
    // calls: the order decides how far the kernel walks its lock list of the file.
    using LockObserver = std::function<void(std::int64_t start, std::int64_t length, bool locked)>;
    void SetLockObserver(LockObserver observer);

    // The file's own critical section (recursive): held by each operation and, by TFileHandler,
    // across a seek and the read or write that uses the opener's position.
    void Enter() ACQUIRE(section_) { section_.lock(); }
    void Leave() RELEASE(section_) { section_.unlock(); }
    platform::RecursiveMutex& Section() RETURN_CAPABILITY(section_) { return section_; }

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    int OpenCount() const EXCLUDES(section_);
    std::int64_t Size() const EXCLUDES(section_);

    bool Exclusive() const { return exclusive_; }
    bool ReadOnlyMode() const { return readOnlyMode_; }
    bool ReadOnlyAttribute() const { return readOnlyAttribute_; }
    bool Temporary() const { return temporary_; }
    bool WriteThrough() const { return writeThrough_; }
    bool Sequential() const { return sequential_; }
    void SetExclusive(bool value) { exclusive_ = value; }
    void SetTemporary(bool value) { temporary_ = value; }
    void SetWriteThrough(bool value) { writeThrough_ = value; }
    void SetSequential(bool value) { sequential_ = value; }

protected:
    TAbstractFile() = default;

    // Held ranges by their start: end = start + length - 1.
    struct LockRange {
        std::int64_t end;
        std::int64_t length;
    };
    struct Opener {
        int id;
        std::int64_t position;
    };

    Opener* FindOpenerEntry(int openerId) REQUIRES(section_);
    bool OverlapsHeldLock(std::int64_t start, std::int64_t length) const REQUIRES(section_);
    int AddOpener() REQUIRES(section_);

    mutable platform::RecursiveMutex section_;
    // The flags and the name are set by the file list under its own section, while the file
    // has no openers; the rest is guarded by section_.
    bool exclusive_ = false;
    bool readOnlyMode_ = false;
    bool readOnlyAttribute_ = false;
    bool temporary_ = false;
    bool writeThrough_ = false;
    bool sequential_ = false;
    std::string name_;
    std::int64_t size_ GUARDED_BY(section_) = 0;  // in-memory files only
    std::map<std::int64_t, LockRange> locks_ GUARDED_BY(section_);
    LockObserver lockObserver_ GUARDED_BY(section_);
    std::vector<Opener> openers_ GUARDED_BY(section_);
};

// Holds a shared file's critical section for its lifetime.
class SCOPED_CAPABILITY FileSectionGuard {
public:
    explicit FileSectionGuard(TAbstractFile& file) ACQUIRE(file.Section()) : file_(file) {
        file_.Enter();
    }
    ~FileSectionGuard() RELEASE() { file_.Leave(); }
    FileSectionGuard(const FileSectionGuard&) = delete;
    FileSectionGuard& operator=(const FileSectionGuard&) = delete;

private:
    TAbstractFile& file_;
};

}  // namespace koralind::engine

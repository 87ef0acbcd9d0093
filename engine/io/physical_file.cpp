/*
 * Serves the openers of a disk file through one shared descriptor, with each method holding the
 * file's recursive section while it works. The first Open or a CreateFile gets the descriptor,
 * transfers use the position kept in the opener's entry, and the Close that empties the opener
 * list releases it. The base class keeps the openers and the lock list; this code keeps both in
 * step with the descriptor. Platform results pass through NegatedEngineCode, so callers see
 * negative engine codes, except from Seek, which answers -1, and the lock calls, which answer
 * false.
 */
#include "engine/io/physical_file.h"

#include <unistd.h>

#include <cstdio>

#include "engine/base/engine_error_codes.h"
#include "engine/io/file_error_mapping.h"
#include "platform/directory_search.h"

namespace koralind::engine {

using Guard = platform::MutexLock<platform::RecursiveMutex>;
using platform::FileAccess;
using platform::ShareMode;

TPhysicalFile::~TPhysicalFile() {
    ReleaseDescriptor();
}

// The flags are read when the descriptor is opened, so changing writeThrough_ or sequential_ later
// has no effect until the next open.
platform::FileOpenOptions TPhysicalFile::OptionsFor(FileAccess access, ShareMode share) const {
    platform::FileOpenOptions options;
    options.access = access;
    options.share = share;
    options.writeThrough = writeThrough_;
    options.sequential = sequential_;
    return options;
}

std::string TPhysicalFile::DiskName() const {
    return platform::FindExistingFileName(name_);
}

// Closing the descriptor drops its OFD locks, so the lock list, which mirrors them, goes too.
void TPhysicalFile::ReleaseDescriptor() {
    // Makes a second call harmless: the destructor runs this again after the last Close has
    // already done so.
    if (!file_.IsOpen()) return;
    // Uses the path noted at opening and must precede the clear below. Linux lets an open file
    // lose its name; its data goes once no descriptor refers to it.
    if (deleteOnClose_) ::unlink(openedPath_.c_str());
    file_.Close();
    locks_.clear();
    deleteOnClose_ = false;
    openedPath_.clear();
}

int TPhysicalFile::Open() {
    Guard guard(section_);
    // Only the first opener touches the disk. Later ones share its descriptor, and with it the
    // access and share mode chosen then.
    if (openers_.empty()) {
        // An entry can outlive its openers, so what an earlier open found is forgotten before the
        // attributes are read again.
        readOnlyMode_ = false;
        readOnlyAttribute_ = false;
        const std::string path = DiskName();
        platform::FileAttributes attributes;
        if (const int result = platform::GetFileAttributes(path, attributes); result != 0) {
            return NegatedEngineCode(result);
        }
        if (attributes.isDirectory) return -static_cast<int>(errAccessDenied);
        if (attributes.readOnly) {
            readOnlyMode_ = true;
            readOnlyAttribute_ = true;
        }
        // A file marked read-only is opened for reading instead of being refused;
        // readOnlyAttribute_ records that the disk, not the caller, asked for it.
        const FileAccess access = readOnlyMode_ ? FileAccess::ReadOnly : FileAccess::ReadWrite;
        const ShareMode share = exclusive_ ? ShareMode::Exclusive : ShareMode::Shared;
        if (const int result = file_.OpenExisting(path, OptionsFor(access, share)); result != 0) {
            return NegatedEngineCode(result);
        }
        // Set only after the open has succeeded, so a failed open never leads to a delete.
        deleteOnClose_ = temporary_;
        openedPath_ = path;
    }
    return TAbstractFile::Open();
}

int TPhysicalFile::CreateFile() {
    Guard guard(section_);
    // Lets go of an earlier descriptor first, along with its locks and its pending delete, so that
    // none of them carries over to the new file.
    ReleaseDescriptor();
    const platform::FileOpenOptions options =
        OptionsFor(FileAccess::ReadWrite, ShareMode::Exclusive);
    // A temporary name was picked as free a moment ago; finding it taken (or planted as a link)
    // must fail rather than open someone else's file.
    const std::string path = temporary_ ? name_ : DiskName();
    const int result = temporary_ ? file_.CreateNew(path, options) : file_.Create(path, options);
    if (result != 0) return NegatedEngineCode(result);
    readOnlyMode_ = false;
    readOnlyAttribute_ = false;
    openedPath_ = path;
    return TAbstractFile::CreateFile();
}

void TPhysicalFile::Close(int openerId) {
    Guard guard(section_);
    TAbstractFile::Close(openerId);
    // Checked after the base call has dropped this opener, so the descriptor stays while another
    // one remains.
    if (openers_.empty()) ReleaseDescriptor();
}

int TPhysicalFile::Rename(const std::string& newName) {
    Guard guard(section_);
    const int result = platform::RenameFileShared(DiskName(), newName);
    if (result != 0) return NegatedEngineCode(result);
    // Changed only once the disk has the new name; after a failure the entry still goes by the old
    // one.
    name_ = newName;
    return 0;
}

int TPhysicalFile::Delete() {
    Guard guard(section_);
    const int result = platform::DeleteFileShared(DiskName());
    return result == 0 ? 0 : NegatedEngineCode(result);
}

// Each opener reads and writes at its own position with pread and pwrite: the descriptor's
// position is never used, so openers need no seek before a transfer and cannot move each
// other's place.
std::int64_t TPhysicalFile::Read(int openerId, void* buffer, std::int64_t count) {
    Guard guard(section_);
    if (!file_.IsOpen()) return -static_cast<std::int64_t>(errInvalidFileHandle);
    Opener* opener = FindOpenerEntry(openerId);
    if (opener == nullptr || count <= 0) return 0;
    const std::int64_t result = file_.ReadAt(opener->position, buffer, count);
    if (result < 0) return NegatedEngineCode(static_cast<int>(result));
    // Moves by what was really transferred: from position 100, a request for 50 bytes that yields
    // 20 leaves the opener at 120.
    opener->position += result;
    return result;
}

// A duplicate rather than this descriptor: reads on other threads stay valid whatever this
// file does with its own descriptor meanwhile.
platform::PosixFile TPhysicalFile::ConcurrentReader(int openerId) {
    Guard guard(section_);
    // An empty PosixFile is the answer for a closed file or an unknown opener, so the caller must
    // check before reading.
    if (!file_.IsOpen() || FindOpenerEntry(openerId) == nullptr) return {};
    return file_.Duplicate();
}

std::int64_t TPhysicalFile::Write(int openerId, const void* buffer, std::int64_t count) {
    Guard guard(section_);
    if (!file_.IsOpen()) return -static_cast<std::int64_t>(errInvalidFileHandle);
    Opener* opener = FindOpenerEntry(openerId);
    if (opener == nullptr || count <= 0) return 0;
    const std::int64_t result = file_.WriteAt(opener->position, buffer, count);
    if (result < 0) return NegatedEngineCode(static_cast<int>(result));
    opener->position += result;
    return result;
}

std::int64_t TPhysicalFile::Truncate(int openerId) {
    Guard guard(section_);
    if (!file_.IsOpen()) return -static_cast<std::int64_t>(errInvalidFileHandle);
    const Opener* opener = FindOpenerEntry(openerId);
    if (opener == nullptr) return 0;
    // The cut falls at this opener's position, so callers seek to the wanted size first. Other
    // openers keep their positions, even those now past the end.
    const int result = file_.Truncate(opener->position);
    return result == 0 ? 0 : NegatedEngineCode(result);
}

std::int64_t TPhysicalFile::Seek(int openerId, std::int64_t offset, int origin) {
    Guard guard(section_);
    if (!file_.IsOpen() || origin < 0 || origin > 2) return -1;
    Opener* opener = FindOpenerEntry(openerId);
    if (opener == nullptr) return 0;
    std::int64_t base = 0;
    // Origin 0 counts from the start, 1 from the opener's position and 2 from the end. From
    // position 100, offset -30 with origin 1 gives 70, while -130 gives -1 and leaves the opener
    // at 100.
    if (origin == 1) base = opener->position;
    if (origin == 2) {
        // Asked of the descriptor at each seek from the end.
        base = file_.Size();
        if (base < 0) return -1;
    }
    const std::int64_t position = base + offset;
    if (position < 0) return -1;
    opener->position = position;
    return position;
}

void TPhysicalFile::StartFlush() {
    Guard guard(section_);
    // Reports nothing, so a caller that needs the data on disk must still call Flush and check its
    // result.
    if (file_.IsOpen()) file_.StartWriteBack();
}

int TPhysicalFile::Flush() {
    Guard guard(section_);
    if (!file_.IsOpen()) return -static_cast<int>(errInvalidFileHandle);
    const int result = file_.SyncData();
    return result == 0 ? 0 : NegatedEngineCode(result);
}

bool TPhysicalFile::Lock(std::int64_t start, std::int64_t length) {
    Guard guard(section_);
    // The process's own list is asked first: a range it refuses never reaches the descriptor.
    if (!file_.IsOpen() || !TAbstractFile::Lock(start, length)) return false;
    if (file_.LockRange(start, length, true) == 0) return true;
    // The descriptor refused the range, so its entry is taken back out; otherwise the list would
    // show a lock that is not held.
    TAbstractFile::Unlock(start, length);
    return false;
}

bool TPhysicalFile::Unlock(std::int64_t start, std::int64_t length) {
    Guard guard(section_);
    // A range the list does not hold is refused here, before the descriptor's locks are touched.
    if (!file_.IsOpen() || !TAbstractFile::Unlock(start, length)) return false;
    return file_.UnlockRange(start, length) == 0;
}

}  // namespace koralind::engine

/*
 * Adapts PosixFile to the TStream interface. The constructor splits the mode into access and
 * sharing and records whether writing is allowed, which Write and SetSize check later. The
 * position is held by the file itself, so Seek asks for it on each call, and negative results from
 * PosixFile become stream exceptions.
 */
#include "platform/file_stream.h"

#include <unistd.h>

#include <limits>

namespace koralind::platform {
namespace {

constexpr std::uint16_t kAccessMask = 0x0003;
constexpr std::uint16_t kShareMask = 0x00F0;

// fmOpenReadWrite | fmShareExclusive is 0x0012; the mask leaves 0x0010, hence Exclusive.
ShareMode ShareModeOf(std::uint16_t mode) {
    const std::uint16_t share = mode & kShareMask;
    return share == fmShareCompat || share == fmShareExclusive ? ShareMode::Exclusive
                                                               : ShareMode::Shared;
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, std::uint16_t mode) : fileName_(fileName) {
    FileOpenOptions options;
    // fmCreate has every bit set, so it must be compared whole before any masking; the masks would
    // turn it into a shared, read-only open.
    if (mode == fmCreate) {
        options.share = ShareMode::Exclusive;
        if (file_.Create(fileName, options) < 0) {
            throw EFCreateError("Cannot create file " + fileName);
        }
        writable_ = true;
        return;
    }
    const std::uint16_t access = mode & kAccessMask;
    writable_ = access == fmOpenWrite || access == fmOpenReadWrite;
    // fmOpenWrite gets read access as well, since only two kinds of access are requested here.
    options.access = writable_ ? FileAccess::ReadWrite : FileAccess::ReadOnly;
    options.share = ShareModeOf(mode);
    if (file_.OpenExisting(fileName, options) < 0) {
        throw EFOpenError("Cannot open file " + fileName);
    }
}

const TClassInfo& TFileStream::StaticClassInfo() {
    static const TClassInfo info("TFileStream", &TStream::StaticClassInfo(), {});
    return info;
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
    // PosixFile takes a signed count. A read may return fewer bytes than asked, so an oversized
    // count is lowered; Write refuses one instead.
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())) {
        count = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());
    }
    const std::int64_t n = file_.Read(buffer, static_cast<std::int64_t>(count));
    if (n < 0) throw EReadError();
    return static_cast<std::size_t>(n);
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
    if (!writable_ || count == 0) return 0;
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())) {
        throw EWriteError();
    }
    const std::int64_t n = file_.Write(buffer, static_cast<std::int64_t>(count));
    if (n < 0) throw EWriteError();
    return static_cast<std::size_t>(n);
}

std::size_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    // Moving by 0 from the current position only queries it; SeekTarget needs it and the size to
    // resolve the offset.
    const std::int64_t current = file_.Seek(0, SEEK_CUR);
    const std::int64_t size = file_.Size();
    if (current < 0 || size < 0) throw EStreamError("Invalid stream position");
    const std::size_t target = SeekTarget(static_cast<std::size_t>(current),
                                          static_cast<std::size_t>(size), offset, origin);
    if (file_.Seek(static_cast<std::int64_t>(target), SEEK_SET) < 0) {
        throw EStreamError("Invalid stream position");
    }
    return target;
}

std::size_t TFileStream::Size() {
    const std::int64_t size = file_.Size();
    if (size < 0) throw EStreamError("Invalid stream position");
    return static_cast<std::size_t>(size);
}

void TFileStream::SetSize(std::size_t size) {
    if (!writable_ || file_.Truncate(static_cast<std::int64_t>(size)) < 0) throw EWriteError();
    // Truncating does not move the file position, and a write from beyond the new end would leave
    // a gap.
    if (Position() > size) SetPosition(size);
}

}  // namespace koralind::platform

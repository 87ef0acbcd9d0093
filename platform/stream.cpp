/*
 * Builds a stream's helpers on the three virtual calls, Read, Write and Seek, that a derived
 * stream supplies. Position changes go through Seek, and CopyFrom moves data by pairing the
 * source's ReadBuffer with this stream's WriteBuffer. Streams that track their own position can
 * compute it with SeekTarget.
 */
#include "platform/stream.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace koralind::platform {

EReadError::EReadError() : EStreamError("Stream read error") {}

EWriteError::EWriteError() : EStreamError("Stream write error") {}

const TClassInfo& TStream::StaticClassInfo() {
    static const TClassInfo info("TStream", &TObject::StaticClassInfo(), {});
    return info;
}

void TStream::SetPosition(std::size_t position) {
    // Seek takes a signed offset, so a larger value would turn negative in the cast below.
    if (position > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())) {
        throw EStreamError("Invalid stream position");
    }
    Seek(static_cast<std::int64_t>(position), TSeekOrigin::soBeginning);
}

std::size_t TStream::Size() {
    const std::size_t position = Position();
    const std::size_t size = Seek(0, TSeekOrigin::soEnd);
    SetPosition(position);
    return size;
}

void TStream::ReadBuffer(void* buffer, std::size_t count) {
    // One short Read counts as failure, and the bytes it moved are not given back. A zero count
    // never reaches Read.
    if (count != 0 && Read(buffer, count) != count) throw EReadError();
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError();
}

std::size_t TStream::CopyFrom(TStream& source, std::size_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    constexpr std::size_t kChunk = 64 * 1024;
    std::vector<std::uint8_t> chunk(std::min(count, kChunk));
    std::size_t left = count;
    // 150000 bytes move as 65536, 65536 and 18928; an empty source leaves count at 0 and nothing
    // moves.
    while (left > 0) {
        const std::size_t n = std::min(left, kChunk);
        source.ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.data(), n);
        left -= n;
    }
    return count;
}

std::size_t TStream::SeekTarget(std::size_t position, std::size_t size, std::int64_t offset,
                                TSeekOrigin origin) {
    std::int64_t base = 0;
    switch (origin) {
        case TSeekOrigin::soBeginning:
            base = 0;
            break;
        case TSeekOrigin::soCurrent:
            base = static_cast<std::int64_t>(position);
            break;
        case TSeekOrigin::soEnd:
            base = static_cast<std::int64_t>(size);
            break;
    }
    std::int64_t target = 0;
    // With size 10, soEnd and -3 give 7, while -11 gives -1 and throws. A target past size is
    // accepted.
    if (__builtin_add_overflow(base, offset, &target) || target < 0) {
        throw EStreamError("Invalid stream position");
    }
    return static_cast<std::size_t>(target);
}

}  // namespace koralind::platform

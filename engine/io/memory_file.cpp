/*
 * Keeps a file's bytes in one heap buffer, while the base class keeps the openers, their positions
 * and the size. Read, Write and Truncate note the opener's position before the base call does its
 * bookkeeping. Whatever lengthens the file calls Reserve first and ZeroGapTo second, since the gap
 * needs room before it can be zeroed.
 */
#include "engine/io/memory_file.h"

#include <cstring>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/base/engine_heap.h"

namespace koralind::engine {

using Guard = platform::MutexLock<platform::RecursiveMutex>;

TMemoryFile::~TMemoryFile() {
    EngineFreeMem(data_);
}

std::int64_t TMemoryFile::PositionOf(int openerId) {
    const int index = FindOpener(openerId);
    return index < 0 ? -1 : openers_[static_cast<size_t>(index)].position;
}

std::int64_t TMemoryFile::Allocated() const {
    Guard guard(section_);
    return allocated_;
}

bool TMemoryFile::Reserve(std::int64_t end) {
    if (end <= 0) {
        EngineFreeMem(data_);
        allocated_ = 0;
        return true;
    }
    // Rounds up to whole steps: an end of 1 takes 65535 bytes, an end of 65536 takes 131070.
    const std::int64_t rounded =
        (end + kMemoryFileGranularity - 1) / kMemoryFileGranularity * kMemoryFileGranularity;
    // A shorter file keeps its buffer; allocated_ falls only when end is 0.
    if (rounded <= allocated_) return true;
    try {
        data_ = static_cast<std::uint8_t*>(
            EngineReallocUnfilledMem(data_, static_cast<std::size_t>(rounded)));
    } catch (const EOSTRELEngineError&) {
        return false;
    }
    allocated_ = rounded;
    return true;
}

void TMemoryFile::ZeroGapTo(std::int64_t end) {
    if (end > size_) std::memset(data_ + size_, 0, static_cast<size_t>(end - size_));
}

int TMemoryFile::CreateFile() {
    Guard guard(section_);
    Reserve(0);
    return TAbstractFile::CreateFile();
}

std::int64_t TMemoryFile::Read(int openerId, void* buffer, std::int64_t count) {
    Guard guard(section_);
    const std::int64_t start = PositionOf(openerId);
    const std::int64_t moved = TAbstractFile::Read(openerId, buffer, count);
    if (moved > 0) std::memcpy(buffer, data_ + start, static_cast<size_t>(moved));
    return moved;
}

std::int64_t TMemoryFile::Write(int openerId, const void* buffer, std::int64_t count) {
    Guard guard(section_);
    const std::int64_t start = PositionOf(openerId);
    if (start < 0 || count <= 0) return 0;
    if (start + count > size_) {
        // Asked for before anything is changed, so a refusal leaves the size and the opener's
        // position as they were.
        if (!Reserve(start + count)) return -static_cast<std::int64_t>(errOutOfMemory);
        // With size 10 and a write at 20, bytes 10 to 19 are zeroed here. It must run before the
        // base call, because the gap is measured from the old size.
        ZeroGapTo(start);
    }
    std::memcpy(data_ + start, buffer, static_cast<size_t>(count));
    return TAbstractFile::Write(openerId, buffer, count);
}

std::int64_t TMemoryFile::Truncate(int openerId) {
    Guard guard(section_);
    const std::int64_t newSize = PositionOf(openerId);
    if (newSize < 0) return 0;
    if (!Reserve(newSize)) return -static_cast<std::int64_t>(errOutOfMemory);
    // At 0 Reserve has already released the buffer, so there is nothing to zero.
    if (newSize > 0) ZeroGapTo(newSize);
    return TAbstractFile::Truncate(openerId);
}

}  // namespace koralind::engine

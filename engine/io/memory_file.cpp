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

int TMemoryFile::CreateFile() {
    Guard guard(section_);
    GrowBuffer(0, kMemoryFileGranularity, data_, allocated_);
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
        try {
            GrowBuffer(start + count, kMemoryFileGranularity, data_, allocated_);
        } catch (const EOSTRELEngineError&) {
            return -static_cast<std::int64_t>(errOutOfMemory);
        }
    }
    std::memcpy(data_ + start, buffer, static_cast<size_t>(count));
    return TAbstractFile::Write(openerId, buffer, count);
}

std::int64_t TMemoryFile::Truncate(int openerId) {
    Guard guard(section_);
    const std::int64_t newSize = PositionOf(openerId);
    if (newSize < 0) return 0;
    try {
        GrowBuffer(newSize, kMemoryFileGranularity, data_, allocated_);
    } catch (const EOSTRELEngineError&) {
        return -static_cast<std::int64_t>(errOutOfMemory);
    }
    // Bytes cut off must read as zeros when a later write leaves a gap over them.
    if (data_ != nullptr && newSize < size_) {
        std::memset(data_ + newSize, 0, static_cast<size_t>(size_ - newSize));
    }
    return TAbstractFile::Truncate(openerId);
}

}  // namespace koralind::engine

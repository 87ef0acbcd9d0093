#pragma once

#include <cstdint>

#include "engine/io/abstract_file.h"

namespace koralind::engine {

// A file of the in-memory database: its bytes live in one engine-heap buffer that grows in steps
// of kMemoryFileGranularity and is released only when the file is cut to nothing or recreated.
// The buffer past the file's size is left as the heap gave it: a write beyond the end, or a cut
// that lengthens the file, first zeros the gap, so it reads as zeros, as a disk file's does. A
// query's result table makes three such files for a few rows, and zeroing each whole step at
// once touched every page of it.
class TMemoryFile : public TAbstractFile {
public:
    static constexpr std::int64_t kMemoryFileGranularity = 65535;

    TMemoryFile() = default;
    ~TMemoryFile() override;

    bool IsInMemory() const override { return true; }
    int CreateFile() override;
    std::int64_t Read(int openerId, void* buffer, std::int64_t count) override;
    std::int64_t Write(int openerId, const void* buffer, std::int64_t count) override;
    std::int64_t Truncate(int openerId) override;

    // The file's bytes, Size() of them (nil while empty); table images stream from here. Hold the
    // file's critical section while reading them: TableImage takes it in one call and reads in
    // another, which the analysis cannot follow.
    const std::uint8_t* Data() const NO_THREAD_SAFETY_ANALYSIS { return data_; }
    std::int64_t Allocated() const EXCLUDES(section_);

private:
    std::int64_t PositionOf(int openerId) REQUIRES(section_);
    // Room for end bytes (0: the buffer released), in steps of the granularity; false when the
    // heap has none. Bytes gained are not zeroed.
    bool Reserve(std::int64_t end) REQUIRES(section_);
    // Zeros the bytes from the file's size up to end, which the file is about to reach.
    void ZeroGapTo(std::int64_t end) REQUIRES(section_);

    std::uint8_t* data_ GUARDED_BY(section_) = nullptr;
    std::int64_t allocated_ GUARDED_BY(section_) = 0;
};

}  // namespace koralind::engine

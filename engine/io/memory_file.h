#pragma once

#include <cstdint>

#include "engine/io/abstract_file.h"

namespace koralind::engine {

// A file of the in-memory database: its bytes live in one engine-heap buffer that grows in steps
// of kMemoryFileGranularity and is released only when the file is cut to nothing or recreated.
// Every byte of the buffer past the file's size is zero, so a write beyond the end leaves zeros
// in the gap, as a disk file shows.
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

    std::uint8_t* data_ GUARDED_BY(section_) = nullptr;
    std::int64_t allocated_ GUARDED_BY(section_) = 0;
};

}  // namespace koralind::engine

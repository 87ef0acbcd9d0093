#pragma once

// The size of the writes of a write-back. Each file packs the images of adjacent modified
// records, pages or blocks into one buffer and writes each run with one call, cut at
// kWriteBackRunBytes: a commit of a large transaction then holds no second copy of everything it
// writes, and a write of this size costs hardly more calls than a larger one. The buffers that
// carry a run are faulted in page by page whenever the heap gave them back to the system; a
// quarter of a megabyte of them costs less than the calls a larger run saves.

#include <algorithm>
#include <cstdint>

namespace koralind::engine {

inline constexpr std::int64_t kWriteBackRunBytes = std::int64_t{1} << 18;

// The items of itemBytes each that one write carries at most; at least one.
inline std::int32_t WriteBackRunItems(std::int64_t itemBytes) {
    return static_cast<std::int32_t>(std::max<std::int64_t>(kWriteBackRunBytes / itemBytes, 1));
}

}  // namespace koralind::engine

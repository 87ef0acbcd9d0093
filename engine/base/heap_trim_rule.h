#pragma once

#include <algorithm>
#include <cstdint>

namespace koralind::engine {

// When the C heap gives its free memory back to the system.
//
// A statement's working set (its tables' caches, a join's result, a write-back's buffers) is
// freed when its tables close and asked for again by the next statement: given back each time,
// every page of it would be faulted in anew, so a trim waits until the engine's holdings have
// fallen by a quarter of their peak since the last trim, and by at least kLeastTrimmedDrop.
class THeapTrimRule {
public:
    static constexpr std::int64_t kLeastTrimmedDrop = std::int64_t{8} << 20;

    // Told what the engine holds where a trim is not wanted now: only the peak is kept.
    void Note(std::int64_t held) { mark_ = std::max(mark_, held); }
    // Told what the engine holds; whether the heap is to be trimmed now.
    bool TrimsAt(std::int64_t held) {
        Note(held);
        if (mark_ - held < std::max(kLeastTrimmedDrop, mark_ / 4)) return false;
        mark_ = held;
        return true;
    }

private:
    // What the engine held at the last trim, or its peak since.
    std::int64_t mark_ = 0;
};

}  // namespace koralind::engine

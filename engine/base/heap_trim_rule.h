#pragma once

#include <algorithm>
#include <cstdint>

namespace koralind::engine {

// When a compaction gives the C heap's free memory back to the system.
//
// A statement's working set (its tables' caches, a join's result, a write-back's buffers) is
// freed when its tables close and asked for again by the next statement: given back each time,
// every page of it would be faulted in anew, so a trim waits until the engine's holdings have
// fallen by a quarter of their peak, and by at least kLeastTrimmedDrop. It also waits for the
// fall to end: malloc_trim walks every free chunk of the heap and advises the system of each
// one, so a table closing after a large load, trimmed at every compaction on its way down,
// would pay one walk (and thousands of system calls) per quarter fallen, where one trim once the
// blocks are all released gives back the same.
class THeapTrimRule {
public:
    static constexpr std::int64_t kLeastTrimmedDrop = std::int64_t{8} << 20;

    // Told what the engine holds at a compaction; whether the heap is to be trimmed now.
    bool TrimsAt(std::int64_t held) { return Decide(held, false); }
    // The same, told by a caller that has just released a working set as a whole (a table's
    // files closing), so that the fall is known to have ended.
    bool TrimsAfterRelease(std::int64_t held) { return Decide(held, true); }

private:
    bool Decide(std::int64_t held, bool fallEnded) {
        mark_ = std::max(mark_, held);
        const bool stillFalling = !fallEnded && held < previous_;
        previous_ = held;
        const std::int64_t drop = mark_ - held;
        if (stillFalling || drop < std::max(kLeastTrimmedDrop, mark_ / 4)) return false;
        mark_ = held;
        return true;
    }

    // What the engine held at the last trim, or its peak since.
    std::int64_t mark_ = 0;
    // What it held at the compaction before, to tell a fall still going on.
    std::int64_t previous_ = 0;
};

}  // namespace koralind::engine

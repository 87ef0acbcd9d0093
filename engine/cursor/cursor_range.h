#pragma once

#include <array>
#include <cstdint>

#include "engine/format/index_format.h"
#include "engine/index/index_walker.h"

namespace koralind::engine {

class TRecordsBitmap;

// A cursor's range over its current index: a start and an end key, each optional and inclusive,
// and the ranks of the first and last index entries inside it.
//
// The bound keys are held whole and already padded (a partial or non-unique bound filled low or
// high as the order needs), so every comparison runs over the full key length. The ranks are
// 1-based positions among all entries of the index; without a range they cover the whole index,
// and both are 0 when no entry lies inside it. They are computed again whenever the table or the
// range changes (FindRanks).
class TCursorRange {
public:
    using Key = std::array<std::uint8_t, kMaxKeyLength>;

    bool Active() const { return active_; }
    // The bounds; nullptr for a side left open.
    const std::uint8_t* Start() const { return hasStart_ ? start_.data() : nullptr; }
    const std::uint8_t* End() const { return hasEnd_ ? end_.data() : nullptr; }
    // Activates the range with these bounds (copied; nullptr leaves that side open).
    void Set(const std::uint8_t* start, const std::uint8_t* end);
    // No range: both sides open.
    void Reset();

    // Comparisons of a key of the current index (keyLength bytes, in the walker's order); always
    // false on a side left open.
    bool BelowStart(const TIndexWalker& walker, const std::uint8_t* key, int keyLength) const {
        return active_ && hasStart_ && walker.Compare(key, start_.data(), keyLength) < 0;
    }
    bool AboveEnd(const TIndexWalker& walker, const std::uint8_t* key, int keyLength) const {
        return active_ && hasEnd_ && walker.Compare(key, end_.data(), keyLength) > 0;
    }
    bool Contains(const TIndexWalker& walker, const std::uint8_t* key, int keyLength) const {
        return !BelowStart(walker, key, keyLength) && !AboveEnd(walker, key, keyLength);
    }
    // Both bounds given and the start above the end: no entry can lie inside.
    bool Crossed(const TIndexWalker& walker, int keyLength) const;

    std::int32_t FirstRank() const { return firstRank_; }
    std::int32_t LastRank() const { return lastRank_; }
    void SetRanks(std::int32_t first, std::int32_t last) {
        firstRank_ = first;
        lastRank_ = last;
    }
    // The entries inside: 0 when none is.
    std::int32_t RankCount() const {
        if (firstRank_ <= 0 || lastRank_ <= 0) return 0;
        return lastRank_ - firstRank_ + 1;
    }
    // One attempt at the ranks of the active range through the current index's walker; Changed
    // when a page read found the table changed (the ranks are then to be found again).
    TWalk FindRanks(TIndexWalker& walker, TIndexFile& file, int keyLength);
    // Includes in marked the record of every entry inside the range.
    TWalk MarkRecords(TIndexWalker& walker, int keyLength, TRecordsBitmap& marked) const {
        return walker.MarkRange(Start(), End(), keyLength, marked);
    }

private:
    bool active_ = false;
    bool hasStart_ = false;
    bool hasEnd_ = false;
    Key start_{};
    Key end_{};
    std::int32_t firstRank_ = 1;
    std::int32_t lastRank_ = 0;
};

}  // namespace koralind::engine

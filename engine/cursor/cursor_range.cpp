// A cursor's range: its bounds and the ranks of the entries inside it.

#include "engine/cursor/cursor_range.h"

#include <algorithm>

namespace koralind::engine {

// Keeps a range's two bounds as full-width keys and turns them into entry ranks. Set reads the
// whole array size from each pointer, whatever the index's key length, so callers must pass keys
// padded to kMaxKeyLength. Neither Set nor Reset touches the ranks, which stay stale until
// FindRanks or SetRanks runs.
void TCursorRange::Set(const std::uint8_t* start, const std::uint8_t* end) {
    hasStart_ = start != nullptr;
    hasEnd_ = end != nullptr;
    if (hasStart_) std::copy_n(start, start_.size(), start_.begin());
    if (hasEnd_) std::copy_n(end, end_.size(), end_.begin());
    active_ = true;
}

void TCursorRange::Reset() {
    active_ = hasStart_ = hasEnd_ = false;
    start_.fill(0x00);
    end_.fill(0xFF);
}

bool TCursorRange::Crossed(const TIndexWalker& walker, int keyLength) const {
    return hasStart_ && hasEnd_ && walker.Compare(start_.data(), end_.data(), keyLength) > 0;
}

TWalk TCursorRange::FindRanks(TIndexWalker& walker, TIndexFile& file, int keyLength) {
    HeldPage leaf(file);
    TEntryRef at;
    TWalk walk = hasStart_ ? walker.FirstNotBelow(start_.data(), keyLength, leaf, at)
                           : walker.First(leaf, at);
    if (walk == TWalk::Changed) return walk;
    // The first entry not below the start may already lie past the end: with keys 10 and 20 and a
    // range of 12 to 15 the walk lands on 20, so the rank becomes 0.
    firstRank_ = walk == TWalk::Found && !AboveEnd(walker, leaf->KeyAt(at.Position), keyLength)
                     ? static_cast<std::int32_t>(at.Rank)
                     : 0;
    walk = hasEnd_ ? walker.LastNotAbove(end_.data(), keyLength, leaf, at) : walker.Last(leaf, at);
    if (walk == TWalk::Changed) return walk;
    lastRank_ = walk == TWalk::Found && !BelowStart(walker, leaf->KeyAt(at.Position), keyLength)
                    ? static_cast<std::int32_t>(at.Rank)
                    : 0;
    if (firstRank_ == 0 || lastRank_ == 0) firstRank_ = lastRank_ = 0;
    return TWalk::Found;
}

}  // namespace koralind::engine

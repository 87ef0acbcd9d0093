// The searches and scans inside one index page. All work on the expanded entries; "below" and
// "above" are in the index's key order over the first n key bytes.

#include <algorithm>

#include "engine/base/engine_error.h"
#include "engine/base/records_bitmap.h"
#include "engine/index/index_file.h"
#include "engine/index/index_page.h"

namespace koralind::engine {
namespace {

bool IsMarked(const TRecordsBitmap& marked, std::int32_t record) {
    // Pointers come from the page and may lie outside the bitmap. The range test comes first so
    // that IsSet is not asked about them.
    return record >= 1 && record <= marked.Size() && marked.IsSet(record);
}

}  // namespace

// The searches call this first because they clamp positions to the range 1 to count_, which has no
// valid entry on an empty page.
void TPage::RequireEntries() const {
    if (count_ > 0) return;
    if (owner_ != nullptr) owner_->RaiseError(errIndexPagesCorrupt);
    RaiseEngineError(errIndexPagesCorrupt);
}

// Returns the matching position, or the last entry below the key, 0 if there is none. With keys
// 10, 20, 30, 40, a search for 25 tries 2, then 3, and returns 2; a search for 5 returns 0. When n
// covers part of the key, several entries may match, and the one met first is returned.
int TPage::Bisect(const TIndexKeyOrder& order, const std::uint8_t* key, int n, bool& found) const {
    int low = 1;
    int high = count_;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int comparison = order.Compare(KeyAt(middle), key, n);
        if (comparison == 0) {
            found = true;
            return middle;
        }
        if (comparison < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    found = false;
    return high;
}

bool TPage::FindExact(const TIndexKeyOrder& order, const std::uint8_t* key, int n) {
    RequireEntries();
    bool found = false;
    EditPosition = std::max(Bisect(order, key, n, found), 1);
    // A match on a branch is the lowest key of a child, so the descent has to go on to the leaf
    // before the key counts as found.
    return found && IsLeaf();
}

void TPage::FindInsertPosition(const TIndexKeyOrder& order, const std::uint8_t* key, int n) {
    RequireEntries();
    // A key above the last one goes after it, where the search would end too: an ordered load
    // (ascending keys, the record ids of "Sys Deleted") compares once per page instead.
    if (order.Compare(KeyAt(count_), key, n) < 0) {
        EditPosition = count_;
        return;
    }
    bool found = false;
    // Not raised to 1 as in the other searches: 0 means that the key goes before the first entry.
    EditPosition = Bisect(order, key, n, found);
}

bool TPage::FindDeletePosition(const TIndexKeyOrder& order, const std::uint8_t* key, int n) {
    RequireEntries();
    bool found = false;
    EditPosition = std::max(Bisect(order, key, n, found), 1);
    // Unlike FindExact, this also reports a match on a branch.
    return found;
}

bool TPage::SeekWithDirection(const TIndexKeyOrder& order, const std::uint8_t* key, int n,
                              bool forward, std::int64_t& counter) {
    RequireEntries();
    bool found = false;
    const int below = Bisect(order, key, n, found);
    if (found) {
        SeekPosition = below;
    } else if (IsLeaf() && forward) {
        // In a leaf with 10, 20, 30, a search for 25 stops at 30 going forward and at 20 going
        // back. A search for 35 going forward stays at 30, so a false result says nothing about
        // which side of the key the entry lies on.
        SeekPosition = std::min(below + 1, count_);
    } else {
        SeekPosition = std::max(below, 1);
    }
    // Added rather than assigned, so the calls along a descent sum up the records before the
    // position on each level.
    counter += RecordsBefore(SeekPosition);
    return found;
}

bool TPage::SeekFirstNotBelow(const TIndexKeyOrder& order, const std::uint8_t* key, int n,
                              std::int64_t& counter) {
    RequireEntries();
    bool found = false;
    const int below = Bisect(order, key, n, found);
    if (found) {
        SeekPosition = below;
    } else {
        // A branch takes the entry below the key, because the child that can hold the key starts
        // at or before it.
        SeekPosition = IsLeaf() ? std::min(below + 1, count_) : std::max(below, 1);
    }
    counter += RecordsBefore(SeekPosition);
    return found;
}

bool TPage::SeekLastNotAbove(const TIndexKeyOrder& order, const std::uint8_t* key, int n,
                             std::int64_t& counter) {
    RequireEntries();
    bool found = false;
    const int below = Bisect(order, key, n, found);
    SeekPosition = found ? below : std::max(below, 1);
    counter += RecordsBefore(SeekPosition);
    return found;
}

// Walks from the first entry, so among several entries equal to the bound it stops at the lowest.
// In a leaf with 10, 20, 30 and bound 25, stopAtBound gives 30 and otherwise 20. With bound 35
// both give 30, as no entry reaches the bound.
bool TPage::ScanWithinBound(const TIndexKeyOrder& order, const std::uint8_t* bound, int n,
                            bool stopAtBound, std::int64_t& counter) {
    RequireEntries();
    int position = 1;
    int comparison = -1;
    while (position <= count_) {
        comparison = order.Compare(KeyAt(position), bound, n);
        if (comparison >= 0) break;
        ++position;
    }
    bool answer = false;
    if (comparison == 0) {
        SeekPosition = position;
        answer = IsLeaf();
    } else if (IsLeaf() && stopAtBound && position <= count_) {
        SeekPosition = position;
    } else {
        SeekPosition = std::max(position - 1, 1);
    }
    counter += RecordsBefore(SeekPosition);
    return answer;
}

void TPage::GoFirst(std::int64_t& counter) {
    SeekPosition = 1;
    counter = 1;
}

void TPage::GoLast(std::int64_t& counter) {
    // Accepts an empty page, where position 1 names no entry.
    SeekPosition = std::max(count_, 1);
    counter += RecordsBefore(SeekPosition);
}

// Counts the entries from EditPosition on whose record numbers follow each other. Pointers 7, 8,
// 9, 12 give 3 from position 1 forward, and 3 from position 3 backward. A valid position gives at
// least 1, whatever the maximum.
int TPage::RunLength(bool forward, int maximum) const {
    if (count_ == 0 || EditPosition < 1 || EditPosition > count_) return 0;
    const std::int64_t start = PointerAt(EditPosition);
    int length = 1;
    while (length < maximum) {
        const int position = forward ? EditPosition + length : EditPosition - length;
        if (position < 1 || position > count_) break;
        const std::int64_t expected = forward ? start + length : start - length;
        if (PointerAt(position) != expected) break;
        ++length;
    }
    return length;
}

// Moves to the next entry whose record is marked, changing the counter with each step. False means
// that the bound was passed or the page ran out.
bool TPage::SkipToMarked(const TIndexKeyOrder& order, const TRecordsBitmap& marked, bool forward,
                         const std::uint8_t* bound, int n, std::int64_t& counter) {
    while (SeekPosition >= 1 && SeekPosition <= count_) {
        if (bound) {
            const int comparison = order.Compare(KeyAt(SeekPosition), bound, n);
            if (forward ? comparison > 0 : comparison < 0) return false;
        }
        if (IsMarked(marked, PointerAt(SeekPosition))) return true;
        SeekPosition += forward ? 1 : -1;
        counter += forward ? 1 : -1;
    }
    // Brings the position back onto the page. The counter keeps the step over the edge.
    SeekPosition = std::clamp(SeekPosition, 1, std::max(count_, 1));
    return false;
}

// Marks the records from SeekPosition up to and including the bound. True means that the page
// ended before the bound was passed, so the range may go on in the next page.
bool TPage::MarkRange(const TIndexKeyOrder& order, TRecordsBitmap& marked,
                      const std::uint8_t* bound, int n) const {
    for (int position = std::max(SeekPosition, 1); position <= count_; ++position) {
        if (order.Compare(KeyAt(position), bound, n) > 0) return false;
        const std::int32_t record = PointerAt(position);
        if (record >= 1 && record <= marked.Size()) marked.Include(record);
    }
    return true;
}

}  // namespace koralind::engine

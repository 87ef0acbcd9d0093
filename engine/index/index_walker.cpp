/*
 * Finds entries in one index's B-tree: a descent from the root picks one child per branch page
 * until it reaches a leaf, and a step moves along the chain of leaves. The searches by key combine
 * the two: the descent lands on the leaf where the entry is or next to which it lies, a binary
 * search gives the place, and a step crosses to the neighbour if needed. Ranks come from the
 * record counts passed on the way down. When a page read reports a change, the walk ends with
 * Changed and the caller has to start over.
 */
#include "engine/index/index_walker.h"

#include <algorithm>

#include "engine/base/engine_error.h"
#include "engine/base/records_bitmap.h"

namespace koralind::engine {

void TIndexWalker::RaiseCorrupt() const {
    file_.RaiseError(errIndexPagesCorrupt);
}

// On Changed the caller's page keeps what it held, since Reset runs only after a successful read.
TWalk TIndexWalker::Take(std::int32_t offset, HeldPage& page) {
    TPage* taken = nullptr;
    if (!file_.GetPage(cursor_, index_, offset, false, taken)) return TWalk::Changed;
    page.Reset(taken);
    return TWalk::Found;
}

// Entries are in key order, so the entries below key form a prefix of the page.
int TIndexWalker::CountBelow(const TPage& page, const std::uint8_t* key, int n,
                             bool orEqual) const {
    int low = 0;
    int high = page.Count();
    while (low < high) {
        // Rounding up keeps middle at 1 or above and makes low = middle advance; rounded down, low
        // 0 and high 1 would try entry 0. For keys 10, 20, 20 and key 20 the strict search tries
        // entries 2 and 1 and gives 1; with orEqual it tries 2 and 3 and gives 3.
        const int middle = (low + high + 1) / 2;
        const int comparison = order_.Compare(page.KeyAt(middle), key, n);
        if (comparison < 0 || (orEqual && comparison == 0)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

// before gathers the entries ahead of the returned leaf: each branch adds the records under the
// children left of the chosen one. Callers add the position in the leaf to get a rank.
TWalk TIndexWalker::Descend(const std::uint8_t* key, int n, TBranchChoice choice, HeldPage& leaf,
                            std::int64_t& before) {
    before = 0;
    std::int32_t offset = file_.RootPage(index_);
    if (offset == 0) return TWalk::None;
    std::int64_t subtreeTotal = -1;  // the root's is not at hand
    // The bound ends the descent when damaged child pointers form a loop.
    for (int depth = 0; depth <= kMaxDepth; ++depth) {
        if (Take(offset, leaf) == TWalk::Changed) return TWalk::Changed;
        const TPage& page = *leaf;
        // Only the page at depth 0 may be a root, and an index without entries has root offset 0,
        // so an empty page here is damage.
        if (page.IsRoot() != (depth == 0) || page.Count() == 0) RaiseCorrupt();
        if (page.IsLeaf()) return TWalk::Found;
        int position = 1;
        switch (choice) {
            case TBranchChoice::LastBelow:
                // A branch entry holds its child's lowest key, so with lowest keys 10, 20, 30 and
                // key 20, matches of a partial key may already start at the end of child 1; hence
                // strictly below. The 1 keeps the descent going when no lowest key is below key.
                position = std::max(CountBelow(page, key, n, false), 1);
                break;
            case TBranchChoice::LastNotAbove:
                position = std::max(CountBelow(page, key, n, true), 1);
                break;
            case TBranchChoice::Leftmost:
                position = 1;
                break;
            case TBranchChoice::Rightmost:
                position = page.Count();
                break;
        }
        // Must run before subtreeTotal changes: RecordsBefore is given this page's total, and the
        // next line replaces it with the chosen child's.
        before += page.RecordsBefore(position, subtreeTotal);
        subtreeTotal = page.RecordCountAt(position);
        offset = page.PointerAt(position);
    }
    RaiseCorrupt();
}

TWalk TIndexWalker::First(HeldPage& leaf, TEntryRef& at) {
    std::int64_t before = 0;
    const TWalk walk = Descend(nullptr, 0, TBranchChoice::Leftmost, leaf, before);
    if (walk != TWalk::Found) return walk;
    at = {leaf->Offset(), 1, before + 1};
    return TWalk::Found;
}

TWalk TIndexWalker::Last(HeldPage& leaf, TEntryRef& at) {
    std::int64_t before = 0;
    const TWalk walk = Descend(nullptr, 0, TBranchChoice::Rightmost, leaf, before);
    if (walk != TWalk::Found) return walk;
    at = {leaf->Offset(), leaf->Count(), before + leaf->Count()};
    return TWalk::Found;
}

TWalk TIndexWalker::FirstNotBelow(const std::uint8_t* key, int n, HeldPage& leaf, TEntryRef& at) {
    std::int64_t before = 0;
    const TWalk walk = Descend(key, n, TBranchChoice::LastBelow, leaf, before);
    if (walk != TWalk::Found) return walk;
    const int below = CountBelow(*leaf, key, n, false);
    at = {leaf->Offset(), below, before + below};
    if (below == 0) {
        at.Position = 1;
        at.Rank = before + 1;
        return TWalk::Found;
    }
    // at stands on the last entry below key, so one step gives the answer even across leaves: with
    // all 4 entries of a leaf below key, it goes from position 4 to position 1 of the next leaf.
    return Step(true, leaf, at);
}

TWalk TIndexWalker::LastNotAbove(const std::uint8_t* key, int n, HeldPage& leaf, TEntryRef& at) {
    std::int64_t before = 0;
    const TWalk walk = Descend(key, n, TBranchChoice::LastNotAbove, leaf, before);
    if (walk != TWalk::Found) return walk;
    const int notAbove = CountBelow(*leaf, key, n, true);
    if (notAbove > 0) {
        at = {leaf->Offset(), notAbove, before + notAbove};
        return TWalk::Found;
    }
    // The whole leaf is above key, so the answer can only be the entry before it. Starting from
    // position 1 makes Step leave the leaf backwards and lower the rank by one.
    at = {leaf->Offset(), 1, before + 1};
    return Step(false, leaf, at);
}

TWalk TIndexWalker::AtRank(std::int64_t rank, HeldPage& leaf, TEntryRef& at) {
    if (rank < 1) return TWalk::None;
    std::int32_t offset = file_.RootPage(index_);
    if (offset == 0) return TWalk::None;
    std::int64_t remaining = rank;
    for (int depth = 0; depth <= kMaxDepth; ++depth) {
        if (Take(offset, leaf) == TWalk::Changed) return TWalk::Changed;
        const TPage& page = *leaf;
        if (page.IsRoot() != (depth == 0) || page.Count() == 0) RaiseCorrupt();
        if (page.IsLeaf()) {
            if (remaining > page.Count()) return TWalk::None;
            at = {page.Offset(), static_cast<int>(remaining), rank};
            return TWalk::Found;
        }
        int position = 1;
        // Skips whole children: with counts 50, 40, 30 and rank 95, remaining falls to 45, then 5,
        // and the descent goes on in child 3 for its 5th entry.
        while (position <= page.Count() && remaining > page.RecordCountAt(position)) {
            remaining -= page.RecordCountAt(position);
            ++position;
        }
        if (position > page.Count()) return TWalk::None;
        offset = page.PointerAt(position);
    }
    RaiseCorrupt();
}

TWalk TIndexWalker::Step(bool forward, HeldPage& leaf, TEntryRef& at) {
    const int next = at.Position + (forward ? 1 : -1);
    if (next >= 1 && next <= leaf->Count()) {
        at.Position = next;
        at.Rank += forward ? 1 : -1;
        return TWalk::Found;
    }
    // Taken before Reset replaces the leaf, because the link-back test below needs the old offset.
    const std::int32_t from = leaf->Offset();
    const std::int32_t link = forward ? leaf->NextPage() : leaf->PreviousPage();
    if (link == 0) return TWalk::None;
    TPage* neighbour = nullptr;
    if (!file_.GetPage(cursor_, index_, link, false, neighbour)) return TWalk::Changed;
    leaf.Reset(neighbour);
    if (!leaf->IsLeaf() || leaf->Count() == 0) RaiseCorrupt();
    // In a sound chain the neighbour links back; a damaged link that leads to an earlier leaf
    // would otherwise send every walk round the same pages for ever.
    if ((forward ? leaf->PreviousPage() : leaf->NextPage()) != from) RaiseCorrupt();
    at = {link, forward ? 1 : leaf->Count(), at.Rank + (forward ? 1 : -1)};
    return TWalk::Found;
}

// A page that is past the used ones, freed or not a leaf gives None here, not the corruption error
// of Descend, so a caller may try an offset it remembered.
TWalk TIndexWalker::FetchLeaf(std::int32_t offset, HeldPage& leaf) {
    if (offset == 0 || file_.RootPage(index_) == 0) return TWalk::None;
    if (offset >= file_.NextFreePage()) return TWalk::None;
    if (Take(offset, leaf) == TWalk::Changed) return TWalk::Changed;
    if (leaf->Free() || !leaf->IsLeaf() || leaf->Count() == 0) {
        leaf.Reset();
        return TWalk::None;
    }
    return TWalk::Found;
}

TWalk TIndexWalker::EntryCount(std::int64_t& count) {
    count = 0;
    const std::int32_t root = file_.RootPage(index_);
    // An empty index is a valid count of 0, so this is Found where the searches give None.
    if (root == 0) return TWalk::Found;
    HeldPage page(file_);
    if (Take(root, page) == TWalk::Changed) return TWalk::Changed;
    count = page->SubtreeTotal();
    return TWalk::Found;
}

TWalk TIndexWalker::MarkRange(const std::uint8_t* start, const std::uint8_t* end, int n,
                              TRecordsBitmap& marked) {
    HeldPage leaf(file_);
    TEntryRef at;
    TWalk walk = start != nullptr ? FirstNotBelow(start, n, leaf, at) : First(leaf, at);
    while (walk == TWalk::Found) {
        // Only n bytes are compared, so a partial end takes in every entry that begins like it.
        // With start above end this stops at the first entry and marks nothing.
        if (end != nullptr && order_.Compare(leaf->KeyAt(at.Position), end, n) > 0)
            return TWalk::Found;
        const std::int32_t record = leaf->PointerAt(at.Position);
        if (record >= 1 && record <= marked.Size()) marked.Include(record);
        walk = Step(true, leaf, at);
    }
    // Running off the last leaf is the normal end of the range. After Changed, marked may already
    // hold some of the records.
    return walk == TWalk::None ? TWalk::Found : walk;
}

}  // namespace koralind::engine

/*
 * Searches and edits one index's tree page by page, through a cursor on the index file. Search,
 * insert and delete go down from the root, or for changes along the remembered path, leaving the
 * page offsets and followed positions in path_. Insert and Delete then adjust the counts of the
 * branches passed, and only afterwards edit the leaf. Splits, merges and redistributions climb
 * back up through path_, where a page at level n has its parent at step n - 1. An index without
 * entries has root 0 and no pages.
 */
#include "engine/index/index_tree.h"

#include <algorithm>
#include <cstring>

#include "engine/base/engine_error.h"

namespace koralind::engine {

void TIndexTree::RaiseCorrupt() const {
    file_.RaiseError(errIndexPagesCorrupt);
}

// For a key that must outlive the page it lies in, because that page is about to change or be let
// go. Only the first keyLength_ bytes of the copy are set.
void TIndexTree::CopyKey(const std::uint8_t* key, TKey& copy) const {
    std::memcpy(copy.data(), key, static_cast<std::size_t>(keyLength_));
}

// For pages needed once a change has begun: a failed GetPage can no longer be answered with false
// and a fresh start, so it raises. Callers put the result straight into a HeldPage.
TPage* TIndexTree::Take(std::int32_t offset) {
    TPage* page = nullptr;
    if (!file_.GetPage(cursor_, index_, offset, false, page)) file_.RaiseError(errRecordChanged);
    return page;
}

// Each level searches its page, notes the step and moves on to the child, and leaf ends up holding
// the last page reached. A false answer comes before anything is modified.
bool TIndexTree::Descend(const std::uint8_t* key, int n, TSearch search, HeldPage& leaf,
                         std::int64_t* recordsBefore, TPinnedBranches* branches) {
    // The loop runs for depths 0 to kMaxDepth and can push a step at each, one more than kMaxDepth
    // in all.
    static_assert(TDescentPath::kCapacity > kMaxDepth);
    path_.clear();
    if (recordsBefore != nullptr) *recordsBefore = 0;
    std::int32_t offset = file_.RootPage(index_);
    std::int64_t subtreeTotal = -1;  // the root's is not at hand
    for (int depth = 0; depth <= kMaxDepth; ++depth) {
        TPage* page = nullptr;
        if (!file_.GetPage(cursor_, index_, offset, false, page)) return false;
        leaf.Reset(page);
        // Only the page at depth 0 may be marked as root; a pointer leading back to the root, or a
        // root offset naming an inner page, is caught here.
        if (page->IsRoot() != (depth == 0)) RaiseCorrupt();
        switch (search) {
            case TSearch::Exact:
                page->FindExact(order_, key, n);
                break;
            case TSearch::Insert:
                page->FindInsertPosition(order_, key, n);
                break;
            case TSearch::Delete:
                page->FindDeletePosition(order_, key, n);
                break;
        }
        // Position 0 stands for a key in front of the first entry, which still has to go down into
        // the first child. The path keeps the 0, so users of a step clamp it again.
        const int followed = std::max(page->EditPosition, 1);
        // With counts 100, 80 and 50 in a branch and the third entry followed, 180 is added here;
        // the leaf then adds the entries in front of its own position.
        if (recordsBefore != nullptr) *recordsBefore += page->RecordsBefore(followed, subtreeTotal);
        if (page->IsLeaf()) return true;
        subtreeTotal = page->RecordCountAt(followed);
        path_.push_back({offset, page->EditPosition});
        if (branches != nullptr) branches->Hold(page);
        offset = page->PointerAt(followed);
    }
    // Reached only when no leaf turned up within the permitted depth, as when branch pointers form
    // a loop.
    RaiseCorrupt();
}

bool TIndexTree::DescendToChange(const std::uint8_t* key, TSearch search, HeldPage& leaf,
                                 TPinnedBranches* branches) {
    // A remembered descent that was followed is remembered already.
    if (FollowLastPath(key, search, leaf, branches)) return true;
    // A failed try along the remembered path may have pinned some branches already. They must go,
    // or the new descent's pages would land behind them and branches[level] would no longer match
    // path_[level].
    if (branches != nullptr) branches->Clear();
    if (!Descend(key, keyLength_, search, leaf, nullptr, branches)) return false;
    // Insert and delete descents are remembered apart, so alternating runs of both do not displace
    // each other. Splits and merges may follow, which is why FollowLastPath verifies everything
    // again before using a path.
    file_.RememberDescent(index_, search == TSearch::Insert, path_, leaf->Offset());
    return true;
}

// A root-to-leaf path of cached pages whose leaf brackets the key strictly between its
// neighbours' keys is the one the descent would take: every branch key is the lowest key below
// it, so no other child's range can hold the key. An insert of a key equal to a bracketing one
// (a duplicate) goes the whole way, as a key above every key does unless the leaf is the last.
bool TIndexTree::FollowLastPath(const std::uint8_t* key, TSearch search, HeldPage& leaf,
                                TPinnedBranches* branches) {
    const TIndexFile::TRememberedDescent& remembered =
        file_.LastDescent(index_, search == TSearch::Insert);
    const std::int32_t leafOffset = remembered.Leaf;
    if (leafOffset == 0) return false;
    const TDescentPath& last = remembered.Path;
    // An empty path means that the root itself was the leaf. Either way the topmost page must
    // still be the root, which a split or shrink may have replaced.
    if ((last.size() == 0 ? leafOffset : last[0].Offset) != file_.RootPage(index_)) return false;
    leaf.Reset(file_.CachedPage(index_, leafOffset));
    if (!leaf || !leaf->IsLeaf() || leaf->IsRoot() != (last.size() == 0) || leaf->Count() == 0)
        return false;
    const bool deleting = search == TSearch::Delete;
    const int first = order_.Compare(leaf->KeyAt(1), key, keyLength_);
    // In a leaf with keys 10, 20, 30, an insert of 25 passes and one of 10 does not. A delete of
    // 10 passes only if the previous leaf is known to end below 10, since an equal key could
    // otherwise stand there too.
    const bool above = first < 0 || (first == 0 && deleting &&
                                      (leaf->PreviousPage() == 0 ||
                                       NeighbourStaysBelow(leaf->PreviousPage(), key)));
    if (!above) return false;
    const int final = order_.Compare(leaf->KeyAt(leaf->Count()), key, keyLength_);
    // The same test at the other end: inserting 35 behind 30 passes only in the level's last leaf,
    // since elsewhere the key may belong to the next one. This serves keys appended in rising
    // order.
    const bool below =
        final > 0 ||
        (final == 0 && deleting &&
         (leaf->NextPage() == 0 || NeighbourStaysAbove(leaf->NextPage(), key))) ||
        (final < 0 && !deleting && leaf->NextPage() == 0);
    if (!below) return false;
    // Keys out of order fail on the leaf alone, before the branches are looked at.
    for (std::size_t level = 0; level < last.size(); ++level) {
        const TPathStep& step = last[level];
        HeldPage branch(file_, file_.CachedPage(index_, step.Offset));
        if (!branch || branch->IsLeaf() || branch->IsRoot() != (level == 0)) return false;
        const std::int32_t child = level + 1 < last.size() ? last[level + 1].Offset : leafOffset;
        // The step must still point at the next page of the path; entries that shifted since then
        // make it fail. A remembered position of 0 fails as well, and the descent starts from the
        // root.
        if (step.Position < 1 || step.Position > branch->Count() ||
            branch->PointerAt(step.Position) != child)
            return false;
        if (branches != nullptr) branches->Hold(branch.get());
    }
    path_ = last;
    if (!deleting) {
        leaf->FindInsertPosition(order_, key, keyLength_);
    } else if (first == 0) {
        // A run deleted in key order takes the leaf's first entry each time: the comparison
        // above found it already.
        leaf->EditPosition = 1;
    } else if (final == 0) {
        // The counterpart for a run deleted in falling order, which takes the last entry each
        // time.
        leaf->EditPosition = leaf->Count();
    } else if (!HoldsKeyAt(*leaf, leaf->EditPosition, key)) {
        // Where the last delete left the leaf, its next key in order now stands.
        leaf->FindDeletePosition(order_, key, keyLength_);
    }
    return true;
}

// The range test comes first because the position can be 0 or lie past the end, left over from
// earlier work on the page.
bool TIndexTree::HoldsKeyAt(const TPage& page, int position, const std::uint8_t* key) const {
    return position >= 1 && position <= page.Count() &&
           order_.Compare(page.KeyAt(position), key, keyLength_) == 0;
}

// Keys rise within a leaf, so comparing its last one settles it. An equal key counts as not below.
bool TIndexTree::NeighbourStaysBelow(std::int32_t offset, const std::uint8_t* key) {
    HeldPage page(file_, file_.CachedPage(index_, offset));
    return page && page->IsLeaf() && page->Count() > 0 &&
           order_.Compare(page->KeyAt(page->Count()), key, keyLength_) < 0;
}

bool TIndexTree::NeighbourStaysAbove(std::int32_t offset, const std::uint8_t* key) {
    HeldPage page(file_, file_.CachedPage(index_, offset));
    return page && page->IsLeaf() && page->Count() > 0 &&
           order_.Compare(page->KeyAt(1), key, keyLength_) > 0;
}

// The result is false only when the descent has to be repeated; a key that is not there gives true
// with Found unset. n may be less than the key length, and then only the first n bytes are
// compared.
bool TIndexTree::FindExact(const std::uint8_t* key, int n, TExactSearch& result) {
    result = TExactSearch{};
    // An empty index leaves the result at its defaults, with Position 0.
    if (file_.RootPage(index_) == 0) return true;
    HeldPage leaf(file_);
    std::int64_t before = 0;
    if (!Descend(key, n, TSearch::Exact, leaf, &before)) return false;
    result.Found = order_.Compare(leaf->KeyAt(leaf->EditPosition), key, n) == 0;
    result.RecordNumber = result.Found ? leaf->PointerAt(leaf->EditPosition) : 0;
    result.Position = before + 1;
    return true;
}

bool TIndexTree::Insert(const std::uint8_t* key, std::int32_t recordNumber, TEntryRef* placed) {
    if (file_.RootPage(index_) == 0) {
        // The first entry creates the tree: a single page that is root and leaf at once, with rank
        // 1.
        HeldPage root(file_, file_.AllocatePage(cursor_, index_));
        root->SetType(ptRootLeaf);
        root->InsertEntryAfter(0, key, recordNumber, 0);
        file_.SetRoot(index_, root->Offset());
        if (placed != nullptr) *placed = {root->Offset(), 1, 1};
        return true;
    }
    HeldPage leaf(file_);
    std::int64_t before = 0;
    {
        TPinnedBranches branches(file_);
        if (!DescendToChange(key, TSearch::Insert, leaf, &branches)) return false;
        // The records in front are summed from the counts as they were: the subtree total each
        // level passes down must be the one its page's counts add up to.
        std::int64_t subtreeTotal = -1;
        for (std::size_t level = 0; level < path_.size(); ++level) {
            TPage& branch = branches[level];
            const int followed = std::max(path_[level].Position, 1);
            if (placed != nullptr) {
                before += branch.RecordsBefore(followed, subtreeTotal);
                subtreeTotal = branch.RecordCountAt(followed);
            }
            // Counts go up before the entry is placed, so a branch that splits afterwards adds up
            // totals that already include it.
            branch.SetRecordCountAt(followed, branch.RecordCountAt(followed) + 1);
        }
    }
    if (placed != nullptr) {
        // The entry goes in behind EditPosition: with 180 records before the leaf and EditPosition
        // 4, it gets position 5 and rank 185. This is filled in now because a split may let go of
        // the leaf.
        const int position = leaf->EditPosition + 1;
        *placed = {leaf->Offset(), position, before + position};
    }
    // The branches are let go first: a split fetches its parents again by their offsets.
    InsertEntry(static_cast<int>(path_.size()), leaf, key, 0, recordNumber);
    return true;
}

bool TIndexTree::Delete(const std::uint8_t* key) {
    if (file_.RootPage(index_) == 0) RaiseCorrupt();
    HeldPage leaf(file_);
    {
        // The branches the descent passed are kept pinned for the counts, as an insert keeps
        // them: fetched again by their offsets, each cost a second cache look-up per level of
        // every deleted key.
        TPinnedBranches branches(file_);
        if (!DescendToChange(key, TSearch::Delete, leaf, &branches)) return false;
        // Checked before any count is lowered, so a missing key raises with the tree unchanged.
        if (order_.Compare(leaf->KeyAt(leaf->EditPosition), key, keyLength_) != 0) RaiseCorrupt();
        for (std::size_t level = 0; level < path_.size(); ++level) {
            TPage& branch = branches[level];
            // No clamping here: position 0 would mean a key below everything under the branch, and
            // in a sound tree the leaf would then not have held it.
            const int followed = path_[level].Position;
            branch.SetRecordCountAt(followed, branch.RecordCountAt(followed) - 1);
        }
    }
    // The branches are let go first: a rebalance fetches its parents again by their offsets.
    DeleteEntry(static_cast<int>(path_.size()), leaf);
    return true;
}

// Writes a page's new lowest key into its parent and on upwards for as long as the entry changed
// is the first of its page. With positions 3 and 1 on levels 0 and 1, a start at level 1 sets
// entry 1 there, then entry 3 in the root, and stops.
void TIndexTree::PropagateLowestKey(int level, const std::uint8_t* key) {
    for (; level >= 0; --level) {
        TPathStep& step = path_[level];
        step.Position = std::max(step.Position, 1);
        HeldPage parent(file_, Take(step.Offset));
        parent->SetKeyAt(step.Position, key);
        if (step.Position != 1) return;
    }
}

// level is the page's own depth, 0 for the root. The entry goes in first and the page is split
// afterwards if that was too much. key must not point into this page, whose entries move. count is
// 0 for a leaf entry.
void TIndexTree::InsertEntry(int level, HeldPage& page, const std::uint8_t* key, std::int32_t count,
                             std::int32_t pointer) {
    page->InsertEntryAfter(page->EditPosition, key, pointer, count);
    page->EditPosition += 1;
    if (page->EditPosition == 1 && level > 0) PropagateLowestKey(level - 1, key);
    if (page->Overflows()) Split(level, page);
}

// Moves the upper half into a new right-hand page, links it into the level and enters it in the
// parent, which may overflow and split in turn. Below the root, page is empty on return.
void TIndexTree::Split(int level, HeldPage& page) {
    HeldPage fresh(file_, file_.AllocatePage(cursor_, index_));
    // Both are read before SetType, which changes what the page answers.
    const bool wasRoot = page->IsRoot();
    const bool leaf = page->IsLeaf();
    const std::uint8_t type = leaf ? ptLeaf : ptBranch;
    page->SetType(type);
    fresh->SetType(type);
    const int count = page->Count();
    // The left page keeps the odd entry: of 7 entries, 4 stay and 3 move.
    const int keep = (count + 1) / 2;
    fresh->MoveEntriesFrom(*page, keep + 1, count - keep, 0);
    fresh->SetPreviousPage(page->Offset());
    fresh->SetNextPage(page->NextPage());
    if (page->NextPage() != 0) {
        HeldPage next(file_, Take(page->NextPage()));
        next->SetPreviousPage(fresh->Offset());
    }
    page->SetNextPage(fresh->Offset());
    if (leaf && page->Shape().Compression != icNone) BalanceCompressedSplit(*page, *fresh);

    if (wasRoot) {
        // The old root becomes the left child of a new root with two entries, and the tree grows
        // by one level. This is the only place where it gets deeper.
        HeldPage root(file_, file_.AllocatePage(cursor_, index_));
        root->SetType(ptRootBranch);
        root->InsertEntryAfter(0, page->KeyAt(1), page->Offset(),
                               static_cast<std::int32_t>(page->SubtreeTotal()));
        root->InsertEntryAfter(1, fresh->KeyAt(1), fresh->Offset(),
                               static_cast<std::int32_t>(fresh->SubtreeTotal()));
        file_.SetRoot(index_, root->Offset());
        return;
    }
    if (level == 0) RaiseCorrupt();
    // The key is copied because both halves are let go before the parent is fetched, so that a
    // chain of splits does not keep pages pinned at every level.
    TKey lowest;
    CopyKey(fresh->KeyAt(1), lowest);
    const auto freshTotal = static_cast<std::int32_t>(fresh->SubtreeTotal());
    const std::int32_t freshOffset = fresh->Offset();
    const auto pageTotal = static_cast<std::int32_t>(page->SubtreeTotal());
    fresh.Reset();
    page.Reset();

    TPathStep& step = path_[level - 1];
    step.Position = std::max(step.Position, 1);
    HeldPage parent(file_, Take(step.Offset));
    // The parent's count still covers both halves. It is cut to what stayed, and the new entry
    // brings the rest, so the counts further up remain right.
    parent->SetRecordCountAt(step.Position, pageTotal);
    parent->EditPosition = step.Position;
    InsertEntry(level - 1, parent, lowest.data(), freshTotal, freshOffset);
}

// Halving by number can leave one page too full in bytes, as compressed entries differ in size.
// Entries cross the boundary one at a time, keeping key order, and neither page is emptied. If one
// still does not fit, the tree is taken as damaged.
void TIndexTree::BalanceCompressedSplit(TPage& page, TPage& fresh) {
    while (fresh.UsedBytes() > kPageEntryArea && fresh.Count() > 1)
        page.MoveEntriesFrom(fresh, 1, 1, page.Count());
    while (page.UsedBytes() > kPageEntryArea && page.Count() > 1)
        fresh.MoveEntriesFrom(page, page.Count(), 1, 0);
    if (page.UsedBytes() > kPageEntryArea || fresh.UsedBytes() > kPageEntryArea) RaiseCorrupt();
}

void TIndexTree::DeleteEntry(int level, HeldPage& page) {
    page->RemoveEntry(page->EditPosition);
    // Removing the last of 5 entries leaves the position at 4; removing the only one leaves it at
    // 0.
    page->EditPosition = std::min(page->EditPosition, page->Count());
    // Position 1 means that the first entry went, or that just one is left; in the latter case the
    // same key may be written again, which changes nothing.
    if (page->Count() > 0 && page->EditPosition == 1 && level > 0) {
        TKey lowest;
        CopyKey(page->KeyAt(1), lowest);
        PropagateLowestKey(level - 1, lowest.data());
    }
    // Compressed leaves are not kept half full; they stay until their last entry goes. Branches
    // follow the half-full rule below in every index.
    if (page->IsLeaf() && page->Shape().Compression != icNone) {
        if (page->Count() > 0) return;
        if (level == 0) {
            ShrinkRoot(page);
        } else {
            RemoveEmptyCompressedLeaf(level, page);
        }
        return;
    }
    // With a capacity of 50, a page of 25 entries stays as it is and one of 24 is rebalanced.
    if (page->Count() >= page->Capacity() / 2) return;
    if (level == 0) {
        ShrinkRoot(page);
    } else {
        Rebalance(level, page);
    }
}

void TIndexTree::UnlinkAndFree(HeldPage& page) {
    if (page->PreviousPage() != 0) {
        HeldPage previous(file_, Take(page->PreviousPage()));
        previous->SetNextPage(page->NextPage());
    }
    if (page->NextPage() != 0) {
        HeldPage next(file_, Take(page->NextPage()));
        next->SetPreviousPage(page->PreviousPage());
    }
    page->SetPreviousPage(0);
    page->SetNextPage(0);
    // Both neighbours have been joined by now, and the page's own links were cleared only after
    // being read. The caller's HeldPage is empty afterwards.
    file_.FreePage(cursor_, page.get());
    page.Reset();
}

// The parent's count for this leaf has already fallen to 0 in Delete, so dropping the entry leaves
// the totals above unchanged. The parent may fall below half and be rebalanced in turn.
void TIndexTree::RemoveEmptyCompressedLeaf(int level, HeldPage& page) {
    UnlinkAndFree(page);
    const TPathStep& step = path_[level - 1];
    HeldPage parent(file_, Take(step.Offset));
    parent->EditPosition = std::max(step.Position, 1);
    DeleteEntry(level - 1, parent);
}

// A root may be less than half full, so only two cases act: no entries, which empties the index,
// and a branch with one child, which makes that child the root and the tree one level lower.
void TIndexTree::ShrinkRoot(HeldPage& page) {
    if (page->Count() == 0) {
        UnlinkAndFree(page);
        file_.SetRoot(index_, 0);
        return;
    }
    if (page->IsLeaf() || page->Count() > 1) return;
    // Read before the page is freed; the child is then found by its offset alone.
    const std::int32_t child = page->PointerAt(1);
    UnlinkAndFree(page);
    HeldPage root(file_, Take(child));
    root->SetType(root->IsLeaf() ? ptRootLeaf : ptRootBranch);
    root->SetPreviousPage(0);
    root->SetNextPage(0);
    file_.SetRoot(index_, child);
}

void TIndexTree::Rebalance(int level, HeldPage& page) {
    const TPathStep& step = path_[level - 1];
    const int position = std::max(step.Position, 1);
    HeldPage parent(file_, Take(step.Offset));
    // The remembered step must still name this page, or the wrong entries of the parent would be
    // rewritten.
    if (parent->Count() < position || parent->PointerAt(position) != page->Offset()) RaiseCorrupt();
    const int capacity = page->Capacity();
    // The partner is the left sibling, except for a first child, whose left neighbour in the chain
    // belongs to another parent.
    if (position == 1 && parent->Count() > 1) {
        const std::int32_t rightOffset = page->NextPage();
        if (rightOffset == 0 || rightOffset != parent->PointerAt(2)) RaiseCorrupt();
        HeldPage right(file_, Take(rightOffset));
        // A merge must leave room: with a capacity of 50, 24 and 25 entries merge into 49, while
        // 24 and 26 are shared out as 25 each.
        if (page->Count() + right->Count() < capacity) {
            MergeIntoRight(level, parent, position, page, right);
        } else {
            RedistributeWithRight(level, *parent, position, *page, *right);
        }
        return;
    }
    const std::int32_t leftOffset = page->PreviousPage();
    if (leftOffset == 0 || position < 2 || leftOffset != parent->PointerAt(position - 1))
        RaiseCorrupt();
    HeldPage left(file_, Take(leftOffset));
    if (page->Count() + left->Count() < capacity) {
        MergeIntoLeft(level, parent, position, page, left);
    } else {
        RedistributeWithLeft(*parent, position, *page, *left);
    }
}

void TIndexTree::MergeIntoLeft(int level, HeldPage& parent, int position, HeldPage& page,
                               HeldPage& left) {
    left->MoveEntriesFrom(*page, 1, page->Count(), left->Count());
    // Set before the page's entry is removed, so the parent's total is unchanged when its own
    // rebalancing adds it up. The left page's key stays, as entries were only appended to it.
    parent->SetRecordCountAt(position - 1, static_cast<std::int32_t>(left->SubtreeTotal()));
    left.Reset();
    UnlinkAndFree(page);
    parent->EditPosition = position;
    DeleteEntry(level - 1, parent);
}

// Evens out both pages, the left one keeping the odd entry: 30 and 21 become 26 and 25. Only the
// page's lowest key changes, and as the two counts keep their sum, nothing above the parent needs
// an update.
void TIndexTree::RedistributeWithLeft(TPage& parent, int position, TPage& page, TPage& left) {
    const int total = left.Count() + page.Count();
    const int keepLeft = (total + 1) / 2;
    if (left.Count() > keepLeft) {
        page.MoveEntriesFrom(left, keepLeft + 1, left.Count() - keepLeft, 0);
    } else {
        left.MoveEntriesFrom(page, 1, keepLeft - left.Count(), left.Count());
    }
    parent.SetKeyAt(position, page.KeyAt(1));
    parent.SetRecordCountAt(position, static_cast<std::int32_t>(page.SubtreeTotal()));
    parent.SetRecordCountAt(position - 1, static_cast<std::int32_t>(left.SubtreeTotal()));
}

void TIndexTree::MergeIntoRight(int level, HeldPage& parent, int position, HeldPage& page,
                                HeldPage& right) {
    right->MoveEntriesFrom(*page, 1, page->Count(), 0);
    // The right page now starts with the lower keys. Its entry gets the new key first, because
    // removing the page's entry makes it the parent's first, and DeleteEntry then passes that key
    // upwards.
    parent->SetKeyAt(position + 1, right->KeyAt(1));
    parent->SetRecordCountAt(position + 1, static_cast<std::int32_t>(right->SubtreeTotal()));
    right.Reset();
    UnlinkAndFree(page);
    parent->EditPosition = position;
    DeleteEntry(level - 1, parent);
}

void TIndexTree::RedistributeWithRight(int level, TPage& parent, int position, TPage& page,
                                       TPage& right) {
    // Noted before entries move in. A page that had entries keeps its lowest key here, since new
    // ones are appended.
    const bool pageWasEmpty = page.Count() == 0;
    const int total = page.Count() + right.Count();
    // Here the right page keeps the odd entry: 24 and 31 become 27 and 28.
    const int keepPage = total / 2;
    if (page.Count() < keepPage) {
        page.MoveEntriesFrom(right, 1, keepPage - page.Count(), page.Count());
    } else {
        right.MoveEntriesFrom(page, keepPage + 1, page.Count() - keepPage, 0);
    }
    parent.SetRecordCountAt(position, static_cast<std::int32_t>(page.SubtreeTotal()));
    parent.SetKeyAt(position + 1, right.KeyAt(1));
    parent.SetRecordCountAt(position + 1, static_cast<std::int32_t>(right.SubtreeTotal()));
    if (pageWasEmpty) {
        // The page's lowest key is new; the parent and the ancestors above it must follow.
        TKey lowest;
        CopyKey(page.KeyAt(1), lowest);
        PropagateLowestKey(level - 1, lowest.data());
    }
}

}  // namespace koralind::engine

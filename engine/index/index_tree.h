#pragma once

#include <array>
#include <cstdint>

#include "engine/format/index_key_order.h"
#include "engine/index/descent_path.h"
#include "engine/index/entry_ref.h"
#include "engine/index/index_descent.h"
#include "engine/index/index_file.h"

namespace koralind::engine {

// The branch pages an insert passed on its way down, kept pinned until it has counted the new
// entry in them: fetching each again through the page cache cost as much as the descent.
class TPinnedBranches {
public:
    explicit TPinnedBranches(TIndexFile& file) : file_(file) {}
    ~TPinnedBranches() { Clear(); }
    TPinnedBranches(const TPinnedBranches&) = delete;
    TPinnedBranches& operator=(const TPinnedBranches&) = delete;

    void Hold(TPage* page) {
        page->Pin();
        pages_[static_cast<std::size_t>(count_++)] = page;
    }
    // Lets go of the pages held so far, for a descent that starts again from the root.
    void Clear() {
        for (int level = 0; level < count_; ++level)
            file_.ReleasePage(pages_[static_cast<std::size_t>(level)]);
        count_ = 0;
    }
    TPage& operator[](std::size_t level) const { return *pages_[level]; }

private:
    TIndexFile& file_;
    std::array<TPage*, TDescentPath::kCapacity> pages_;
    int count_ = 0;
};

struct TExactSearch {
    bool Found = false;
    std::int32_t RecordNumber = 0;
    // 1 + the entries before the one found (or before the last entry below the key).
    std::int64_t Position = 0;
};

// The descents of one index's B-tree: exact search, insert with page splits, delete with merges
// and redistribution. Leaves hold (key, physical record number); branch entries hold the lowest
// key of the child's subtree, the child's offset and the number of records below it. All leaves
// are at one depth and each level is chained through the pages' previous and next links.
//
// The path of a descent is kept here, outside the cached pages: while a split or merge runs, a
// parent may be written back and evicted and is fetched again by its offset, its position taken
// from the path. Each operation pins only the pages it works on.
//
// A descent answers false when a change of the table was detected before anything was changed;
// the caller starts again. Once changes began, a detected change raises 8708 (the operation
// holds the table's locks, so it cannot happen unless another process breaks them), and a
// damaged tree raises 8965; the table then discards its buffers.
class TIndexTree : private TIndexDescent {
public:
    static constexpr int kMaxDepth = 32;

    // From the index's descriptor, or from a key object that outlives the tree.
    using TIndexDescent::TIndexDescent;

    bool FindExact(const std::uint8_t* key, int n, TExactSearch& result);
    // Adds (key, recordNumber); key holds the index's key length. placed (when given) gets the
    // new entry's rank and the leaf and position it went to before any split of that leaf; a
    // split leaves it there or moves it, at the position less the leaf's count, to the leaf's
    // next page.
    bool Insert(const std::uint8_t* key, std::int32_t recordNumber, TEntryRef* placed = nullptr);
    // Removes the entry of key; 8965 when the index does not hold it.
    bool Delete(const std::uint8_t* key);

    const TIndexKeyOrder& Order() const { return order_; }

private:
    using TKey = std::array<std::uint8_t, kMaxKeyLength>;
    enum class TSearch { Exact, Insert, Delete };

    // recordsBefore (when given) gets the records of the entries before the leaf's position.
    bool Descend(const std::uint8_t* key, int n, TSearch search, HeldPage& leaf,
                 std::int64_t* recordsBefore, TPinnedBranches* branches = nullptr);
    // The descent of an insert or delete, from the path the index's last one took when the key
    // is bound for the same leaf (a run of keys in order); else from the root. The path taken is
    // remembered for the next. branches (when given) holds the branch pages passed.
    bool DescendToChange(const std::uint8_t* key, TSearch search, HeldPage& leaf,
                         TPinnedBranches* branches = nullptr);
    // Whether the remembered path reaches the leaf a descent for the key would reach, checked
    // on cached pages alone: then path_ holds it and leaf the leaf, positioned for the search.
    bool FollowLastPath(const std::uint8_t* key, TSearch search, HeldPage& leaf,
                        TPinnedBranches* branches);
    bool HoldsKeyAt(const TPage& page, int position, const std::uint8_t* key) const;
    // Whether every key of the leaf at offset lies below the key (above it); false when the
    // cache does not hold the leaf.
    bool NeighbourStaysBelow(std::int32_t offset, const std::uint8_t* key);
    bool NeighbourStaysAbove(std::int32_t offset, const std::uint8_t* key);
    TPage* Take(std::int32_t offset);
    [[noreturn]] void RaiseCorrupt() const;
    void CopyKey(const std::uint8_t* key, TKey& copy) const;

    void InsertEntry(int level, HeldPage& page, const std::uint8_t* key, std::int32_t count,
                     std::int32_t pointer);
    void Split(int level, HeldPage& page);
    void BalanceCompressedSplit(TPage& page, TPage& fresh);
    void PropagateLowestKey(int level, const std::uint8_t* key);

    void DeleteEntry(int level, HeldPage& page);
    void RemoveEmptyCompressedLeaf(int level, HeldPage& page);
    void ShrinkRoot(HeldPage& page);
    void Rebalance(int level, HeldPage& page);
    void MergeIntoLeft(int level, HeldPage& parent, int position, HeldPage& page, HeldPage& left);
    void RedistributeWithLeft(TPage& parent, int position, TPage& page, TPage& left);
    void MergeIntoRight(int level, HeldPage& parent, int position, HeldPage& page, HeldPage& right);
    void RedistributeWithRight(int level, TPage& parent, int position, TPage& page, TPage& right);
    // Takes the page out of its level's chain, clears its links and frees it.
    void UnlinkAndFree(HeldPage& page);

    TDescentPath path_;
};

}  // namespace koralind::engine

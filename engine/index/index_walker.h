#pragma once

#include <cstdint>

#include "engine/format/index_key_order.h"
#include "engine/index/entry_ref.h"
#include "engine/index/index_descent.h"
#include "engine/index/index_file.h"

namespace koralind::engine {

class TDataCursor;
class TRecordsBitmap;

// Outcome of a walk: an entry was reached, there is none where the walk looked, or another
// process changed the table while a page was read (its caches are gone; start over).
enum class TWalk { Found, None, Changed };

// The read-only descents and leaf walks over one index's B-tree that the cursor navigates with.
// A walker holds no position of its own: the caller keeps the TEntryRef and the leaf it got. It
// never changes the tree and never selects an index, so the cursor can search any index (the
// "Sys Deleted" one for the active records, say) without touching its own state.
//
// Searches compare the first n key bytes in the index's key order; with n shorter than the key a
// partial key matches every entry that begins like it, and the walks still find the first (or
// last) of them.
class TIndexWalker : private TIndexDescent {
public:
    static constexpr int kMaxDepth = 32;

    // From the index's descriptor, or from a key object that outlives the walker.
    using TIndexDescent::TIndexDescent;

    int Index() const { return index_; }
    int KeyLength() const { return keyLength_; }
    int Compare(const std::uint8_t* a, const std::uint8_t* b, int n) const {
        return order_.Compare(a, b, n);
    }

    TWalk First(HeldPage& leaf, TEntryRef& at);
    TWalk Last(HeldPage& leaf, TEntryRef& at);
    // The first entry not below key; None when every entry is below it.
    TWalk FirstNotBelow(const std::uint8_t* key, int n, HeldPage& leaf, TEntryRef& at);
    // The last entry not above key; None when every entry is above it.
    TWalk LastNotAbove(const std::uint8_t* key, int n, HeldPage& leaf, TEntryRef& at);
    // The entry of that rank; None outside 1..entries.
    TWalk AtRank(std::int64_t rank, HeldPage& leaf, TEntryRef& at);
    // The neighbouring entry, following the leaf links; None at either end (at and leaf then
    // stay as they were).
    TWalk Step(bool forward, HeldPage& leaf, TEntryRef& at);
    // The leaf page at offset; None when it is no longer a leaf of this index with entries.
    TWalk FetchLeaf(std::int32_t offset, HeldPage& leaf);
    // Entries of the index (the root's subtree total).
    TWalk EntryCount(std::int64_t& count);
    // Includes in marked the record of every entry from the first not below start up to the
    // last not above end (records beyond the bit set's size are skipped); a missing bound leaves
    // that side open.
    TWalk MarkRange(const std::uint8_t* start, const std::uint8_t* end, int n,
                    TRecordsBitmap& marked);

private:
    enum class TBranchChoice { LastBelow, LastNotAbove, Leftmost, Rightmost };

    TWalk Descend(const std::uint8_t* key, int n, TBranchChoice choice, HeldPage& leaf,
                  std::int64_t& before);
    TWalk Take(std::int32_t offset, HeldPage& page);
    [[noreturn]] void RaiseCorrupt() const;
    // The number of entries of the page below key (strict) or not above it.
    int CountBelow(const TPage& page, const std::uint8_t* key, int n, bool orEqual) const;
};

}  // namespace koralind::engine

#pragma once

#include <cstdint>
#include <span>

#include "engine/base/object_pool.h"
#include "engine/format/index_key_order.h"
#include "engine/format/index_page_format.h"

namespace koralind::engine {

class TIndexFile;
class TRecordsBitmap;

// One tree page in memory, its entries expanded into fixed-size slots (index_page_format.h) in
// an engine-heap area that never shrinks while the page lives; the bytes past the last entry stay
// 0. A page whose entries are bounded by count (branch pages, uncompressed leaves) gets room for
// the most it holds at once, one entry past its capacity until it splits; a compressed leaf's
// area grows in steps of 8192 bytes. Positions are 1-based; a page carries two (below).
//
// States: pooled (idle in the file's TPageStack); cached (in its slot's cache list and
// most-recently-used chain: clean, modified or pinned); detached (dropped from the cache while
// pinned, back to the pool at its last release); private (a cursor's copy of its current leaf,
// taken with TIndexFile::TakePage). Pinned pages are never reused or written back; modified pages
// are never reused before they are written. Every change of the entries or the header fields
// below marks the page modified and keeps its packed size current.
class TPage {
public:
    static constexpr std::int64_t kEntryAreaGranularity = 8192;
    static constexpr std::int64_t kBoundedAreaGranularity = 16;

    explicit TPage(TIndexFile* owner);
    ~TPage();
    TPage(const TPage&) = delete;
    TPage& operator=(const TPage&) = delete;

    TIndexFile* Owner() const { return owner_; }

    int IndexNumber() const { return indexNumber_; }
    const TIndexShape& Shape() const { return shape_; }
    int KeyLength() const { return shape_.KeyLength; }
    // Takes the properties of its index; the page must then be cleared before use.
    void SetIndex(int indexNumber, const TIndexShape& shape);

    std::int32_t Offset() const { return offset_; }
    void SetOffset(std::int32_t offset) { offset_ = offset; }
    bool Modified() const { return modified_; }
    void MarkModified() { modified_ = true; }
    void MarkClean() { modified_ = false; }
    int PinCount() const { return pinCount_; }
    void Pin() { ++pinCount_; }
    void Unpin() {
        if (pinCount_ > 0) --pinCount_;
    }
    void ClearPins() { pinCount_ = 0; }
    // On a free-page chain; setting the flag drops the entries.
    bool Free() const { return free_; }
    void SetFree(bool free);

    std::uint8_t Type() const { return type_; }
    void SetType(std::uint8_t type);
    bool IsLeaf() const { return IsLeafPageType(type_); }
    bool IsRoot() const { return IsRootPageType(type_); }
    std::int32_t PreviousPage() const { return previousPage_; }
    std::int32_t NextPage() const { return nextPage_; }
    void SetPreviousPage(std::int32_t offset);
    void SetNextPage(std::int32_t offset);

    int Count() const { return count_; }
    // The used-bytes field as written: the packed size of a compressed leaf, else 0.
    int UsedBytes() const;
    // Entries the page may hold (compressed leaves: no count limit).
    int Capacity() const;
    // Beyond capacity, or a compressed leaf beyond the entry area.
    bool Overflows() const;

    // Two places on the page, 1-based, each set by the searches below that use it.
    // EditPosition: where the exact, insert and delete searches of a change of the tree stand
    // (0 after an insert search: in front of the first entry).
    int EditPosition = 1;
    // SeekPosition: where the seeks stop and the scans go on from; their counters count the
    // records before it.
    int SeekPosition = 1;

    // Entry access at a position 1..Count(). On a page without entries the pointer is 0.
    const std::uint8_t* KeyAt(int position) const { return Slot(position); }
    std::int32_t PointerAt(int position) const;
    // The records below a branch entry; 1 for a leaf entry.
    std::int32_t RecordCountAt(int position) const;
    void SetPointerAt(int position, std::int32_t pointer);
    void SetRecordCountAt(int position, std::int32_t count);
    void SetKeyAt(int position, const std::uint8_t* key);
    // Entries of a leaf, the sum of the record counts of a branch page.
    std::int64_t SubtreeTotal() const;
    // The records below the entries before the position.
    std::int64_t RecordsBefore(int position) const;
    // The same, for a page whose own total is known (a branch's count in its parent; negative:
    // not known): counted from the nearer end, so that the last entry of a wide branch, where
    // an appending writer always goes, costs one entry rather than all of them.
    std::int64_t RecordsBefore(int position, std::int64_t subtreeTotal) const;

    // Inserts an entry after position (0: in front).
    void InsertEntryAfter(int position, const std::uint8_t* key, std::int32_t pointer,
                          std::int32_t recordCount);
    void RemoveEntry(int position);
    // Moves count entries from first on out of source and inserts them after position.
    void MoveEntriesFrom(TPage& source, int first, int count, int position);

    // Count 0, positions 1, links, type, used bytes and free flag 0, not modified. Offset, index
    // and pins stay.
    void Clear();
    // Header fields, positions, index properties, entries and modified flag of the other page.
    void Assign(const TPage& other);

    // Takes a checked page image (unscrambled) as read from the file; with headerOnly the
    // entries are discarded. 0, or -errIndexPagesCorrupt for an image this index cannot have.
    int Expand(std::span<const std::uint8_t> image, std::int32_t nextFreePage, bool headerOnly);
    // The page's image; a free page is written without entries.
    void Pack(std::span<std::uint8_t> image) const;

    // In-page searches over the first n key bytes (index_page_search.cpp). Those that need
    // entries raise 8965 on an empty page; the seeks add the records before SeekPosition to
    // counter.
    bool FindExact(const TIndexKeyOrder& order, const std::uint8_t* key, int n);
    void FindInsertPosition(const TIndexKeyOrder& order, const std::uint8_t* key, int n);
    bool FindDeletePosition(const TIndexKeyOrder& order, const std::uint8_t* key, int n);
    bool SeekWithDirection(const TIndexKeyOrder& order, const std::uint8_t* key, int n,
                           bool forward, std::int64_t& counter);
    bool SeekFirstNotBelow(const TIndexKeyOrder& order, const std::uint8_t* key, int n,
                           std::int64_t& counter);
    bool SeekLastNotAbove(const TIndexKeyOrder& order, const std::uint8_t* key, int n,
                          std::int64_t& counter);
    bool ScanWithinBound(const TIndexKeyOrder& order, const std::uint8_t* bound, int n,
                         bool stopAtBound, std::int64_t& counter);
    void GoFirst(std::int64_t& counter);
    void GoLast(std::int64_t& counter);

    // Consecutive entries from EditPosition on whose record numbers step by one (up forward,
    // down backward), its own included, at most maximum.
    int RunLength(bool forward, int maximum) const;
    // Moves SeekPosition over entries whose record is not in marked; true at the first that is.
    // False at the end of the page or, with a bound, at the first entry beyond it. counter steps by
    // one per entry passed (down when going backward).
    bool SkipToMarked(const TIndexKeyOrder& order, const TRecordsBitmap& marked, bool forward,
                      const std::uint8_t* bound, int n, std::int64_t& counter);
    // Marks the records of the entries from SeekPosition on that are not above bound; true when the
    // whole rest of the page was.
    bool MarkRange(const TIndexKeyOrder& order, TRecordsBitmap& marked, const std::uint8_t* bound,
                   int n) const;

    // The cache's most-recently-used chain and the page's place in the cache.
    TPage* MoreRecent = nullptr;
    TPage* LessRecent = nullptr;
    bool Cached = false;
    bool Detached = false;

private:
    int SlotSize() const { return EntrySlotSize(shape_.KeyLength); }
    std::uint8_t* Slot(int position) const;
    // The sum of the record counts of the branch entries at positions first+1 .. end.
    std::int64_t RecordCountsOf(int first, int end) const;
    void ReserveEntries(int count);
    void EntriesChanged();
    // Compressed leaves: an entry's packed size depends on the entry before it alone, so an
    // insert or removal re-counts the entries at slots [first, end) (from 0), which packed in
    // sizeBefore bytes, and keeps the rest.
    // Re-counting the whole page made every insert cost a pass over it.
    bool PacksEntries() const;
    int StoredEntrySize(int slot) const;
    void EntriesChangedAt(int first, int end, int sizeBefore);
    // The bisection: the position of an equal entry (found) or of the last entry below key.
    int Bisect(const TIndexKeyOrder& order, const std::uint8_t* key, int n, bool& found) const;
    void RequireEntries() const;

    TIndexFile* owner_;
    int indexNumber_ = 0;
    TIndexShape shape_;
    std::int32_t offset_ = 0;
    bool modified_ = false;
    int pinCount_ = 0;
    bool free_ = false;
    std::uint8_t type_ = ptRootBranch;
    std::int32_t previousPage_ = 0;
    std::int32_t nextPage_ = 0;
    int count_ = 0;
    int packedSize_ = 0;
    std::uint8_t* entries_ = nullptr;
    std::int64_t allocated_ = 0;
};

struct PagePoolPolicy {
    TIndexFile* file = nullptr;

    TPage* Create() { return new TPage(file); }
    void Reset(TPage& page) {
        page.Clear();
        page.ClearPins();
        page.MoreRecent = page.LessRecent = nullptr;
        page.Cached = page.Detached = false;
    }
    void Free(TPage* page) { delete page; }
};

// The idle page objects of one index file.
class TPageStack : public TObjectPool<TPage, PagePoolPolicy> {
public:
    explicit TPageStack(TIndexFile* file) : TObjectPool(PagePoolPolicy{file}) {}
};

}  // namespace koralind::engine

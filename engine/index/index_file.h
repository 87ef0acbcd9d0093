#pragma once

#include <array>
#include <cstdint>

#include "engine/base/offset_sorted_list.h"
#include "engine/base/system_list.h"
#include "engine/format/index_header.h"
#include "engine/format/index_key_order.h"
#include "engine/index/descent_path.h"
#include "engine/index/index_file_owner.h"
#include "engine/index/index_page.h"
#include "engine/io/file_handler.h"

namespace koralind::engine {

// Byte-range locks of an index file. Other processes coordinate through these locks and the
// header's change counter alone, so the offsets are part of the file format and must never
// move. They lie beyond every page (the next free page stays below 2,000,000,001) and below the
// share byte above 4 GiB that emulates Windows share modes.
//
//   lock         start                 length   why there
//   writer       0x7FFF0000            65,535   covers every reader byte: a writer excludes all
//                                                readers and any reader excludes a writer
//   reader id    0x7FFFFFFF - id       1        id drawn from 1..65,534; two readers collide
//                                                only when they draw the same id, which costs
//                                                the second a retry with a new id
//
// Inside one process the shared file's lock list refuses overlapping ranges (abstract_file.h),
// between processes open-file-description locks do. Both locks are tried
// CurrentEngineSettings().structuralLockAttempts times, structuralLockWaitMs apart.
inline constexpr std::int64_t kIndexWriterLockStart = 0x7FFF0000;
inline constexpr std::int64_t kIndexWriterLockLength = 65535;
inline constexpr std::int64_t kIndexReaderLockTop = 0x7FFFFFFF;
inline constexpr std::uint16_t kMaxIndexReaderId = 65534;
static_assert(kIndexReaderLockTop - kMaxIndexReaderId >= kIndexWriterLockStart);
static_assert(kIndexReaderLockTop - 1 < kIndexWriterLockStart + kIndexWriterLockLength);
static_assert(kMaxNextFreePage + kIndexPageSize <= kIndexWriterLockStart);

// The handler of a table's ".IDX" file: the header page in memory, a page cache per descriptor
// slot, page allocation and free-page chains for the B-tree (index_tree.h), write-back in runs,
// and the reader and writer locks. Errors carry the file's name.
//
// The page cache of a slot holds the slot's pages twice over: in a list sorted by offset, for
// the bisection, and in a most-recently-used chain. Invariants:
//  - every cached page is in its slot's list and chain exactly once, carries the slot's index
//    number and its own offset, and is in no other slot;
//  - a pinned page is never reused or written back; a modified page is never reused before it
//    is written; a page dropped while pinned is detached and goes back to the pool at its last
//    release;
//  - outside a transaction a slot holds at most its room (15) of pages; while a transaction
//    holds the table's header lock nothing is written back and the room grows by 64 instead.
// Nothing here has a lock: the owning table serialises the cursors that use the handler.
class TIndexFile : public TFileHandler {
public:
    static constexpr std::int64_t kBufferGranularity = 32767;
    static constexpr std::int64_t kInitialBufferSize = 16384;
    static constexpr std::int32_t kCacheRoom = 15;
    static constexpr std::int32_t kTransactionCacheGrowth = 64;

    explicit TIndexFile(TIndexFileOwner* table);
    ~TIndexFile() override;

    // Opens the file when it is not open and reads the header; 8961 (and closed) for a header
    // with more secondary indexes than a table can have.
    void Open() override;
    // Drops every cached page (unwritten changes included) and closes the file.
    void Close() override;
    // Creates (or empties) the file with a new header in memory, marked modified.
    void CreateFile() override;

    // The header page (index_header.h for its operations).
    void ReadHeader();
    // Writes the header when forced or modified: change counter + 1, modified mark stamped.
    void WriteHeader(bool force);
    // Re-reads the header; when another process changed it, takes it over and answers true.
    bool HeaderChanged();
    void BumpChangeCounter();
    // Cuts the file back to its header page and forgets every tree.
    void Reset();
    const TIndexHeader& Header() const { return header_; }
    // Changes whenever an index descriptor may have changed: a header read or taken over from
    // another process, a new file, a reset, an index defined, changed, removed or repaired.
    // Whatever is decoded from the descriptors stays valid while it stays the same.
    std::uint64_t DescriptorGeneration() const { return descriptorGeneration_; }
    bool HeaderModified() const { return header_.Modified(); }
    std::int32_t RootPage(int index) const { return header_.RootPage(index); }
    std::int32_t FreeChainHead(int index) const { return header_.FreeChainHead(index); }
    std::int32_t NextFreePage() const { return header_.NextFreePage(); }
    std::int32_t RecordCount() const { return header_.RecordCount(); }
    void SetRecordCount(std::int32_t count) { header_.SetRecordCount(count); }
    void IncrementRecordCount() { header_.IncrementRecordCount(); }
    void DecrementRecordCount() { header_.DecrementRecordCount(); }
    int SecondaryCount() const { return header_.SecondaryCount(); }
    void SetSecondaryCount(int count) { header_.SetSecondaryCount(count); }
    bool NoPrimary() const { return header_.NoPrimary(); }
    std::int32_t ChangeCounter() const { return header_.ChangeCounter(); }
    TIndexDescriptor Descriptor(int slot) const { return header_.Descriptor(slot); }
    std::array<std::uint16_t, kMaxIndexFields> FieldNumbers(int slot) const {
        return header_.FieldNumbers(slot);
    }

    // The header's index operations, raising what they refuse. Those that abandon a slot's tree
    // also drop its cached pages, and removing an index moves the caches of the slots that move.
    void SetPrimaryIndex(const TIndexDefinition& definition);
    void AddSecondaryIndex(const TIndexDefinition& definition);
    void StoreDescriptor(int slot, const TIndexDefinition& definition);
    void SetIndexNameAndFields(int slot, const TIndexDefinition& definition);
    void DeleteIndex(int slot, bool remove);
    void ClearDescriptor(int slot);
    // Undoes the build of a new index in slot: the header is put back as it was before the index
    // was defined there (marked modified, so that it is written again over whatever a failed
    // write-back left) and the slot's cached pages are dropped unwritten.
    void TakeBackNewIndex(int slot, const TIndexHeader& before);
    // Cuts the file back to fileSize, never below the next free page: the pages past it belong
    // to no tree (those a failed build appended). A cut that fails (the device gone) is made
    // again before the header is next written.
    void CutBack(std::int64_t fileSize);
    // 12035 for another version, 8961 for any other inconsistency.
    void CheckHeader() const;
    // Fixes the header (index_header_check.h), logging through the table; drops every cached
    // page first, since indexes may move between slots.
    void RepairHeader(TDataCursor* cursor, bool verifyOnly);

    // The codec properties and the key order of the index in a slot; 8961 when the slot's
    // descriptor cannot describe a tree.
    TIndexShape Shape(int index) const;
    TIndexKeyOrder KeyOrder(int index) const;

    // The page at offset of the index, pinned. The next free page appends a new page without
    // reading. False, without a page, when a change of the table was detected on a cache miss:
    // the caller starts again from the root. With forAllocation a page read from the file keeps
    // only its header. 8965 for an offset outside the file, 9479 when the file is full.
    bool GetPage(TDataCursor* cursor, int index, std::int32_t offset, bool forAllocation,
                 TPage*& page);
    // Unpins; nil is ignored.
    void ReleasePage(TPage* page);
    // The page at offset, pinned, when the index's cache holds it; else nil. Never reads.
    TPage* CachedPage(int index, std::int32_t offset);
    // The branch steps and the leaf of the index's last insert (or delete) descent: only a hint
    // for the next one, which checks it on the pages before it follows it. Inserts and deletes
    // keep one each, since a change of key ("Sys Deleted" on a delete) takes one of each in two
    // places of the tree.
    struct TRememberedDescent {
        TDescentPath Path;
        std::int32_t Leaf = 0;  // none
    };
    void RememberDescent(int index, bool inserting, const TDescentPath& path, std::int32_t leaf);
    const TRememberedDescent& LastDescent(int index, bool inserting) const {
        return Cache(index).lastDescents[inserting ? 1 : 0];
    }
    void SetRoot(int index, std::int32_t offset) { header_.SetRootPage(index, offset); }
    // A page for the index, pinned, cleared and modified: the head of its free-page chain, else
    // a new one. 8708 when a change of the table is detected on the way.
    TPage* AllocatePage(TDataCursor* cursor, int index);
    // Pushes the page on its index's free-page chain.
    void FreePage(TDataCursor* cursor, TPage* page);

    // Writes every modified, unpinned page of the live slots, each run of consecutive offsets
    // with one write; whether anything was written.
    bool WritePages();
    // Drops the cached pages of every slot but "Sys Deleted" (and of that one too when asked),
    // without writing them.
    void DiscardPages(bool withSysDeleted);
    // Keeps the 15 lowest-offset pages of each cache (and any modified or pinned one beyond)
    // and resets the rooms.
    void TrimCaches(bool withSysDeleted);

    // Page objects for the cursor's private copies.
    TPage* TakePage() { return pool_.Pop(); }
    void ReturnPage(TPage*& page) { pool_.Push(page); }

    bool LockWriter();
    bool UnlockWriter();
    // Draws a new id before every attempt; gives back the id that succeeded.
    bool LockReader(std::uint16_t& id);
    bool UnlockReader(std::uint16_t id);

    std::int32_t CachedPageCount(int index) const { return Cache(index).pages.Count(); }
    std::int32_t CacheRoom(int index) const { return Cache(index).room; }
    std::int32_t IdlePageCount() const { return pool_.IdleCount(); }

    [[noreturn]] void RaiseError(int code) const;

private:
    struct TSlotCache {
        TOffsetSortedList<TPage> pages;
        std::int32_t room = kCacheRoom;
        TPage* mostRecent = nullptr;
        TPage* leastRecent = nullptr;
        std::array<TRememberedDescent, 2> lastDescents;  // of deletes, of inserts
    };

    TSlotCache& Cache(int index);
    const TSlotCache& Cache(int index) const;
    std::span<std::uint8_t> ReadBuffer() { return {readBuffer_, kIndexPageSize}; }
    void ReadPage(std::int32_t offset, bool allowShortRead);
    bool ShortReadAllowed() const;
    void CheckSecondaryCount();
    void ScrambleIfNeeded(std::uint8_t* image, bool scramble) const;

    TPage* AppendPage(int index);
    TPage* ObtainPage(int index, std::int32_t offset);
    TPage* ReusablePage(TSlotCache& cache) const;
    void DropPage(TSlotCache& cache, TPage* page);
    void DiscardSlot(int index);
    void DiscardAll();
    void MoveSlotCache(int from, int to);
    void WriteRun(std::int32_t first, std::int32_t last);
    void MakePendingCut();

    // Cache list and most-recently-used chain.
    std::int32_t FindSlot(const TSlotCache& cache, std::int32_t offset, bool& found) const;
    TPage* FindCached(TSlotCache& cache, std::int32_t offset);
    void InsertCached(TSlotCache& cache, TPage* page);
    void RemoveCached(TSlotCache& cache, TPage* page);
    void LinkFront(TSlotCache& cache, TPage* page);
    void Unlink(TSlotCache& cache, TPage* page);

    TIndexFileOwner* table_;
    std::uint8_t* readBuffer_ = nullptr;
    std::int32_t readBufferSize_ = 0;
    std::uint8_t* writeBuffer_ = nullptr;
    std::int32_t writeBufferSize_ = 0;
    TIndexHeader header_;
    std::uint64_t descriptorGeneration_ = 0;
    // The length CutBack asked for, until the cut is made; -1 when none waits.
    std::int64_t pendingCut_ = -1;
    TPageStack pool_;
    std::array<TSlotCache, kIndexSlotCount> caches_;
    TSystemList<TPage> scratch_;
};

// A page held by an operation, released on every path.
class HeldPage {
public:
    explicit HeldPage(TIndexFile& file, TPage* page = nullptr) : file_(file), page_(page) {}
    ~HeldPage() { file_.ReleasePage(page_); }
    HeldPage(const HeldPage&) = delete;
    HeldPage& operator=(const HeldPage&) = delete;

    TPage* get() const { return page_; }
    TPage* operator->() const { return page_; }
    TPage& operator*() const { return *page_; }
    explicit operator bool() const { return page_ != nullptr; }
    // Releases the page held so far and holds this one.
    void Reset(TPage* page = nullptr) {
        file_.ReleasePage(page_);
        page_ = page;
    }

private:
    TIndexFile& file_;
    TPage* page_;
};

}  // namespace koralind::engine

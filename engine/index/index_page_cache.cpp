// The page caches of an index file: one per descriptor slot, each a list sorted by page offset
// plus a most-recently-used chain (invariants atop index_file.h), with page allocation, free
// chains and write-back in runs.

#include <algorithm>

#include "engine/base/engine_error.h"
#include "engine/base/engine_heap.h"
#include "engine/index/index_file.h"
#include "engine/io/write_back_runs.h"

namespace koralind::engine {

// A negative index turns into a huge one in the cast, so at() throws for it as it does for an
// index past the last slot.
TIndexFile::TSlotCache& TIndexFile::Cache(int index) {
    return caches_.at(static_cast<std::size_t>(index));
}

const TIndexFile::TSlotCache& TIndexFile::Cache(int index) const {
    return caches_.at(static_cast<std::size_t>(index));
}

// AppendPage advances the header before the new page is written, so the file can be shorter than
// the header says. GetPage passes this answer on, and any other state makes a short read a
// failure.
bool TIndexFile::ShortReadAllowed() const {
    return table_->TableExclusive() ||
           (table_->TransactionHoldsHeaderLock() && table_->TableModified());
}

// Hands out the page pinned, so each successful call needs one ReleasePage. False means that the
// table changed and the page was not read; page is then null. Damage raises an error instead.
bool TIndexFile::GetPage(TDataCursor* cursor, int index, std::int32_t offset, bool forAllocation,
                         TPage*& page) {
    page = nullptr;
    const std::int32_t nextFreePage = header_.NextFreePage();
    if (nextFreePage < kFirstTreePage || nextFreePage % kIndexPageSize != 0)
        RaiseError(errHeaderCorrupt);
    // The next free page is not in the file yet. Asking for it extends the file by one page, so a
    // caller that wants to read must rule this offset out first.
    if (offset == nextFreePage) {
        page = AppendPage(index);
        page->Pin();
        return true;
    }
    if (!IsPageOffsetInRange(offset, nextFreePage)) RaiseError(errIndexPagesCorrupt);
    TSlotCache& cache = Cache(index);
    page = FindCached(cache, offset);
    if (page == nullptr) {
        if (table_->TableChanged(cursor)) return false;
        Shape(index);
        // The image waits in the read buffer while ObtainPage may write modified pages to make
        // room. That works because WriteRun packs into a buffer of its own.
        ReadPage(offset, ShortReadAllowed());
        page = ObtainPage(index, offset);
        // The page is already listed in the cache under this offset. It has to be dropped when its
        // image does not expand, or the next call would find it and take it for a good one.
        if (page->Expand(ReadBuffer(), nextFreePage, forAllocation) < 0) {
            DropPage(cache, page);
            RaiseError(errIndexPagesCorrupt);
        }
    }
    if (page->Offset() != offset || page->IndexNumber() != index) RaiseError(errIndexPagesCorrupt);
    page->Pin();
    return true;
}

TPage* TIndexFile::CachedPage(int index, std::int32_t offset) {
    TPage* page = FindCached(Cache(index), offset);
    if (page != nullptr) page->Pin();
    return page;
}

// Searches that insert and all others are remembered apart, so neither overwrites the other's
// path. DiscardSlot empties both along with the pages they name.
void TIndexFile::RememberDescent(int index, bool inserting, const TDescentPath& path,
                                 std::int32_t leaf) {
    TRememberedDescent& last = Cache(index).lastDescents[inserting ? 1 : 0];
    last.Path = path;
    last.Leaf = leaf;
}

void TIndexFile::ReleasePage(TPage* page) {
    if (page == nullptr) return;
    page->Unpin();
    // DropPage could not pool a page that was still pinned, so the last release does it here. A
    // page still in the cache stays there for the next request.
    if (page->Detached && page->PinCount() == 0) pool_.Push(page);
}

TPage* TIndexFile::AppendPage(int index) {
    const std::int32_t offset = header_.NextFreePage();
    if (offset >= kMaxNextFreePage) RaiseError(errTableFull);
    Shape(index);
    // The header moves on after the page is obtained, so an error raised in ObtainPage leaves the
    // next free page as it was.
    TPage* page = ObtainPage(index, offset);
    header_.SetNextFreePage(offset + kIndexPageSize);
    // The page exists nowhere in the file yet: it must be written at least once.
    page->MarkModified();
    return page;
}

// Takes the head of the index's free chain, or extends the file when the chain is empty (head 0).
// The page comes back pinned by GetPage, cleared and marked modified.
TPage* TIndexFile::AllocatePage(TDataCursor* cursor, int index) {
    const std::int32_t head = header_.FreeChainHead(index);
    // A chain head outside the file would hand out a page that is not there, or one of the
    // header's own bytes: never follow it.
    if (head != 0 && !IsPageOffsetInRange(head, header_.NextFreePage()))
        RaiseError(errIndexPagesCorrupt);
    TPage* page = nullptr;
    if (!GetPage(cursor, index, head != 0 ? head : header_.NextFreePage(), true, page))
        RaiseError(errRecordChanged);
    // The link to the rest of the chain is stored in the page itself, so it is read before Clear.
    if (head != 0) header_.SetFreeChainHead(index, page->NextPage());
    page->Clear();
    page->MarkModified();
    return page;
}

// Pushes the page on the front of its index's chain. With a chain A, B, freeing C gives C, A, B,
// and the next AllocatePage takes C and makes A the head again.
void TIndexFile::FreePage(TDataCursor*, TPage* page) {
    const int index = page->IndexNumber();
    page->SetNextPage(header_.FreeChainHead(index));
    page->SetFree(true);
    header_.SetFreeChainHead(index, page->Offset());
}

// Gives an empty page object listed under the offset, from the pool while the slot has room and
// otherwise by reusing the least recent page that is clean and unpinned. The page is returned
// unpinned.
TPage* TIndexFile::ObtainPage(int index, std::int32_t offset) {
    const TIndexShape shape = Shape(index);
    TSlotCache& cache = Cache(index);
    TPage* page = nullptr;
    if (cache.pages.Count() < cache.room) {
        page = pool_.Pop();
    } else {
        page = ReusablePage(cache);
        // Writing turns modified, unpinned pages into clean ones that can be reused. A transaction
        // holding the header lock does not write here; its slot gets more room instead.
        if (page == nullptr && !table_->TransactionHoldsHeaderLock()) {
            WritePages();
            page = ReusablePage(cache);
        }
        if (page != nullptr) {
            RemoveCached(cache, page);
            Unlink(cache, page);
        } else if (table_->TransactionHoldsHeaderLock()) {
            cache.room += kTransactionCacheGrowth;
            page = pool_.Pop();
        } else {
            // Still nothing to reuse after the write: every page of the slot is pinned.
            RaiseError(errIndexPagesCorrupt);
        }
    }
    page->SetIndex(index, shape);
    page->Clear();
    // The offset is the sort key of the list, so it is set before InsertCached searches for the
    // page's place.
    page->SetOffset(offset);
    InsertCached(cache, page);
    LinkFront(cache, page);
    return page;
}

TPage* TIndexFile::ReusablePage(TSlotCache& cache) const {
    for (TPage* page = cache.leastRecent; page != nullptr; page = page->MoreRecent) {
        if (!page->Modified() && page->PinCount() == 0) return page;
    }
    return nullptr;
}

// Takes the page out of the cache without writing it, so changes not yet written are lost. A
// pinned page stays usable for its holder and goes to the pool on the last ReleasePage.
void TIndexFile::DropPage(TSlotCache& cache, TPage* page) {
    RemoveCached(cache, page);
    Unlink(cache, page);
    page->Cached = false;
    if (page->PinCount() > 0) {
        page->Detached = true;
    } else {
        pool_.Push(page);
    }
}

void TIndexFile::DiscardSlot(int index) {
    TSlotCache& cache = Cache(index);
    while (cache.pages.Count() > 0) DropPage(cache, cache.pages.Last());
    cache.room = kCacheRoom;
    cache.lastDescents = {};
}

void TIndexFile::DiscardAll() {
    for (int index = 0; index < kIndexSlotCount; ++index) DiscardSlot(index);
}

void TIndexFile::DiscardPages(bool withSysDeleted) {
    for (int index = 0; index < kIndexSlotCount; ++index) {
        if (index != kSysDeletedIndex || withSysDeleted) DiscardSlot(index);
    }
}

// The target must be empty, as the ends of its chain are overwritten. The links between the pages
// stay valid, since the same page objects move over.
void TIndexFile::MoveSlotCache(int from, int to) {
    TSlotCache& source = Cache(from);
    TSlotCache& target = Cache(to);
    target.pages.TakeFrom(source.pages);
    target.room = source.room;
    target.mostRecent = source.mostRecent;
    target.leastRecent = source.leastRecent;
    target.lastDescents = source.lastDescents;
    for (std::int32_t i = 0; i < target.pages.Count(); ++i) {
        TPage* page = target.pages[i];
        // GetPage compares the page's index number with the slot asked for, so each moved page
        // must take the new number.
        page->SetIndex(to, page->Shape());
    }
    source.room = kCacheRoom;
    source.mostRecent = source.leastRecent = nullptr;
    source.lastDescents = {};
}

void TIndexFile::TrimCaches(bool withSysDeleted) {
    for (int index = 0; index < kIndexSlotCount; ++index) {
        if (index == kSysDeletedIndex && !withSysDeleted) continue;
        TSlotCache& cache = Cache(index);
        // Runs from the end because DropPage deletes from the list being walked. If kCacheRoom
        // were 10, a slot of 12 pages would have positions 11 and 10 tried. Modified or pinned
        // pages stay, so the slot may remain above its room.
        for (std::int32_t i = cache.pages.Count() - 1; i >= kCacheRoom; --i) {
            TPage* page = cache.pages[i];
            if (!page->Modified() && page->PinCount() == 0) DropPage(cache, page);
        }
        cache.room = kCacheRoom;
    }
}

// Collects the modified, unpinned pages of all slots in use, sorts them by offset and writes
// neighbours together. Returns false when there was nothing to write.
bool TIndexFile::WritePages() {
    scratch_.SetCount(0);
    const int lastSecondary = std::min(header_.SecondaryCount(), kMaxSecondaryIndexes);
    for (int index = 0; index < kIndexSlotCount; ++index) {
        if (index > lastSecondary && index != kSysDeletedIndex) continue;
        const TSlotCache& cache = Cache(index);
        for (std::int32_t i = 0; i < cache.pages.Count(); ++i) {
            TPage* page = cache.pages[i];
            if (page->Modified() && page->PinCount() == 0) scratch_.Add(page);
        }
    }
    if (scratch_.Count() == 0) return false;
    scratch_.Sort([](const TPage* a, const TPage* b) {
        return (a->Offset() > b->Offset()) - (a->Offset() < b->Offset());
    });
    const std::int32_t longestRun = WriteBackRunItems(kIndexPageSize);
    std::int32_t first = 0;
    while (first < scratch_.Count()) {
        std::int32_t last = first;
        // With pages at offsets 3, 4, 5 and 9, counted in pages, the first run is 3 to 5 and the
        // second is 9 alone. A longest run of 2 would split the first into 3 to 4 and 5.
        while (last + 1 < scratch_.Count() && last + 1 - first < longestRun &&
               scratch_[last + 1]->Offset() == scratch_[last]->Offset() + kIndexPageSize)
            ++last;
        WriteRun(first, last);
        first = last + 1;
    }
    scratch_.SetCount(0);
    table_->MarkTableModified();
    return true;
}

void TIndexFile::WriteRun(std::int32_t first, std::int32_t last) {
    const std::int64_t pages = last - first + 1;
    GrowIoBuffer(pages * kIndexPageSize, kBufferGranularity, writeBuffer_, writeBufferSize_);
    for (std::int32_t i = first; i <= last; ++i) {
        std::uint8_t* image =
            writeBuffer_ + static_cast<std::ptrdiff_t>(i - first) * kIndexPageSize;
        scratch_[i]->Pack({image, kIndexPageSize});
        // Works on the packed image, so the cached page keeps its plain content.
        ScrambleIfNeeded(image, true);
    }
    {
        FileHandlerSection section(*this);
        Seek(scratch_[first]->Offset(), 0);
        Write(writeBuffer_, pages * kIndexPageSize);
    }
    // Marked clean after the write, so pages of a run that failed stay modified and are collected
    // again by the next WritePages.
    for (std::int32_t i = first; i <= last; ++i) scratch_[i]->MarkClean();
}

// When the offset is not found, the slot returned is the place where InsertCached puts it to keep
// the list sorted.
std::int32_t TIndexFile::FindSlot(const TSlotCache& cache, std::int32_t offset, bool& found) const {
    return cache.pages.Find(offset, found);
}

// A descent asks for the pages the last descent of the same index asked for, the root and the
// branches above the leaf at least: the few most recent pages are looked at before the list,
// whose search touches a page object at every step.
TPage* TIndexFile::FindCached(TSlotCache& cache, std::int32_t offset) {
    constexpr int kRecentPagesLookedAt = 4;
    TPage* page = cache.mostRecent;
    for (int looked = 1; page != nullptr && page->Offset() != offset; ++looked)
        page = looked < kRecentPagesLookedAt ? page->LessRecent : nullptr;
    if (page == nullptr) {
        bool found = false;
        const std::int32_t slot = FindSlot(cache, offset, found);
        if (!found) return nullptr;
        page = cache.pages[slot];
    }
    // Every hit moves the page to the front, which keeps pages in use away from the end where
    // ReusablePage starts looking.
    Unlink(cache, page);
    LinkFront(cache, page);
    return page;
}

void TIndexFile::InsertCached(TSlotCache& cache, TPage* page) {
    bool found = false;
    const std::int32_t slot = FindSlot(cache, page->Offset(), found);
    if (found) RaiseError(errIndexPagesCorrupt);
    cache.pages.Insert(slot, page);
    page->Cached = true;
}

void TIndexFile::RemoveCached(TSlotCache& cache, TPage* page) {
    bool found = false;
    const std::int32_t slot = FindSlot(cache, page->Offset(), found);
    // The identity test catches another page object listed under the same offset, which would
    // otherwise be deleted in place of this one.
    if (!found || cache.pages[slot] != page) RaiseError(errIndexPagesCorrupt);
    cache.pages.Delete(slot);
}

// The page must not be linked already. In an empty chain it becomes both ends.
void TIndexFile::LinkFront(TSlotCache& cache, TPage* page) {
    page->LessRecent = cache.mostRecent;
    page->MoreRecent = nullptr;
    if (cache.mostRecent != nullptr) cache.mostRecent->MoreRecent = page;
    cache.mostRecent = page;
    if (cache.leastRecent == nullptr) cache.leastRecent = page;
}

// A missing neighbour means that the page is an end of the chain, so the slot's own pointer moves
// instead.
void TIndexFile::Unlink(TSlotCache& cache, TPage* page) {
    if (page->MoreRecent != nullptr) {
        page->MoreRecent->LessRecent = page->LessRecent;
    } else {
        cache.mostRecent = page->LessRecent;
    }
    if (page->LessRecent != nullptr) {
        page->LessRecent->MoreRecent = page->MoreRecent;
    } else {
        cache.leastRecent = page->MoreRecent;
    }
    page->MoreRecent = page->LessRecent = nullptr;
}

}  // namespace koralind::engine

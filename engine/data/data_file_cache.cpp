// The record cache of TDataFile: lookups, read-ahead, cache slots and write-back. The
// invariants are listed with the class in data_file.h.

#include <algorithm>

#include "engine/base/engine_error_codes.h"
#include "engine/data/data_file.h"
#include "engine/format/record_layout.h"
#include "engine/io/write_back_runs.h"

namespace koralind::engine {
namespace {

// Names the bytes being read for as long as the read and the distribution of its records last.
class ReadAreaScope {
public:
    ReadAreaScope(std::int64_t& offset, std::int64_t& length, std::int64_t areaOffset,
                  std::int64_t areaLength)
        : offset_(offset), length_(length) {
        offset_ = areaOffset;
        length_ = areaLength;
    }
    ~ReadAreaScope() {
        offset_ = 0;
        length_ = 0;
    }
    ReadAreaScope(const ReadAreaScope&) = delete;
    ReadAreaScope& operator=(const ReadAreaScope&) = delete;

private:
    std::int64_t& offset_;
    std::int64_t& length_;
};

}  // namespace

bool TDataFile::GetRecord(TDataFileCursor* cursor, std::int32_t n, TRecord*& out, bool forward,
                          bool cursorCount, bool readAhead) {
    return FetchRecord(cursor, n, out, forward,
                       [&] { return RecordsToRead(cursor, n, forward, cursorCount, readAhead); });
}

bool TDataFile::GetRecordRun(TDataFileCursor* cursor, std::int32_t n,
                             const std::function<std::int32_t()>& runCount, TRecord*& out) {
    return FetchRecord(cursor, n, out, true, [&] {
        return std::max(std::min({runCount(), readAheadCount_, header_.NextRecord - n}), 1);
    });
}

template <class ReadCount>
bool TDataFile::FetchRecord(TDataFileCursor* cursor, std::int32_t n, TRecord*& out, bool forward,
                            ReadCount readCount) {
    out = nullptr;
    if (n <= 0) RaiseError(errRecordBuffersCorrupt);
    if (n == header_.NextRecord) {
        if (!CanAppendRecord(n, header_.RecordSize)) RaiseError(errTableFull);
        TRecord* record = TakeCacheSlot(n);
        record->Pin();
        ++header_.NextRecord;
        header_.Modified = true;
        out = record;
        return true;
    }
    if (TRecord* cached = FindCached(n)) {
        ChainToHead(cached);
        cached->Pin();
        out = cached;
        return true;
    }
    if (cursor != nullptr && !owner_.StrictChangeDetection() &&
        cursor->CheckForChangesAndReposition())
        return false;
    TRecord* record = ReadRecords(n, readCount(), forward);
    if (record == nullptr || record->Number() != n) RaiseError(errRecordBuffersCorrupt);
    record->Pin();
    out = record;
    return true;
}

// A backward read never reaches below record 1: the bytes there are the descriptors.
std::int32_t TDataFile::RecordsToRead(TDataFileCursor* cursor, std::int32_t n, bool forward,
                                      bool cursorCount, bool readAhead) const {
    if (!readAhead) return 1;
    std::int32_t count = 0;
    if (cursorCount && cursor != nullptr)
        count = std::min(cursor->ExpectedVisitCount(forward), readAheadCount_);
    else
        count = std::min(readAheadCount_, header_.NextRecord - n);
    if (!forward) count = std::min(count, n);
    return std::max(count, 1);
}

void TDataFile::ReleaseRecord(TRecord* record) {
    if (record != nullptr) record->Unpin();
}

TRecord* TDataFile::CachedRecord(std::int32_t n) const {
    bool found = false;
    const std::int32_t position = SearchCache(n, found);
    return found ? cache_[position] : nullptr;
}

TRecord* TDataFile::FindCached(std::int32_t n) {
    TRecord* recent = newest_;
    for (int i = 0; i < kRecentLookups && recent != nullptr; ++i, recent = recent->older_)
        if (recent->number_ == n) return recent;
    return CachedRecord(n);
}

std::int32_t TDataFile::SearchCache(std::int32_t n, bool& found) const {
    return FindInSortedList(
        cache_, n, [](const TRecord* record) { return record->number_; }, found);
}

// Moves the record in slot from to the slot at which a search made with it still there would
// insert its new number: one shift of the slots in between instead of a removal and an
// insertion that each shift the rest of the list.
void TDataFile::MoveCacheSlot(std::int32_t from, std::int32_t to) {
    TRecord** slots = cache_.Items();
    if (to > from) {
        std::rotate(slots + from, slots + from + 1, slots + to);
    } else {
        std::rotate(slots + to, slots + from, slots + from + 1);
    }
}

void TDataFile::ChainUnlink(TRecord* record) {
    if (record == firstUnscanned_) firstUnscanned_ = record->newer_;
    if (record->newer_ != nullptr) record->newer_->older_ = record->older_;
    if (record->older_ != nullptr) record->older_->newer_ = record->newer_;
    if (newest_ == record) newest_ = record->older_;
    if (oldest_ == record) oldest_ = record->newer_;
    record->newer_ = nullptr;
    record->older_ = nullptr;
}

// The record's state may change while its taker holds it: it must not stay in the scanned
// part of the chain, even when it is the head already.
void TDataFile::ChainToHead(TRecord* record) {
    if (newest_ != record) {
        ChainUnlink(record);
        record->older_ = newest_;
        if (newest_ != nullptr) newest_->newer_ = record;
        newest_ = record;
        if (oldest_ == nullptr) oldest_ = record;
    }
    if (firstUnscanned_ == nullptr) firstUnscanned_ = record;
}

// The search starts after the modified records at the old end of the chain. Outside a
// transaction a failed search looks at the whole chain before a write-back or a failed slot
// follows, so that a record made clean behind the cache's back is still found there; inside
// one, missing it would only grow the cache.
TRecord* TDataFile::FindEvictable() {
    while (firstUnscanned_ != nullptr && firstUnscanned_->modified_)
        firstUnscanned_ = firstUnscanned_->newer_;
    if (TRecord* found = FirstEvictableFrom(firstUnscanned_)) return found;
    return owner_.InTransaction() ? nullptr : FirstEvictableFrom(oldest_);
}

TRecord* TDataFile::FirstEvictableFrom(TRecord* record) {
    for (; record != nullptr; record = record->newer_)
        if (!record->modified_ && !record->IsPinned()) return record;
    return nullptr;
}

// A record for number n, which is not cached: at the head of the chain and at its place in
// cache_. An evicted record keeps its old slot until it is renumbered.
TRecord* TDataFile::TakeCacheSlot(std::int32_t n) {
    TRecord* record = nullptr;
    std::int32_t vacated = -1;
    bool found = false;
    if (cache_.Count() < cache_.Capacity()) {
        record = pool_.Pop();
    } else {
        record = FindEvictable();
        if (record == nullptr && !owner_.InTransaction() && FlushRecords())
            record = FindEvictable();
        if (record != nullptr) {
            vacated = SearchCache(record->number_, found);
        } else if (owner_.InTransaction()) {
            cache_.SetCapacity(cache_.Capacity() + kTransactionCacheGrowth);
            record = pool_.Pop();
        } else {
            RaiseError(errRecordBuffersCorrupt);
        }
    }
    const std::int32_t place = SearchCache(n, found);
    record->SetSize(header_.RecordSize);
    record->number_ = n;
    record->Clear(false);
    ChainToHead(record);
    if (vacated < 0) {
        cache_.Insert(place, record);
    } else {
        MoveCacheSlot(vacated, place);
    }
    return record;
}

TRecord* TDataFile::ReadRecords(std::int32_t n, std::int32_t count, bool forward) {
    const std::int64_t size = header_.RecordSize;
    const std::int64_t bytes = count * size;
    const std::int32_t first = forward ? n : n - count + 1;
    const auto offset = static_cast<std::int64_t>(RecordOffset(first));
    GrowBuffer(bytes, kBufferGranularity, readBuffer_, readAllocated_);
    ReadAreaScope area(readAreaOffset_, readAreaLength_, offset, bytes);
    const std::int64_t got = bytes > 0 ? ReadAt(offset, readBuffer_, bytes, true) : 0;
    const std::int32_t whole = size == 0 ? 0 : static_cast<std::int32_t>(got / size);
    TRecord* last = nullptr;
    // Record n is loaded last, so that it ends at the head of the chain.
    for (std::int32_t i = 0; i < whole; ++i) {
        const std::int32_t index = forward ? whole - 1 - i : i;
        last = DistributeRecord(first + index, readBuffer_ + index * size);
    }
    return last;
}

// A record the read refreshes counts as used, as one it brings in does: left where it was in
// the chain, it would be the next to go when the read's own new records need slots, and a scan
// over records cached in number order would then lose each next record to the one before it
// and read the whole run again for every record. Pinned and modified records stay where they
// are: they cannot go anyway, and moving them would scatter them among the records an eviction
// looks at.
TRecord* TDataFile::DistributeRecord(std::int32_t n, std::uint8_t* image) {
    if (TRecord* cached = CachedRecord(n)) {
        if (!cached->IsPinned() && !cached->modified_) {
            cached->LoadFromImage(image);
            ChainToHead(cached);
        }
        return cached;
    }
    TRecord* record = TakeCacheSlot(n);
    record->LoadFromImage(image);
    return record;
}

bool TDataFile::InReadArea(const TRecord& record) const {
    if (readAreaLength_ == 0) return false;
    const auto position = static_cast<std::int64_t>(RecordOffset(record.number_));
    return position >= readAreaOffset_ && position < readAreaOffset_ + readAreaLength_;
}

bool TDataFile::FlushRecords() {
    flushList_.SetCount(0);
    for (std::int32_t i = 0; i < cache_.Count(); ++i) {
        TRecord* record = cache_[i];
        if (record->modified_ && !record->IsPinned() && !InReadArea(*record))
            flushList_.Add(record);
    }
    if (flushList_.Count() == 0) return false;
    const std::int32_t longestRun = WriteBackRunItems(header_.RecordSize);
    GrowBuffer(static_cast<std::int64_t>(std::min(flushList_.Count(), longestRun)) *
                   header_.RecordSize,
               kBufferGranularity, writeBuffer_, writeAllocated_);
    std::int32_t runStart = 0;
    for (std::int32_t i = 1; i <= flushList_.Count(); ++i) {
        if (i < flushList_.Count() && flushList_[i]->number_ == flushList_[i - 1]->number_ + 1 &&
            i - runStart < longestRun)
            continue;
        WriteRun(runStart, i - runStart);
        runStart = i;
    }
    flushList_.SetCount(0);
    return true;
}

// A failed write leaves the run's records modified: they must not be dropped as written.
void TDataFile::WriteRun(std::int32_t first, std::int32_t count) {
    const std::int64_t size = header_.RecordSize;
    for (std::int32_t i = 0; i < count; ++i)
        flushList_[first + i]->SaveToImage(writeBuffer_ + i * size);
    try {
        WriteAt(static_cast<std::int64_t>(RecordOffset(flushList_[first]->number_)), writeBuffer_,
                count * size);
    } catch (...) {
        for (std::int32_t i = 0; i < count; ++i) flushList_[first + i]->modified_ = true;
        throw;
    }
    firstUnscanned_ = oldest_;
    owner_.MarkModified();
}

void TDataFile::DropCached(std::int32_t position) {
    TRecord* record = cache_[position];
    cache_.Delete(position);
    ChainUnlink(record);
    pool_.Push(record);
}

void TDataFile::ClearCache() {
    while (cache_.Count() > 0) DropCached(cache_.Count() - 1);
    newest_ = nullptr;
    oldest_ = nullptr;
    firstUnscanned_ = nullptr;
}

void TDataFile::TrimCache() {
    for (std::int32_t i = cache_.Count() - 1; i >= 0 && cache_.Count() > cacheLimit_; --i) {
        const TRecord* record = cache_[i];
        if (!record->IsPinned() && !record->modified_) DropCached(i);
    }
    cache_.SetCapacity(std::max(cacheLimit_, cache_.Count()));
}

}  // namespace koralind::engine

// The record cache of TDataFile: lookups, read-ahead, cache slots and write-back, and the
// whole-table pass that reads past it. The invariants are listed with the class in data_file.h.

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error_codes.h"
#include "engine/base/engine_heap.h"
#include "engine/data/data_file.h"
#include "engine/data/scan_read_ahead.h"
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

// Long enough that a pass over a large table costs few reads, short enough to stay in cache.
constexpr std::int64_t kScanRunBytes = std::int64_t{256} << 10;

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
    if (TRecord* cached = index_.Find(n)) {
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
    return index_.Find(n);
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
// one, missing it would only grow the cache. A record of the run being read is not taken for
// that run: inside a transaction whose cache is full of changed records, the run's records
// would otherwise push out one another and leave the asked-for record alone, with the rest of
// the run to be read again for the next record. Outside a transaction the run may still give a
// slot, once a write-back has freed none: that is better than failing the read.
TRecord* TDataFile::FindEvictable() {
    while (firstUnscanned_ != nullptr && firstUnscanned_->modified_)
        firstUnscanned_ = firstUnscanned_->newer_;
    if (TRecord* found = FirstEvictableFrom(firstUnscanned_, true)) return found;
    return owner_.InTransaction() ? nullptr : FirstEvictableFrom(oldest_, true);
}

TRecord* TDataFile::FirstEvictableFrom(TRecord* record, bool sparingTheReadRun) const {
    for (; record != nullptr; record = record->newer_)
        if (!record->modified_ && !record->IsPinned() &&
            !(sparingTheReadRun && InReadArea(*record)))
            return record;
    return nullptr;
}

// A record for number n, which is not cached, at the head of the chain. The table grows
// before the capacity does, so that adding the record to it cannot fail.
TRecord* TDataFile::TakeCacheSlot(std::int32_t n) {
    TRecord* record = nullptr;
    bool evicted = false;
    if (index_.Count() < cacheCapacity_) {
        record = pool_.Pop();
    } else {
        record = FindEvictable();
        if (record == nullptr && !owner_.InTransaction()) {
            if (FlushRecords()) record = FindEvictable();
            if (record == nullptr) record = FirstEvictableFrom(oldest_, false);
        }
        evicted = record != nullptr;
        if (!evicted && owner_.InTransaction()) {
            index_.Reserve(cacheCapacity_ + kTransactionCacheGrowth);
            cacheCapacity_ += kTransactionCacheGrowth;
            record = pool_.Pop();
        } else if (!evicted) {
            RaiseError(errRecordBuffersCorrupt);
        }
    }
    record->SetSize(header_.RecordSize);
    if (evicted) index_.Remove(record);
    record->number_ = n;
    record->Clear(false);
    ChainToHead(record);
    index_.Add(record);
    return record;
}

TRecord* TDataFile::ReadRecords(std::int32_t n, std::int32_t count, bool forward) {
    const std::int64_t size = header_.RecordSize;
    const std::int64_t bytes = count * size;
    const std::int32_t first = forward ? n : n - count + 1;
    const auto offset = static_cast<std::int64_t>(RecordOffset(first));
    GrowIoBuffer(bytes, kBufferGranularity, readBuffer_, readAllocated_);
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
    if (TRecord* cached = index_.Find(n)) {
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

void TDataFile::CollectInNumberOrder(TSystemList<TRecord>& into, bool writableOnly) const {
    const std::int32_t first = into.Count();
    for (TRecord* record = oldest_; record != nullptr; record = record->newer_) {
        if (!writableOnly || (record->modified_ && !record->IsPinned() && !InReadArea(*record)))
            into.Add(record);
    }
    const auto byNumber = [](const TRecord* a, const TRecord* b) {
        return a->number_ < b->number_;
    };
    TRecord** begin = into.Items() + first;
    TRecord** end = into.Items() + into.Count();
    if (!std::is_sorted(begin, end, byNumber)) std::sort(begin, end, byNumber);
}

bool TDataFile::FlushRecords() {
    walkList_.SetCount(0);
    CollectInNumberOrder(walkList_, true);
    if (walkList_.Count() == 0) return false;
    const std::int32_t longestRun = WriteBackRunItems(header_.RecordSize);
    GrowIoBuffer(
        static_cast<std::int64_t>(std::min(walkList_.Count(), longestRun)) * header_.RecordSize,
        kBufferGranularity, writeBuffer_, writeAllocated_);
    std::int32_t runStart = 0;
    for (std::int32_t i = 1; i <= walkList_.Count(); ++i) {
        if (i < walkList_.Count() && walkList_[i]->number_ == walkList_[i - 1]->number_ + 1 &&
            i - runStart < longestRun)
            continue;
        WriteRun(runStart, i - runStart);
        runStart = i;
    }
    walkList_.SetCount(0);
    return true;
}

// A failed write leaves the run's records modified: they must not be dropped as written.
void TDataFile::WriteRun(std::int32_t first, std::int32_t count) {
    const std::int64_t size = header_.RecordSize;
    for (std::int32_t i = 0; i < count; ++i)
        walkList_[first + i]->SaveToImage(writeBuffer_ + i * size);
    try {
        WriteAt(static_cast<std::int64_t>(RecordOffset(walkList_[first]->number_)), writeBuffer_,
                count * size);
    } catch (...) {
        for (std::int32_t i = 0; i < count; ++i) walkList_[first + i]->modified_ = true;
        throw;
    }
    firstUnscanned_ = oldest_;
    owner_.MarkModified();
}

void TDataFile::DropCached(TRecord* record) {
    index_.Remove(record);
    ChainUnlink(record);
    pool_.Push(record);
}

void TDataFile::ClearCache() {
    while (newest_ != nullptr) DropCached(newest_);
    firstUnscanned_ = nullptr;
}

// The records that may go (neither pinned nor modified) with the highest numbers are dropped:
// a partition finds them, where sorting a whole transaction's records cost a commit more than
// the drops. The walk list may have grown to those records: its slots are given back too.
void TDataFile::TrimCache() {
    const std::int32_t excess = index_.Count() - cacheLimit_;
    if (excess > 0) {
        walkList_.SetCount(0);
        for (TRecord* record = oldest_; record != nullptr; record = record->newer_) {
            if (!record->IsPinned() && !record->modified_) walkList_.Add(record);
        }
        TRecord** const begin = walkList_.Items();
        TRecord** const end = begin + walkList_.Count();
        TRecord** const firstDropped = end - std::min(excess, walkList_.Count());
        std::nth_element(begin, firstDropped, end, [](const TRecord* a, const TRecord* b) {
            return a->number_ < b->number_;
        });
        for (TRecord** record = firstDropped; record != end; ++record) DropCached(*record);
    }
    walkList_.Clear();
    cacheCapacity_ = std::max(cacheLimit_, index_.Count());
    ReserveCacheIndex();
}

void TDataFile::ScanRecords(const std::function<void(std::int32_t, const std::uint8_t*)>& visit) {
    ScanRecordRange(nullptr, 1, RecordCount(), visit);
}

// The runs go to a buffer of the scan's own: a visit may read records through the cache (a
// callback filter, a sub-select on the same table), which reuses the read buffer. A long scan
// of a disk file has its runs read ahead on helper threads.
bool TDataFile::ScanRecordRange(TDataFileCursor* cursor, std::int32_t first, std::int32_t last,
                                const std::function<void(std::int32_t, const std::uint8_t*)>& visit) {
    const std::int64_t size = header_.RecordSize;
    last = std::min(last, RecordCount());
    first = std::max(first, 1);
    if (size == 0 || first > last) return true;
    const auto perRun = static_cast<std::int32_t>(std::max<std::int64_t>(1, kScanRunBytes / size));
    const std::unique_ptr<TScanReadAhead> ahead = ReadAheadOf(first, last, perRun);
    std::vector<std::uint8_t> run;
    for (std::int32_t from = first; from <= last; from += perRun) {
        const std::int32_t count = std::min(perRun, last - from + 1);
        std::span<std::uint8_t> bytes;
        std::int64_t got = 0;
        // Taken whether or not the run is needed, so that the runs keep their order.
        if (ahead != nullptr) bytes = ahead->Next(got);
        if (CachesAll(from, count)) {
            ScanRun(from, count, nullptr, 0, visit);
            continue;
        }
        if (cursor != nullptr && !owner_.StrictChangeDetection() &&
            cursor->CheckForChangesAndReposition())
            return false;
        if (ahead == nullptr) {
            run.resize(static_cast<std::size_t>(perRun * size));
            got = ReadAt(static_cast<std::int64_t>(RecordOffset(from)), run.data(), count * size,
                         true);
            bytes = run;
        } else if (got < 0) {
            Raise(-static_cast<int>(errReadFailed));
        }
        ScanRun(from, count, bytes.data(), got, visit);
    }
    return true;
}

std::unique_ptr<TScanReadAhead> TDataFile::ReadAheadOf(std::int32_t first, std::int32_t last,
                                                       std::int32_t perRun) {
    const std::int64_t runs = (std::int64_t{last} - first) / perRun + 1;
    const int helpers = TScanReadAhead::Helpers();
    if (runs < static_cast<std::int64_t>(TScanReadAhead::kLeastRuns) || helpers == 0)
        return nullptr;
    platform::PosixFile reader = ConcurrentReader();
    if (!reader.IsOpen()) return nullptr;
    const std::int64_t size = header_.RecordSize;
    std::vector<TScanReadAhead::TRun> reads;
    for (std::int32_t from = first; from <= last; from += perRun) {
        const std::int32_t count = std::min(perRun, last - from + 1);
        reads.push_back({static_cast<std::int64_t>(RecordOffset(from)), count * size});
    }
    return std::make_unique<TScanReadAhead>(std::move(reader), std::move(reads), helpers);
}

bool TDataFile::CachesAll(std::int32_t first, std::int32_t count) const {
    for (std::int32_t n = first; n < first + count; ++n)
        if (index_.Find(n) == nullptr) return false;
    return true;
}

// A record not yet written at all (past the end the read reached) can only be in the cache;
// GetRecord finds it there, or reports the file as it does for any other reader. A cached
// record stays pinned while it is visited, so that reads of the visit cannot evict it.
void TDataFile::ScanRun(std::int32_t first, std::int32_t count, std::uint8_t* run,
                        std::int64_t got,
                        const std::function<void(std::int32_t, const std::uint8_t*)>& visit) {
    const std::int64_t size = header_.RecordSize;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t n = first + i;
        TRecord* record = index_.Find(n);
        if (record != nullptr) {
            record->Pin();
        } else if ((i + 1) * size > got) {
            if (!GetRecord(nullptr, n, record, true, false, false) || record == nullptr)
                RaiseError(errRecordChanged);
        }
        if (record != nullptr) {
            try {
                visit(n, record->Buffer());
            } catch (...) {
                ReleaseRecord(record);
                throw;
            }
            ReleaseRecord(record);
            continue;
        }
        const std::span<std::uint8_t> image{run + i * size, static_cast<std::size_t>(size)};
        if (Encrypted()) UnscrambleRecordImage(image);
        if (image[kRecordStatusOffset] == kRecordActive) PutI32(image, kRecordNumberOffset, n);
        visit(n, image.data());
    }
}

}  // namespace koralind::engine

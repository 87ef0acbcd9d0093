#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/system_list.h"
#include "engine/data/cached_record_index.h"
#include "engine/data/data_file_owner.h"
#include "engine/data/data_record.h"
#include "engine/format/data_header.h"
#include "engine/format/field_descriptor.h"
#include "engine/io/file_handler.h"
#include "platform/date_time.h"

namespace koralind::engine {

class TScanReadAhead;

// Byte-range locks of a data file. Other processes see a table only through these locks and
// the header's change counter, so the offsets are part of the file format and must never move.
// They lie far beyond the end of any data file (which stays below 2 GB), so locking never
// touches data, and below the share byte above 4 GiB that emulates Windows share modes.
//
//   lock                 start                    length        why there
//   header               2,147,483,647            1             the top byte: apart from all
//   record n             2,147,483,646 - n        1             counts down below the header
//   table                2,047,483,645            100,000,001   covers the bytes of records
//                                                               1..100,000,001, so a table lock
//                                                               and any record lock exclude
//                                                               each other
//   semaphore n          2,047,483,644 - n        1             counts down below the table
//                        (n in 1..1,024)                        range: never meets a record
//
// Inside one process these ranges are refused through the shared file's lock list (see
// abstract_file.h), between processes through open-file-description locks.
inline constexpr std::int64_t kHeaderLockOffset = 2'147'483'647;
inline constexpr std::int64_t kRecordLockBase = kHeaderLockOffset - 1;
inline constexpr std::int64_t kTableLockLength = 100'000'001;
inline constexpr std::int64_t kTableLockOffset = kRecordLockBase - kTableLockLength;
inline constexpr std::int64_t kSemaphoreLockBase = kTableLockOffset - 1;
inline constexpr std::int32_t kSemaphoreCount = 1024;
static_assert(kTableLockOffset == 2'047'483'645 && kSemaphoreLockBase == 2'047'483'644);

// What a new data file is made of.
struct TDataFileDefinition {
    std::uint16_t LanguageID = 0;
    std::uint16_t SortID = 0;
    std::vector<TFieldDescriptor> Fields;
    std::int32_t BlobBlockSize = 0;
    std::string Description;
    std::string Password;
    bool Encrypted = false;
    std::uint16_t UserMinorVersion = 0;
    std::uint16_t UserMajorVersion = 0;
};

// The handler of one table's data file (".DAT"), owned by the table and shared by every cursor
// of the process that has the table open. It keeps the header and the field descriptors in
// memory, caches records with read-ahead and write-back, keeps the free-record list, offers the
// file's locks, and checks and repairs the header. Errors carry the table's name.
//
// The record cache. Cached records are kept twice over: in index_, by record number, and in the
// most-recently-used chain (newest_ .. oldest_). cacheCapacity_ is the number of records the
// cache may hold: the cache limit, grown in steps of kTransactionCacheGrowth inside a
// transaction and trimmed back by TrimCache. Walks in record-number order (the write-back's, a
// sort's) collect the records they want from the chain and sort them. Invariants:
//  - every cached record is in index_ and in the chain exactly once, and nowhere else;
//  - a pinned or modified record is never evicted, refreshed or trimmed away; modified records
//    reach the file only through FlushRecords (ClearCache and Close drop them, on purpose: the
//    table writes its buffers before those or means to discard them);
//  - while ReadRecords runs, readAreaOffset_/readAreaLength_ name the bytes being read; a
//    write-back it causes leaves the records there alone, and a slot it needs is taken from
//    them only outside a transaction and when nothing else can go;
//  - every record older in the chain than firstUnscanned_ (every record, when it is nil) is
//    modified. A modified record stays so until a write-back, which moves the mark back to the
//    oldest record; a record taken by a caller moves to the head, out of the scanned part. So
//    the search for an evictable record starts at the mark and a transaction that changes
//    many records does not walk past all of them again for every new slot.
// Nothing here has a lock: the owning table serialises the cursors that use the handler.
class TDataFile : public TFileHandler {
public:
    static constexpr std::int64_t kBufferGranularity = 32767;
    static constexpr std::int32_t kReadAheadBytes = 65535;
    static constexpr std::int32_t kCacheBytes = 131070;
    static constexpr std::int32_t kMaxCacheRecords = 8191;
    static constexpr std::int32_t kTransactionCacheGrowth = 255;

    explicit TDataFile(TDataFileOwner& owner);
    ~TDataFile() override;

    // Opens the file and reads the header and the descriptors; nothing when open. A failure
    // leaves the handler closed.
    void Open() override;
    // Drops every cached record without writing it and closes the file.
    void Close() override;
    // Creates the file (closing the handler first when open) and sets up the header and
    // descriptors in memory, both marked modified: the table writes them.
    void CreateDataFile(const TDataFileDefinition& definition);

    void ReadHeader();
    // Reads the header from the file; false when its change counter equals the cached one,
    // otherwise the read header replaces the cached one, modified flag included.
    bool ReadHeaderIfChanged();
    // Writes the header when forced or modified: counter + 1, engine stamp, write time.
    void WriteHeader(bool force);
    void BumpChangeCounter();
    void ReadDescriptors();
    void WriteDescriptors();
    // Cuts the file after the descriptors and resets the record counters.
    void EmptyFile();

    // The record of number n, pinned. n equal to the next record number adds a record at the
    // end. A cache miss may let the cursor reposition on changes of other processes: then out
    // is nil and the result false. readAhead reads several records at once, as many as the
    // cursor expects to visit when cursorCount is set.
    bool GetRecord(TDataFileCursor* cursor, std::int32_t n, TRecord*& out, bool forward,
                   bool cursorCount, bool readAhead);
    // As GetRecord forward, a miss reading the records from n on that runCount() names in one
    // go (at most the read-ahead count, never past the last record): for scans that know which
    // records they will want next. runCount is asked only on a miss.
    bool GetRecordRun(TDataFileCursor* cursor, std::int32_t n,
                      const std::function<std::int32_t()>& runCount, TRecord*& out);
    void ReleaseRecord(TRecord* record);
    // Every stored record in number order, as GetRecord would give it (a cached one as cached,
    // its unwritten changes included), read straight from the file in long runs past the cache:
    // a pass over the whole table evicts nothing and fills no slot. For a caller that holds the
    // table exclusively (an index build); visit gets the number and the record's image.
    void ScanRecords(const std::function<void(std::int32_t, const std::uint8_t*)>& visit);
    // As ScanRecords, the records first..last, for a cursor that shares the table: before a run
    // that the cache does not hold whole is read, the cursor may reposition on changes of other
    // processes, as on a cache miss of GetRecord; then false, with part of the range visited.
    bool ScanRecordRange(TDataFileCursor* cursor, std::int32_t first, std::int32_t last,
                         const std::function<void(std::int32_t, const std::uint8_t*)>& visit);
    // The record a new record goes to: a deleted one from the free list when the table has a
    // primary index, else a new one at the end. False when the cursor repositioned.
    bool GetFreeRecord(TDataFileCursor* cursor, TRecord*& out);
    void DeleteRecord(TRecord& record);
    std::int32_t GetFreeHead() const;
    void SetFreeHead(std::int32_t head);
    // Writes back the modified, unpinned records, each run of consecutive ones with one write;
    // false when there was none.
    bool FlushRecords();
    void ClearCache();
    // Shrinks the cache to the cache limit, dropping the highest-numbered records that are
    // neither pinned nor modified; the capacity never goes below the records kept.
    void TrimCache();

    std::int32_t NextAutoInc();
    void SetLastAutoInc(std::int32_t value);
    std::int32_t NextBlobId();

    std::int32_t ChangeCounter() const { return header_.ChangeCounter; }
    std::uint16_t FieldCount() const { return header_.FieldCount; }
    std::uint16_t BlobFieldCount() const { return header_.BlobFieldCount; }
    std::int32_t LastAutoInc() const { return header_.LastAutoInc; }
    std::uint16_t RecordSize() const { return header_.RecordSize; }
    std::uint16_t BlobBlockSize() const { return EffectiveBlobBlockSize(header_); }
    std::uint16_t LanguageID() const { return header_.LanguageID; }
    std::uint16_t SortID() const { return header_.SortID; }
    std::uint16_t UserMajorVersion() const { return header_.UserMajorVersion; }
    std::uint16_t UserMinorVersion() const { return header_.UserMinorVersion; }
    std::uint8_t Version() const { return header_.Version; }
    std::int32_t NextRecord() const { return header_.NextRecord; }
    // Physical records, deleted ones included.
    std::int32_t RecordCount() const { return header_.NextRecord - 1; }
    platform::TDateTime LastWriteTime() const;
    bool Encrypted() const { return header_.Encrypted; }
    std::array<std::uint8_t, kDataHeaderSize> GetHeaderImage() const;
    const TDataHeader& Header() const { return header_; }
    bool HeaderModified() const { return header_.Modified; }
    void SetHeaderModified() { header_.Modified = true; }
    bool DescriptorsModified() const { return descriptorsModified_; }

    std::string GetDescription() const { return header_.Description; }
    // Empty for a table that is not scrambled.
    std::string GetPassword() const;
    // Password (at most 15 bytes) and description (at most 50) are cut at a character
    // boundary; an unscrambled table keeps no password.
    void SetTableInfo(const std::string& password, const std::string& description,
                      std::uint16_t userMinorVersion, std::uint16_t userMajorVersion,
                      std::int32_t lastAutoInc);

    // Field i, from 1.
    const TFieldDescriptor& GetFieldDescriptor(std::uint16_t i) const;
    std::span<const TFieldDescriptor> Fields() const { return descriptors_; }
    // Copy the first matching field into field; false, leaving it as it was, when none matches.
    bool FindFieldByNumber(std::uint16_t number, TFieldDescriptor& field) const;
    bool FindFieldByName(std::string_view name, TFieldDescriptor& field) const;
    // Replaces the attributes of field i that may change without restructuring the table.
    void SetFieldDescriptor(std::uint16_t i, const TFieldDescriptor& field);

    // One attempt each (LockHeader excepted); false when refused.
    bool LockRecord(std::int32_t n);
    bool UnlockRecord(std::int32_t n);
    bool LockTable();
    bool UnlockTable();
    bool LockSemaphore(std::int32_t n);
    bool UnlockSemaphore(std::int32_t n);
    // Tries as often as the engine settings say, waiting before each retry.
    bool LockHeader();
    // Tries once.
    bool TryLockHeader();
    bool UnlockHeader();

    // Raises the header's first broken rule (12035, 15878 or 8961).
    void CheckHeader();
    // Reports every finding to the cursor; with verifyOnly nothing changes, in memory or on
    // disk. Otherwise the findings are fixed in memory (the caller writes header and
    // descriptors) and a partial record at the end of the file is cut off.
    void RepairHeader(TDataFileCursor& cursor, bool verifyOnly);

    std::int32_t ReadAheadCount() const { return readAheadCount_; }
    std::int32_t CacheLimit() const { return cacheLimit_; }
    std::int32_t CacheCapacity() const { return cacheCapacity_; }
    std::int32_t CachedCount() const { return index_.Count(); }
    // The cached record of that number, nil when there is none; the chain is left as it is.
    TRecord* CachedRecord(std::int32_t n) const;

private:
    // The record sort (engine/sort/record_sort.h) rewrites the file in place through the cache,
    // the record pool and the file's own buffers.
    friend class TRecordSort;

    [[noreturn]] void RaiseError(std::uint16_t code) const;
    void SetCacheGeometry();
    void ReserveCacheIndex();
    void ReleaseDescriptors();
    std::uint64_t RecordOffset(std::int32_t n) const;

    // Cache (data_file_cache.cpp).
    TRecord* TakeCacheSlot(std::int32_t n);
    TRecord* FindEvictable();
    TRecord* FirstEvictableFrom(TRecord* record, bool sparingTheReadRun) const;
    // GetRecord's work; readCount() gives the records a miss reads.
    template <class ReadCount>
    bool FetchRecord(TDataFileCursor* cursor, std::int32_t n, TRecord*& out, bool forward,
                     ReadCount readCount);
    TRecord* ReadRecords(std::int32_t n, std::int32_t count, bool forward);
    TRecord* DistributeRecord(std::int32_t n, std::uint8_t* image);
    bool CachesAll(std::int32_t first, std::int32_t count) const;
    // The reads ahead of a scan of first..last in runs of perRun records: none for a short
    // scan, a file of the in-memory database or a single core.
    std::unique_ptr<TScanReadAhead> ReadAheadOf(std::int32_t first, std::int32_t last,
                                                std::int32_t perRun);
    // ScanRecordRange's step: the records of one run, from its file image at run (got bytes).
    void ScanRun(std::int32_t first, std::int32_t count, std::uint8_t* run, std::int64_t got,
                 const std::function<void(std::int32_t, const std::uint8_t*)>& visit);
    std::int32_t RecordsToRead(TDataFileCursor* cursor, std::int32_t n, bool forward,
                               bool cursorCount, bool readAhead) const;
    void WriteRun(std::int32_t first, std::int32_t count);
    // Appends the cached records to into in ascending record number; with writableOnly only
    // those a write-back may write now (modified, unpinned, outside the read area).
    void CollectInNumberOrder(TSystemList<TRecord>& into, bool writableOnly) const;
    void DropCached(TRecord* record);
    void ChainToHead(TRecord* record);
    void ChainUnlink(TRecord* record);
    bool InReadArea(const TRecord& record) const;

    TDataFileOwner& owner_;
    TDataHeader header_;
    std::vector<TFieldDescriptor> descriptors_;
    bool descriptorsModified_ = false;

    std::uint8_t* readBuffer_ = nullptr;
    std::int64_t readAllocated_ = 0;
    std::uint8_t* writeBuffer_ = nullptr;
    std::int64_t writeAllocated_ = 0;
    std::int64_t readAreaOffset_ = 0;
    std::int64_t readAreaLength_ = 0;

    std::int32_t readAheadCount_ = 1;
    std::int32_t cacheLimit_ = kMaxCacheRecords;
    std::int32_t cacheCapacity_ = kMaxCacheRecords;
    TCachedRecordIndex index_;
    TRecord* newest_ = nullptr;
    TRecord* oldest_ = nullptr;
    TRecord* firstUnscanned_ = nullptr;
    // The records of a walk in number order: the write-back's or the trim's.
    TSystemList<TRecord> walkList_;
    TRecordStack pool_;
};

}  // namespace koralind::engine

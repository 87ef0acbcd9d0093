#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/data/data_file.h"
#include "engine/format/record_layout.h"
#include "engine_error_code.h"
#include "tests/engine/data/data_file_test_support.h"

namespace koralind::engine {
namespace {

using testing::CreateTable;
using testing::FakeCursor;
using testing::FakeTable;
using testing::Field;
using testing::FileBytes;
using testing::Numbered;
using testing::OneStringField;
using testing::SpyDataFile;
using testing::UniqueTableName;

using test::CodeOf;

// 130 strings of 250: records of 32,769 bytes, so the cache holds 3 and read-ahead reads 1.
std::vector<TFieldDescriptor> WideFields() {
    std::vector<TFieldDescriptor> fields;
    for (int i = 0; i < 130; ++i)
        fields.push_back(Field(0, "S" + std::to_string(i), fldString, 250));
    return Numbered(fields);
}

class DataFileCacheTest : public ::testing::Test {
protected:
    // Creates the table with its records written, then reopens it with an empty cache.
    void Open(const std::vector<TFieldDescriptor>& fields, std::int32_t records) {
        name_ = UniqueTableName("CACHE");
        CreateTable(file_, name_, fields, records);
        file_.Close();
        file_.Open();
        file_.reads = 0;
        file_.writes = 0;
    }
    void TearDown() override {
        file_.Close();
        testing::DeleteFile(name_);
    }

    TRecord* Get(std::int32_t n) {
        TRecord* record = nullptr;
        EXPECT_TRUE(file_.GetRecord(nullptr, n, record, true, false, false));
        return record;
    }
    // Gets, changes the name and releases the record: cached and modified.
    void Modify(std::int32_t n, const std::string& text) {
        TRecord* record = Get(n);
        PutStringValue(record->Image(), file_.GetFieldDescriptor(1), text);
        record->SetModified(true);
        file_.ReleaseRecord(record);
    }
    std::string CachedText(std::int32_t n) const {
        const TRecord* record = file_.CachedRecord(n);
        return record ? GetStringValue(record->Image(), file_.GetFieldDescriptor(1)) : "<none>";
    }
    std::string StoredText(std::int32_t n) const {
        const std::vector<std::uint8_t> bytes = FileBytes(name_);
        const std::uint64_t offset = RecordFileOffset(file_.FieldCount(), file_.RecordSize(), n);
        return GetStringValue(std::span(bytes).subspan(offset, file_.RecordSize()),
                              file_.GetFieldDescriptor(1));
    }
    void PatchName(std::int32_t n, const std::string& text) {
        std::vector<std::uint8_t> image(file_.RecordSize(), 0);
        PutStringValue(image, file_.GetFieldDescriptor(1), text);
        testing::PatchFile(
            name_,
            static_cast<std::int64_t>(RecordFileOffset(file_.FieldCount(), file_.RecordSize(), n)),
            image);
    }

    FakeTable table_;
    FakeCursor cursor_;
    SpyDataFile file_{table_};
    std::string name_;
};

TEST_F(DataFileCacheTest, ForwardReadAheadBringsTheRestOfTheTableInOneRead) {
    Open(OneStringField(89), 20);
    TRecord* record = nullptr;
    ASSERT_TRUE(file_.GetRecord(nullptr, 1, record, true, false, true));
    EXPECT_EQ(record->PinCount(), 1);
    file_.ReleaseRecord(record);
    EXPECT_EQ(file_.reads, 1);
    EXPECT_EQ(file_.CachedCount(), 20);
    for (std::int32_t n = 2; n <= 20; ++n) {
        TRecord* hit = Get(n);
        EXPECT_EQ(GetStringValue(hit->Image(), file_.GetFieldDescriptor(1)),
                  "R" + std::to_string(n));
        file_.ReleaseRecord(hit);
    }
    EXPECT_EQ(file_.reads, 1);
}

// The cache full of records used one by one in number order, the first record missing (as a
// scan finds it after the last record was read alone): the read-ahead that brings record 1 also
// covers the next ones, and they must still be there when the scan reaches them.
TEST_F(DataFileCacheTest, AScanOverAFullCacheReadsEachRunOnce) {
    Open(OneStringField(89), 2 * 655);
    ASSERT_EQ(file_.ReadAheadCount(), 655);
    const std::int32_t limit = file_.CacheLimit();
    for (std::int32_t n = 2; n <= limit + 1; ++n) file_.ReleaseRecord(Get(n));
    ASSERT_EQ(file_.CachedCount(), limit);
    ASSERT_EQ(file_.CachedRecord(1), nullptr);
    file_.reads = 0;

    for (std::int32_t n = 1; n <= file_.ReadAheadCount(); ++n) {
        TRecord* record = nullptr;
        ASSERT_TRUE(file_.GetRecord(nullptr, n, record, true, false, true)) << n;
        file_.ReleaseRecord(record);
    }
    EXPECT_EQ(file_.reads, 1);
    EXPECT_EQ(file_.CachedCount(), limit);
    EXPECT_EQ(CachedText(2), "R2");
}

TEST_F(DataFileCacheTest, ReadAheadFollowsTheCursorAndNeverReachesBelowRecordOne) {
    struct Case {
        const char* name;
        std::int32_t n;
        bool forward;
        bool cursorCount;
        std::int32_t expected;
        std::int32_t first;
        std::int32_t cached;
    };
    const Case cases[] = {
        {"forward, cursor expects 5", 4, true, true, 5, 4, 5},
        {"backward, cursor expects 5", 10, false, true, 5, 6, 5},
        {"backward, cursor expects 10 from 3", 3, false, true, 10, 1, 3},
        {"backward without a cursor count from 3", 3, false, false, 1, 1, 3},
    };
    for (const Case& c : cases) {
        Open(OneStringField(89), 20);
        cursor_.expectedVisits = c.expected;
        TRecord* record = nullptr;
        ASSERT_TRUE(file_.GetRecord(&cursor_, c.n, record, c.forward, c.cursorCount, true))
            << c.name;
        EXPECT_EQ(record->Number(), c.n) << c.name;
        EXPECT_EQ(CachedText(c.n), "R" + std::to_string(c.n)) << c.name;
        file_.ReleaseRecord(record);
        EXPECT_EQ(file_.CachedCount(), c.cached) << c.name;
        EXPECT_EQ(CachedText(c.first), "R" + std::to_string(c.first)) << c.name;
        EXPECT_EQ(file_.reads, 1) << c.name;
        file_.Close();
        testing::DeleteFile(name_);
    }
}

TEST_F(DataFileCacheTest, ReadAheadRefreshesOnlyRecordsThatAreNeitherPinnedNorModified) {
    Open(OneStringField(89), 10);
    Modify(3, "Mine");
    TRecord* pinned = Get(4);
    file_.ReleaseRecord(Get(5));
    PatchName(3, "Other3");
    PatchName(4, "Other4");
    PatchName(5, "Other5");

    TRecord* first = nullptr;
    ASSERT_TRUE(file_.GetRecord(nullptr, 1, first, true, false, true));
    file_.ReleaseRecord(first);
    EXPECT_EQ(CachedText(3), "Mine");
    EXPECT_EQ(CachedText(4), "R4");
    EXPECT_EQ(CachedText(5), "Other5");
    EXPECT_TRUE(file_.CachedRecord(3)->Modified());
    file_.ReleaseRecord(pinned);
}

TEST_F(DataFileCacheTest, EvictionTakesTheLeastRecentRecordThatIsNeitherPinnedNorModified) {
    Open(WideFields(), 6);
    ASSERT_EQ(file_.CacheLimit(), 3);
    TRecord* pinned = Get(1);
    Modify(2, "Two");
    file_.ReleaseRecord(Get(3));
    file_.ReleaseRecord(Get(4));
    EXPECT_EQ(file_.CachedRecord(3), nullptr);
    EXPECT_NE(file_.CachedRecord(1), nullptr);
    EXPECT_EQ(CachedText(2), "Two");
    EXPECT_EQ(file_.writes, 0);

    // Nothing is evictable now: the write-back makes room, and the oldest clean record goes.
    Modify(4, "Four");
    file_.ReleaseRecord(Get(5));
    EXPECT_EQ(file_.writes, 2);  // records 2 and 4 are not consecutive
    EXPECT_EQ(file_.CachedRecord(2), nullptr);
    EXPECT_NE(file_.CachedRecord(1), nullptr);
    EXPECT_EQ(StoredText(2), "Two");
    EXPECT_EQ(StoredText(4), "Four");
    EXPECT_EQ(file_.CachedCount(), 3);
    EXPECT_GE(table_.modifiedCount, 1);
    file_.ReleaseRecord(pinned);
}

// An evicted record's slot moves to the new number's place, below or above the old one: the
// records kept must all still be found by number.
TEST_F(DataFileCacheTest, EvictionKeepsTheCacheInNumberOrderWhicheverWayTheNumbersGo) {
    Open(WideFields(), 6);
    ASSERT_EQ(file_.CacheLimit(), 3);
    const std::vector<std::int32_t> order = {6, 5, 4, 1, 2, 6, 3, 1};
    for (std::size_t i = 0; i < order.size(); ++i) {
        file_.ReleaseRecord(Get(order[i]));
        for (std::size_t back = 0; back < 3 && back <= i; ++back) {
            const std::int32_t n = order[i - back];
            ASSERT_NE(file_.CachedRecord(n), nullptr) << "record " << n << " after step " << i;
            EXPECT_EQ(file_.CachedRecord(n)->Number(), n);
        }
    }
    EXPECT_EQ(file_.CachedCount(), 3);
}

TEST_F(DataFileCacheTest, WithoutASlotOutsideATransactionNothingIsDropped) {
    Open(WideFields(), 6);
    TRecord* held[] = {Get(1), Get(2), Get(3)};
    TRecord* record = nullptr;
    EXPECT_EQ(CodeOf([&] { file_.GetRecord(nullptr, 4, record, true, false, false); }),
              errRecordBuffersCorrupt);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(file_.CachedCount(), 3);
    for (TRecord* r : held) {
        EXPECT_EQ(file_.CachedRecord(r->Number()), r);
        file_.ReleaseRecord(r);
    }
}

TEST_F(DataFileCacheTest, InsideATransactionTheCacheGrowsAndIsTrimmedBackLater) {
    Open(WideFields(), 6);
    table_.inTransaction = true;
    TRecord* pinned = Get(1);
    Modify(2, "Two");
    Modify(3, "Three");
    Modify(4, "Four");
    EXPECT_EQ(file_.writes, 0);
    EXPECT_EQ(file_.CacheCapacity(), 3 + 255);
    EXPECT_EQ(file_.CachedCount(), 4);

    file_.TrimCache();  // everything left is pinned or modified
    EXPECT_EQ(file_.CachedCount(), 4);
    EXPECT_EQ(file_.CacheCapacity(), 4);

    file_.ReleaseRecord(pinned);
    file_.FlushRecords();
    file_.TrimCache();
    EXPECT_EQ(file_.CachedCount(), 3);
    EXPECT_EQ(file_.CacheCapacity(), 3);
    EXPECT_EQ(file_.CachedRecord(4), nullptr);
    EXPECT_EQ(StoredText(4), "Four");
}

// Once a transaction's cache held nothing evictable it grows without searching; a record
// released clean, and a write-back, make eviction possible again, and the least recent record
// that allows it goes instead of the cache growing.
TEST_F(DataFileCacheTest, InsideATransactionEvictionResumesOnceARecordCanGo) {
    constexpr std::int32_t kRecords = 800;
    Open(OneStringField(250), kRecords);
    const std::int32_t grown = file_.CacheLimit() + 255;
    ASSERT_LE(grown + 3, kRecords);
    table_.inTransaction = true;
    TRecord* held = Get(1);
    for (std::int32_t n = 2; n <= grown; ++n) Modify(n, "Changed");
    ASSERT_EQ(file_.CacheCapacity(), grown);
    ASSERT_EQ(file_.CachedCount(), grown);

    file_.ReleaseRecord(held);
    file_.ReleaseRecord(Get(grown + 1));
    EXPECT_EQ(file_.CacheCapacity(), grown);
    EXPECT_EQ(file_.CachedRecord(1), nullptr);
    // The only clean record is the newest: the search passes every changed one to reach it.
    file_.ReleaseRecord(Get(grown + 2));
    EXPECT_EQ(file_.CacheCapacity(), grown);
    EXPECT_EQ(file_.CachedRecord(grown + 1), nullptr);

    // A write-back makes the changed records clean again, and the least recent of them goes.
    EXPECT_TRUE(file_.FlushRecords());
    file_.ReleaseRecord(Get(grown + 3));
    EXPECT_EQ(file_.CacheCapacity(), grown);
    EXPECT_EQ(file_.CachedRecord(2), nullptr);
    EXPECT_NE(file_.CachedRecord(3), nullptr);
    EXPECT_NE(file_.CachedRecord(grown + 2), nullptr);
    EXPECT_EQ(StoredText(2), "Changed");
}

// A cache full of changed records, one slot free: the read-ahead's first record takes the
// slot, and each next one must not push out the one before it, or the read would leave the
// asked-for record and a handful of its neighbours cached and the rest of the run to be read
// again record by record. Inside a transaction the cache grows for the run; outside one the
// changed records are written back and make room.
TEST_F(DataFileCacheTest, ReadAheadInACacheFullOfChangedRecordsKeepsTheWholeRun) {
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "inside a transaction" : "outside one");
        Open(OneStringField(89), 4 * 655);
        const std::int32_t limit = file_.CacheLimit();
        const std::int32_t run = file_.ReadAheadCount();
        ASSERT_LE(limit - 1 + run, 4 * 655);
        table_.inTransaction = inTransaction;
        for (std::int32_t n = 1; n < limit; ++n) Modify(n, "Changed");
        ASSERT_EQ(file_.CachedCount(), limit - 1);
        file_.reads = 0;

        for (std::int32_t n = limit; n < limit + run; ++n) {
            TRecord* record = nullptr;
            ASSERT_TRUE(file_.GetRecord(nullptr, n, record, true, false, true)) << n;
            EXPECT_EQ(GetStringValue(record->Image(), file_.GetFieldDescriptor(1)),
                      "R" + std::to_string(n));
            file_.ReleaseRecord(record);
        }
        EXPECT_EQ(file_.reads, 1);
        if (inTransaction) {
            EXPECT_EQ(file_.CachedCount(), limit - 1 + run);
            for (std::int32_t n = 1; n < limit; ++n) ASSERT_EQ(CachedText(n), "Changed") << n;
        } else {
            EXPECT_EQ(file_.CachedCount(), limit);
            EXPECT_EQ(StoredText(limit - 1), "Changed");
        }
        for (std::int32_t n = limit; n < limit + run; ++n)
            ASSERT_NE(file_.CachedRecord(n), nullptr);
        file_.Close();
        testing::DeleteFile(name_);
    }
}

TEST_F(DataFileCacheTest, WriteBackWritesEachRunOfConsecutiveRecordsOnce) {
    Open(OneStringField(89), 12);
    const std::int32_t changed[] = {2, 3, 4, 7, 8, 10};
    for (std::int32_t n : changed) Modify(n, "New" + std::to_string(n));
    TRecord* pinned = Get(11);
    pinned->SetModified(true);  // pinned: stays for a later write-back

    EXPECT_TRUE(file_.FlushRecords());
    EXPECT_EQ(file_.writes, 3);
    for (std::int32_t n : changed) {
        EXPECT_EQ(StoredText(n), "New" + std::to_string(n));
        EXPECT_FALSE(file_.CachedRecord(n)->Modified());
    }
    EXPECT_TRUE(pinned->Modified());
    EXPECT_EQ(StoredText(5), "R5");
    EXPECT_FALSE(file_.FlushRecords());
    EXPECT_EQ(file_.writes, 3);
    file_.ReleaseRecord(pinned);
}

// The cache keeps no order of its own: records changed in any order still reach the file in
// number order, each run of consecutive ones with one write.
TEST_F(DataFileCacheTest, WriteBackGoesInFileOrderWhateverOrderTheRecordsChanged) {
    const std::vector<std::vector<std::int32_t>> orders = {
        {10, 8, 7, 4, 3, 2},
        {8, 3, 10, 2, 7, 4},
    };
    for (const std::vector<std::int32_t>& order : orders) {
        Open(OneStringField(89), 12);
        for (std::int32_t n : order) {
            Modify(n, "New" + std::to_string(n));
            file_.ReleaseRecord(Get(n == 10 ? 1 : n + 1));  // clean ones in between
        }
        EXPECT_TRUE(file_.FlushRecords());
        EXPECT_EQ(file_.writes, 3) << order[1];
        for (std::int32_t n : order) EXPECT_EQ(StoredText(n), "New" + std::to_string(n));
        EXPECT_EQ(StoredText(5), "R5");
        file_.Close();
        testing::DeleteFile(name_);
    }
}

// A trim drops the highest numbers first, whatever their recency; pinned and modified records
// stay, and every record kept is still found after the cache has shrunk.
TEST_F(DataFileCacheTest, TrimDropsTheHighestNumbersThatMayGo) {
    Open(WideFields(), 6);
    ASSERT_EQ(file_.CacheLimit(), 3);
    table_.inTransaction = true;
    for (std::int32_t n : {6, 1, 5, 2, 4}) Modify(n, "Changed");
    TRecord* pinned = Get(6);
    ASSERT_EQ(file_.CachedCount(), 5);
    table_.inTransaction = false;
    EXPECT_TRUE(file_.FlushRecords());

    file_.TrimCache();
    EXPECT_EQ(file_.CachedCount(), 3);
    EXPECT_EQ(file_.CachedRecord(6), pinned);
    for (std::int32_t n : {4, 5}) EXPECT_EQ(file_.CachedRecord(n), nullptr) << n;
    for (std::int32_t n : {1, 2}) {
        ASSERT_NE(file_.CachedRecord(n), nullptr) << n;
        EXPECT_EQ(file_.CachedRecord(n)->Number(), n);
    }
    EXPECT_EQ(StoredText(4), "Changed");
    file_.ReleaseRecord(pinned);
}

TEST_F(DataFileCacheTest, AFailedWriteBackKeepsTheRecordsModified) {
    Open(OneStringField(89), 5);
    Modify(2, "Two");
    Modify(3, "Three");
    file_.failWrites = true;
    EXPECT_EQ(CodeOf([&] { file_.FlushRecords(); }), errWriteFailed);
    EXPECT_TRUE(file_.CachedRecord(2)->Modified());
    EXPECT_TRUE(file_.CachedRecord(3)->Modified());
    file_.failWrites = false;
    EXPECT_TRUE(file_.FlushRecords());
    EXPECT_EQ(StoredText(2), "Two");
    EXPECT_EQ(StoredText(3), "Three");
}

TEST_F(DataFileCacheTest, ScrambledRecordsAreWrittenScrambledAndReadBackPlain) {
    name_ = UniqueTableName("CACHE");
    CreateTable(file_, name_, OneStringField(10), 2, true);
    file_.Close();
    const std::vector<std::uint8_t> bytes = FileBytes(name_);
    const std::size_t record2 = 127 + 768 + 21;
    EXPECT_EQ(bytes[record2], 0x99);  // status 0 scrambled with the seed 5A C3
    file_.Open();
    EXPECT_EQ(CachedText(2), "<none>");
    file_.ReleaseRecord(Get(2));
    EXPECT_EQ(CachedText(2), "R2");
}

struct ScannedRecord {
    std::int32_t number;
    std::int32_t numberInImage;
    std::string text;
};

ScannedRecord Scanned(const TDataFile& file, std::int32_t number, const std::uint8_t* image) {
    const std::span<const std::uint8_t> record(image, file.RecordSize());
    return {number, GetI32(record, kRecordNumberOffset),
            GetStringValue(record, file.GetFieldDescriptor(1))};
}

// A whole-table pass reads long runs from the file, sees a cached record as cached (changes not
// yet written, a new record not yet in the file) and leaves the cache as it was.
TEST_F(DataFileCacheTest, ScanReadsPastTheCacheAndSeesItsUnwrittenChanges) {
    Open(OneStringField(89), 6000);
    Modify(2, "Two");
    TRecord* added = Get(6001);
    PutStringValue(added->Image(), file_.GetFieldDescriptor(1), "New");
    added->SetModified(true);
    file_.ReleaseRecord(added);
    file_.reads = 0;

    std::vector<ScannedRecord> seen;
    file_.ScanRecords([&](std::int32_t number, const std::uint8_t* image) {
        seen.push_back(Scanned(file_, number, image));
    });

    ASSERT_EQ(seen.size(), 6001u);
    for (std::int32_t n = 1; n <= 6001; ++n) {
        const ScannedRecord& record = seen[static_cast<std::size_t>(n - 1)];
        ASSERT_EQ(record.number, n);
        EXPECT_EQ(record.numberInImage, n);
        const std::string expected = n == 2 ? "Two" : n == 6001 ? "New" : "R" + std::to_string(n);
        EXPECT_EQ(record.text, expected) << n;
    }
    // 600,000 bytes in runs of 256 KB.
    EXPECT_EQ(file_.reads, 3);
    EXPECT_EQ(file_.CachedCount(), 2);
    EXPECT_TRUE(file_.CachedRecord(2)->Modified());
}

// A visit may read other records through the cache (a callback filter, a sub-select on the
// same table): the run being visited stays intact, and a cached record visited stays cached.
TEST_F(DataFileCacheTest, AScanOfARangeSurvivesReadsThroughTheCacheInItsVisits) {
    Open(OneStringField(89), 6000);
    Modify(2, "Two");
    std::vector<ScannedRecord> seen;
    ASSERT_TRUE(file_.ScanRecordRange(nullptr, 2, 4000, [&](std::int32_t number,
                                                            const std::uint8_t* image) {
        file_.ReleaseRecord(Get(6001 - number));
        seen.push_back(Scanned(file_, number, image));
    }));
    ASSERT_EQ(seen.size(), 3999u);
    for (std::int32_t n = 2; n <= 4000; ++n) {
        const ScannedRecord& record = seen[static_cast<std::size_t>(n - 2)];
        ASSERT_EQ(record.number, n);
        EXPECT_EQ(record.numberInImage, n);
        EXPECT_EQ(record.text, n == 2 ? "Two" : "R" + std::to_string(n)) << n;
    }
    EXPECT_TRUE(file_.CachedRecord(2)->Modified());
}

TEST_F(DataFileCacheTest, ScanGivesScrambledRecordsPlain) {
    name_ = UniqueTableName("CACHE");
    CreateTable(file_, name_, OneStringField(10), 3, true);
    file_.Close();
    file_.Open();
    std::vector<std::string> texts;
    file_.ScanRecords([&](std::int32_t, const std::uint8_t* image) {
        texts.push_back(
            GetStringValue(std::span(image, file_.RecordSize()), file_.GetFieldDescriptor(1)));
    });
    EXPECT_EQ(texts, (std::vector<std::string>{"R1", "R2", "R3"}));
}

TEST_F(DataFileCacheTest, NewRecordsGoAtTheEndAndHigherNumbersAreRefused) {
    Open(OneStringField(89), 3);
    TRecord* record = Get(4);
    EXPECT_EQ(record->Number(), 4);
    EXPECT_EQ(file_.NextRecord(), 5);
    EXPECT_TRUE(file_.HeaderModified());
    file_.ReleaseRecord(record);
    TRecord* beyond = nullptr;
    EXPECT_EQ(CodeOf([&] { file_.GetRecord(nullptr, 6, beyond, true, false, true); }),
              errRecordBuffersCorrupt);
    EXPECT_EQ(CodeOf([&] { file_.GetRecord(nullptr, -1, beyond, true, false, false); }),
              errRecordBuffersCorrupt);
}

// The limits are reached by setting the next record number in the header: no large file.
TEST_F(DataFileCacheTest, TheTableIsFullAtTheRecordAndByteLimits) {
    struct Case {
        const char* name;
        std::vector<TFieldDescriptor> fields;
        std::int32_t lastAllowed;
    };
    const Case cases[] = {
        {"record number limit, 14-byte records", Numbered({Field(1, "N", fldInteger)}), 99'999'999},
        {"2,000,000,000 bytes, 21-byte records", OneStringField(10), 95'238'095},
    };
    for (const Case& c : cases) {
        Open(c.fields, 0);
        std::vector<std::uint8_t> next(4);
        PutI32(next, 0, c.lastAllowed);
        testing::PatchFile(name_, 13, next);
        file_.ReadHeader();
        TRecord* record = Get(c.lastAllowed);
        ASSERT_NE(record, nullptr) << c.name;
        file_.ReleaseRecord(record);
        TRecord* beyond = nullptr;
        EXPECT_EQ(CodeOf([&] {
                      file_.GetRecord(nullptr, c.lastAllowed + 1, beyond, true, false, false);
                  }),
                  errTableFull)
            << c.name;
        EXPECT_EQ(file_.NextRecord(), c.lastAllowed + 1) << c.name;
        EXPECT_LT(FileBytes(name_).size(), 2000u) << c.name;
        file_.Close();
        testing::DeleteFile(name_);
    }
}

TEST_F(DataFileCacheTest, DeletedRecordsAreReusedOnlyWithAPrimaryIndex) {
    Open(OneStringField(89), 10);
    table_.hasPrimaryIndex = true;
    for (std::int32_t n : {5, 9}) {
        TRecord* record = Get(n);
        file_.DeleteRecord(*record);
        file_.ReleaseRecord(record);
    }
    EXPECT_EQ(file_.Header().FreeHead, 9);
    EXPECT_EQ(file_.CachedRecord(9)->NextFree(), 5);
    EXPECT_EQ(file_.CachedRecord(5)->NextFree(), 0);
    file_.FlushRecords();
    const std::vector<std::uint8_t> bytes = FileBytes(name_);
    const std::size_t record9 = 127 + 768 + 8 * 100;
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + record9, bytes.begin() + record9 + 5),
              (std::vector<std::uint8_t>{0x01, 0x05, 0x00, 0x00, 0x00}));

    table_.hasPrimaryIndex = false;
    EXPECT_EQ(file_.GetFreeHead(), 11);
    table_.hasPrimaryIndex = true;
    for (std::int32_t expected : {9, 5, 11}) {
        TRecord* record = nullptr;
        ASSERT_TRUE(file_.GetFreeRecord(nullptr, record));
        EXPECT_EQ(record->Number(), expected);
        record->SetStatus(kRecordActive);
        file_.ReleaseRecord(record);
    }
    EXPECT_EQ(file_.Header().FreeHead, 0);
    EXPECT_EQ(file_.NextRecord(), 12);
}

TEST_F(DataFileCacheTest, WithoutAPrimaryIndexNewRecordsGoToTheEnd) {
    Open(OneStringField(89), 10);
    for (std::int32_t n : {5, 9}) {
        TRecord* record = Get(n);
        file_.DeleteRecord(*record);
        file_.ReleaseRecord(record);
    }
    TRecord* record = nullptr;
    ASSERT_TRUE(file_.GetFreeRecord(nullptr, record));
    EXPECT_EQ(record->Number(), 11);
    file_.ReleaseRecord(record);
}

TEST_F(DataFileCacheTest, AFreeListPointingAtALiveRecordIsRefused) {
    Open(OneStringField(89), 10);
    table_.hasPrimaryIndex = true;
    file_.SetFreeHead(3);
    TRecord* record = nullptr;
    EXPECT_EQ(CodeOf([&] { file_.GetFreeRecord(nullptr, record); }), errRecordBuffersCorrupt);
    EXPECT_EQ(record, nullptr);
    EXPECT_FALSE(file_.CachedRecord(3)->IsPinned());
    EXPECT_EQ(CachedText(3), "R3");
}

TEST_F(DataFileCacheTest, AMissLetsTheCursorRepositionUnlessDetectionIsStrict) {
    Open(OneStringField(89), 10);
    cursor_.changedElsewhere = true;
    table_.strictChangeDetection = false;
    TRecord* record = nullptr;
    EXPECT_FALSE(file_.GetRecord(&cursor_, 2, record, true, false, true));
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(cursor_.changeChecks, 1);
    EXPECT_EQ(file_.reads, 0);

    table_.strictChangeDetection = true;
    ASSERT_TRUE(file_.GetRecord(&cursor_, 2, record, true, false, true));
    file_.ReleaseRecord(record);
    EXPECT_EQ(cursor_.changeChecks, 1);

    table_.strictChangeDetection = false;
    ASSERT_TRUE(file_.GetRecord(&cursor_, 3, record, true, false, true));  // a hit
    file_.ReleaseRecord(record);
    EXPECT_EQ(cursor_.changeChecks, 1);
}

TEST_F(DataFileCacheTest, ClearCacheDropsRecordsWithoutWriting) {
    Open(OneStringField(89), 4);
    Modify(2, "Lost");
    file_.ClearCache();
    EXPECT_EQ(file_.CachedCount(), 0);
    EXPECT_EQ(file_.writes, 0);
    EXPECT_EQ(StoredText(2), "R2");
    TRecord* record = Get(2);
    EXPECT_EQ(GetStringValue(record->Image(), file_.GetFieldDescriptor(1)), "R2");
    file_.ReleaseRecord(record);
    file_.ReleaseRecord(nullptr);
}

}  // namespace
}  // namespace koralind::engine

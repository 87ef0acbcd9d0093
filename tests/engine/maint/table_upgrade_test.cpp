/*
 * Builds tables in the old formats 0 to 3, runs TTableUpgrade over them and compares the resulting
 * files with expectations computed from the same OldTable. WriteOldTable returns what the writer
 * chose, such as first BLOB blocks and the old record size, and the Expect helpers combine that
 * with the model to derive the new layout. A Place gives each run its own table folder and private
 * directory, on disk or in memory, and removes them afterwards. RunUpgrade holds the call order:
 * OpenDataFile, then BeginUpgrade, then ConvertFiles if BeginUpgrade returned true. Later tests
 * cover callbacks, damaged input, backups and failed moves, mostly by comparing snapshots of the
 * folder.
 */
#include "engine/maint/table_upgrade.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/base/engine_settings.h"
#include "engine/base/path_helpers.h"
#include "engine/blob/blob_buffer.h"
#include "engine/blob/blob_file.h"
#include "engine/data/data_file.h"
#include "engine/format/field_types.h"
#include "engine/format/index_header.h"
#include "engine/format/record_layout.h"
#include "engine/format/scrambler.h"
#include "engine/io/file_list.h"
#include "engine/io/table_file_routines.h"
#include "engine_error_code.h"
#include "tests/engine/blob/blob_file_fixture.h"
#include "tests/engine/data/data_file_test_support.h"
#include "tests/engine/maint/old_format_writer.h"

namespace koralind::engine::upgrade_testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// ---- values -----------------------------------------------------------------------------------

Bytes Float(double value) {
    // The bit pattern is carried over unchanged, so a stored double is compared bit for bit and
    // not by numeric closeness.
    return Le(std::bit_cast<std::int64_t>(value));
}

// Ten fields of most types, two of them BLOBs, with values, nulls, a value of three blocks, empty
// BLOBs and a deleted record; a primary and two secondary indexes.
OldTable UpgradeBooksTable(std::uint8_t version, bool scrambled) {
    // The numbers here are tied together: FreeHead is 3 because the third record is the deleted
    // one, and LastAutoInc is 14 because the last record has that id. The null at the start of
    // each value list stands for Id, whose value lives in the record prefix and not among the
    // fields. Tests also count on ten fields and four records.
    OldTable table;
    table.Version = version;
    table.Scrambled = scrambled;
    table.Password = "s3cret";
    table.Description = "Stamps of the world";
    table.LastAutoInc = 14;
    table.FreeHead = 3;
    table.UserMajorVersion = 2;
    table.UserMinorVersion = 9;
    table.Fields = {
        {"Id", fldInteger, fldstAutoInc, 0, 0, false, "Record id", "", "", ""},
        {"Title", fldString, 0, 20, 0, true, "Title shown", "", "", "Untitled"},
        {"Notes", fldBlob, fldstMemo, 0, 0, false, "", "", "", ""},
        {"Price", fldFloat, fldstMoney, 0, 0, false, "", "0", "1000", ""},
        {"Added", fldDate, 0, 0, 0, false, "", "", "", ""},
        {"Pages", fldSmallInt, 0, 0, 0, false, "", "", "", ""},
        {"Cover", fldBlob, fldstGraphic, 0, 0, false, "", "", "", ""},
        {"Code", fldBytes, 0, 6, 0, false, "", "", "", ""},
        {"Amount", fldBCD, 0, 0, 2, false, "", "", "", ""},
        {"Flag", fldBoolean, 0, 0, 0, false, "", "", "", ""},
    };
    table.Records = {
        {false,
         0,
         11,
         {std::nullopt, Text("Penny Black", 21), Blob(1200, 1), Float(12.5),
          Le<std::int32_t>(738000), Le<std::int16_t>(-3), Blob(40, 9), Bytes{1, 2, 3, 4, 5, 6},
          Le<std::int64_t>(12502), Le<std::int16_t>(1)}},
        {false,
         0,
         12,
         {std::nullopt, Text("Inverted Jenny", 21), std::nullopt, std::nullopt, std::nullopt,
          Le<std::int16_t>(200), Bytes{}, std::nullopt, std::nullopt, Le<std::int16_t>(0)}},
        {true,
         0,
         13,
         {std::nullopt, Text("Gone", 21), Blob(10, 3), Float(-1.0), std::nullopt, std::nullopt,
          std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {false,
         0,
         14,
         {std::nullopt, Text("Blue Mauritius", 21), std::nullopt, Float(1000.0),
          Le<std::int32_t>(1), Le<std::int16_t>(7), Blob(600, 5), Bytes{9, 9, 9, 9, 9, 9},
          Le<std::int64_t>(-1251), Le<std::int16_t>(1)}},
    };
    table.Indexes = {
        {"", 26, false, false, true, {2}, 8192, 0},
        {"ByPrice", 14, true, false, false, {4, 6}, 4096, 12288},
        {"ByTitle", 22, false, true, false, {2}, 0, 0},
    };
    return table;
}

// ---- what the converted table must hold -------------------------------------------------------

std::vector<TFieldDescriptor> ExpectedFields(const OldTable& table) {
    // Offsets are computed afresh in field order, whatever offsets the old file used. Text sizes
    // and limits come straight from the old field; FieldNumber counts from 1.
    std::vector<TFieldDescriptor> fields;
    for (std::size_t i = 0; i < table.Fields.size(); ++i) {
        const OldField& old = table.Fields[i];
        TFieldDescriptor& field = fields.emplace_back();
        field.FieldNumber = static_cast<std::uint16_t>(i + 1);
        field.FieldName = old.Name;
        field.Description = old.Description;
        field.FieldType = old.Type;
        field.SubType = old.SubType;
        field.Size = old.Size;
        field.Decimals = old.Decimals;
        field.StoredSize = OldStoredSize(old);
        field.StoredDecimals = old.Decimals;
        field.Required = old.Required;
        field.MinValue = old.MinValue;
        field.MaxValue = old.MaxValue;
        field.DefaultValue = old.DefaultValue;
    }
    // The first 9 bytes of a record are its prefix: the deleted flag at 0, a record number at 1
    // and the auto-increment value at 5. Every other field takes its stored size plus one flag
    // byte. In the books table Title starts at 9 and holds 21 bytes, so Notes starts at 9 + 21 + 1
    // = 31.
    std::uint16_t running = 9;
    for (TFieldDescriptor& field : fields) {
        if (IsAutoIncField(field)) {
            // An auto-increment field points into the prefix and uses no room of its own, so the
            // running offset must not advance for it.
            field.Offset = 5;
            continue;
        }
        field.Offset = running;
        running = static_cast<std::uint16_t>(running + field.StoredSize + 1);
    }
    return fields;
}

// Counts BLOB fields and not BLOB values, so nulls count too. The result is the distance between
// the ids of one BLOB field in neighbouring records, and it also gives the growth of the record,
// four bytes for each.
std::uint16_t BlobCount(const OldTable& table) {
    std::uint16_t count = 0;
    for (const OldField& field : table.Fields) count += field.Type == fldBlob ? 1 : 0;
    return count;
}

// The current record image of old record r (from 1), BLOB ids by the upgrade's rule.
Bytes ExpectedRecord(const OldTable& table, const WrittenTable& written, std::size_t r,
                     std::uint16_t recordSize) {
    const OldRecord& record = table.Records[r - 1];
    // Starting from zeros matters: a null field keeps flag 0 and zero value bytes, because the
    // loop below only moves past it.
    Bytes image(recordSize, 0);
    image[0] = record.Deleted ? 1 : 0;
    // The same four bytes serve two purposes: a deleted record holds the next link of the free
    // chain here, a live one its own number.
    PutI32(image, 1, record.Deleted ? record.NextDeleted : static_cast<std::int32_t>(r));
    PutI32(image, 5, record.LogicalId);
    std::size_t at = 9;
    std::size_t k = 0;
    for (std::size_t i = 0; i < table.Fields.size(); ++i) {
        const OldField& field = table.Fields[i];
        // Its value was already written at byte 5, so neither the position nor the BLOB counter
        // moves.
        if (IsOldAutoInc(field)) continue;
        if (field.Type == fldBlob) {
            // The counter k runs over the BLOB fields of this record and is raised here, so the id
            // below counts from 1. For Cover, the second BLOB of record 4, the id is (4 - 1) * 2 +
            // 2 = 8.
            const std::int32_t first = written.FirstBlocks[r - 1][k++];
            // The flag follows the first block and not the model's value, so a reference without a
            // chain is flagged 0. It still gets its id, which keeps the ids of later records
            // independent of which BLOBs are filled.
            image[at] = first != 0 ? 1 : 0;
            PutI32(image, at + 1, first);
            PutI32(image, at + 5, static_cast<std::int32_t>((r - 1) * BlobCount(table) + k));
            // A BLOB reference takes nine bytes: the flag, four for the first block and four for
            // the id. The id is the part the old format lacks, hence the four extra bytes per BLOB
            // in the record size.
            at += 9;
            continue;
        }
        if (const OldValue& value = record.Values[i]) {
            image[at] = 1;
            std::copy(value->begin(), value->end(),
                      image.begin() + static_cast<std::ptrdiff_t>(at + 1));
        }
        at += OldStoredSize(field) + 1u;
    }
    return image;
}

// ---- places -----------------------------------------------------------------------------------

// A table folder and a private directory, on disk or in the in-memory database.
class Place {
public:
    // The process id keeps test programs running side by side apart, and the counter separates
    // places within one process. Without a privateRoot the private directory lies beside the
    // tables under root_; with one it is created there instead, which lets a test put it on
    // another file system.
    explicit Place(bool inMemory, fs::path privateRoot = {}) : inMemory_(inMemory) {
        static std::atomic<int> counter{0};
        const std::string unique =
            std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1));
        if (inMemory_) {
            tables_ = "UPGRADE" + unique + "/";
            private_ = "UPGRADEPRIV" + unique;
            // Leaving early keeps root_ and privateRoot_ empty, which tells the destructor that
            // there is no directory to remove.
            return;
        }
        root_ = fs::temp_directory_path() / ("koralind_upgrade_" + unique);
        fs::create_directories(root_ / "tables");
        tables_ = (root_ / "tables").string() + "/";
        const fs::path privateDir =
            privateRoot.empty() ? root_ / "private" : privateRoot / ("koralind_upgrade_" + unique);
        fs::create_directories(privateDir);
        privateRoot_ = privateRoot.empty() ? fs::path() : privateDir;
        private_ = privateDir.string();
    }
    ~Place() {
        // The overloads taking an error code are used so that a failed removal cannot throw out of
        // the destructor.
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
        if (!privateRoot_.empty()) fs::remove_all(privateRoot_, ignored);
        // In-memory files are not under a directory that could be removed whole, so they are
        // listed by prefix and deleted one at a time.
        for (const std::string& name : MemoryFiles(tables_ + "*")) testing::DeleteFile(name);
        for (const std::string& name : MemoryFiles(private_ + "/*")) testing::DeleteFile(name);
    }
    // A copy would share the folders, and whichever object was destroyed first would delete them
    // under the other.
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

    bool InMemory() const { return inMemory_; }
    std::string Table(const std::string& name) const { return tables_ + name; }
    std::string PrivateDir() const { return private_; }

    TUpgradeTarget Target(const std::string& dataFile) const {
        // The name Books is the one that the expected log and progress texts contain; the file
        // names used by the tests are in upper case.
        return {Table(dataFile), "Books", private_, inMemory_};
    }

    // Every file of the table folder with its bytes.
    std::map<std::string, Bytes> TableFiles() const {
        // Keys are bare file names on disk but the listed names in memory, so compare snapshots
        // only with others of the same Place. Since the map holds names and bytes, equality of two
        // snapshots also rules out added, missing and renamed files.
        std::map<std::string, Bytes> files;
        if (inMemory_) {
            for (const std::string& name : MemoryFiles(tables_ + "*"))
                files[name] = testing::FileBytes(name, true);
            return files;
        }
        for (const auto& entry : fs::directory_iterator(tables_))
            files[entry.path().filename().string()] =
                testing::FileBytes(entry.path().string(), false);
        return files;
    }

    // Tests expect 0 after both success and failure, which shows that the upgrade left no working
    // files behind.
    std::size_t PrivateFileCount() const {
        if (inMemory_) return MemoryFiles(private_ + "/*").size();
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(private_), fs::directory_iterator()));
    }

    // The trailing underscore keeps this apart from the alias Bytes, which the class uses as a
    // type.
    Bytes Bytes_(const std::string& name) const {
        return testing::FileBytes(Table(name), inMemory_);
    }
    bool Exists(const std::string& name) const { return FileExistsInList(Table(name), inMemory_); }

private:
    static std::vector<std::string> MemoryFiles(const std::string& pattern) {
        std::vector<std::string> names;
        ProcessFileList().ListFiles(true, pattern, names);
        return names;
    }

    bool inMemory_;
    fs::path root_;
    // Set only when the private directory lies outside root_, since otherwise removing root_ takes
    // it along.
    fs::path privateRoot_;
    // Ends in a slash, so Table can append a file name directly; private_ has no slash at its end.
    std::string tables_;
    std::string private_;
};

struct RecordedUpgrade {
    std::vector<std::string> log;
    std::vector<std::pair<std::string, std::int32_t>> progress;
};

// Both callbacks keep a reference to recorded, so it must outlive the returned upgrade. The object
// is built directly in the caller's variable, with no copy or move.
TTableUpgrade MakeUpgrade(const TUpgradeTarget& target, RecordedUpgrade& recorded) {
    return TTableUpgrade(
        target,
        [&recorded](const std::string& step, std::int32_t percent) {
            recorded.progress.emplace_back(step, percent);
        },
        [&recorded](const std::string& line) { recorded.log.push_back(line); });
}

// What the cursor's UpgradeTable does before its repair.
void RunUpgrade(TTableUpgrade& upgrade) {
    upgrade.OpenDataFile();
    // BeginUpgrade returns false for a table that is already current, and then there is nothing to
    // convert. Errors raised by any of the three calls pass through to the test.
    if (upgrade.BeginUpgrade()) upgrade.ConvertFiles();
}

void RunUpgrade(const TUpgradeTarget& target, RecordedUpgrade& recorded) {
    TTableUpgrade upgrade = MakeUpgrade(target, recorded);
    RunUpgrade(upgrade);
}

using test::CodeOf;

// Works on its own copy and changes only the first length bytes; whatever follows comes back as
// stored. The length must not exceed the size of the buffer, which is not checked here. Comparing
// a whole result therefore compares a plain header and a raw remainder.
Bytes Unscrambled(Bytes bytes, std::size_t length, bool scrambled) {
    if (scrambled)
        UnscrambleBuffer(bytes.data(), static_cast<std::uint32_t>(length),
                         CurrentEngineSettings().dataSeed);
    return bytes;
}

// ---- checks of a converted table --------------------------------------------------------------

void ExpectDataFile(const OldTable& table, const WrittenTable& written, const Place& place) {
    // Reopens the converted file through TDataFile, so the check covers what the current reader
    // accepts as well as the raw values. A failed ASSERT ends only this helper; the calling test
    // continues with its next check.
    testing::FakeTable owner;
    testing::FakeCursor cursor;
    TDataFile file(owner);
    file.SetInMemory(place.InMemory());
    file.SetFileName(place.Table("BOOKS.DAT"));
    ASSERT_NO_THROW(file.Open());  // runs the header check of every opener

    const std::uint16_t blobs = BlobCount(table);
    // Every BLOB reference grows by the four bytes of its id while the other fields keep their
    // size. With two BLOB fields the record grows by 8.
    const std::uint16_t recordSize = static_cast<std::uint16_t>(written.OldRecordSize + 4 * blobs);
    const TDataHeader& header = file.Header();
    EXPECT_EQ(header.Version, 4);
    EXPECT_EQ(header.EngineStamp, 20800);
    EXPECT_EQ(header.RecordSize, recordSize);
    // Ids are given out for every BLOB field of every record, deleted records and nulls included.
    // The books table has 2 fields in 4 records, so the last id is 8.
    EXPECT_EQ(header.LastBlobId, static_cast<std::int32_t>(blobs * table.Records.size()));
    EXPECT_EQ(header.ChangeCounter, table.ChangeCounter);
    EXPECT_EQ(header.LastAutoInc, table.LastAutoInc);
    EXPECT_EQ(header.FreeHead, table.FreeHead);
    EXPECT_EQ(header.UserMajorVersion, table.UserMajorVersion);
    EXPECT_EQ(header.UserMinorVersion, table.UserMinorVersion);
    EXPECT_EQ(header.Description, table.Description);
    EXPECT_EQ(file.Encrypted(), table.Scrambled);
    // The model always carries a password, but only a scrambled table is expected to give one
    // back.
    EXPECT_EQ(file.GetPassword(), table.Scrambled ? table.Password : "");

    const std::vector<TFieldDescriptor> expected = ExpectedFields(table);
    ASSERT_EQ(file.Fields().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(file.Fields()[i], expected[i]) << "field " << expected[i].FieldName;

    ASSERT_EQ(file.RecordCount(), static_cast<std::int32_t>(table.Records.size()));
    for (std::size_t r = 1; r <= table.Records.size(); ++r) {
        TRecord* record = nullptr;
        ASSERT_TRUE(
            file.GetRecord(&cursor, static_cast<std::int32_t>(r), record, true, false, false));
        // The image is copied out before the record is released, so the comparison below does not
        // depend on the record any longer.
        const Bytes image(record->Image().begin(), record->Image().end());
        file.ReleaseRecord(record);
        EXPECT_EQ(image, ExpectedRecord(table, written, r, recordSize)) << "record " << r;
    }
}

// Reads every BLOB through the current BLOB file after the repair's step for each reference:
// the chain checked with force, which gives its blocks the record's new BLOB id.
void ExpectBlobValues(const OldTable& table, const WrittenTable& written, const Place& place) {
    testing::FakeBlobTable owner;
    TBlobFile file(&owner);
    // The file and its owner refer to each other. The link, the scrambled flag and the block size
    // are all set before Open.
    owner.file = &file;
    owner.scrambled = table.Scrambled;
    file.SetInMemory(place.InMemory());
    file.SetFileName(place.Table("BOOKS.BLB"));
    file.SetBlockSize(table.BlobBlockSize);
    ASSERT_NO_THROW(file.Open());
    EXPECT_NO_THROW(file.CheckHeader());
    const std::uint16_t blobs = BlobCount(table);
    for (std::size_t r = 1; r <= table.Records.size(); ++r) {
        std::size_t k = 0;
        for (std::size_t i = 0; i < table.Fields.size(); ++i) {
            if (table.Fields[i].Type != fldBlob) continue;
            // The counter has to advance before the skip below. Otherwise a BLOB without a chain
            // would shift the first block and id of every later BLOB in the record.
            std::int32_t first = written.FirstBlocks[r - 1][k++];
            const auto id = static_cast<std::int32_t>((r - 1) * blobs + k);
            if (first == 0) continue;
            // This must come before Load, because the buffer is then given the same new id that
            // the chain check puts into the blocks.
            file.VerifyBlobChain(nullptr, false, true, static_cast<std::int32_t>(r), id, first);
            TBlobBuffer buffer(nullptr, file);
            buffer.SetBlobId(id);
            buffer.SetFirstBlock(first);
            ASSERT_NO_THROW(buffer.Load()) << "record " << r << " BLOB " << k;
            const Bytes value(buffer.GetData(), buffer.GetData() + buffer.Size());
            EXPECT_EQ(value, *table.Records[r - 1].Values[i]) << "record " << r << " BLOB " << k;
        }
    }
}

void ExpectIndexHeader(const OldTable& table, const Bytes& oldFile, const Place& place) {
    const Bytes file = place.Bytes_("BOOKS.IDX");
    // The header takes 4096 bytes. The size is asserted first because the unscrambling and the
    // span below both rely on that many bytes being there.
    ASSERT_GE(file.size(), 4096u);
    TIndexHeader header;
    const Bytes plain = Unscrambled(file, 4096, table.Scrambled);
    header.TakeOverImage(std::span(plain).first(4096));
    EXPECT_EQ(header.Version(), 4);
    EXPECT_EQ(header.ChangeCounter(), table.IndexChangeCounter);
    // Slot 0 holds the primary index, so the count of secondary indexes is one less than the
    // number of slots.
    EXPECT_EQ(header.SecondaryCount(), static_cast<int>(table.Indexes.size()) - 1);
    for (std::size_t slot = 0; slot < table.Indexes.size(); ++slot) {
        const OldIndex& old = table.Indexes[slot];
        const TIndexDescriptor descriptor = header.Descriptor(static_cast<int>(slot));
        EXPECT_EQ(descriptor.Name, old.Name);
        EXPECT_EQ(descriptor.KeyLength, old.KeyLength);
        EXPECT_EQ(descriptor.Descending, old.Descending);
        EXPECT_EQ(descriptor.CaseInsensitive, old.CaseInsensitive);
        EXPECT_EQ(descriptor.Unique, old.Unique);
        EXPECT_EQ(descriptor.Compression, icNone);
        EXPECT_EQ(descriptor.FieldCount, old.FieldNumbers.size());
        for (std::size_t f = 0; f < old.FieldNumbers.size(); ++f)
            EXPECT_EQ(descriptor.FieldNumbers[f], old.FieldNumbers[f]);
        // Page numbers are expected to carry over for every version. After an upgrade from
        // versions 0 to 2 the file is only 4096 bytes long, so the books table's page numbers
        // 4096, 8192 and 12288 lie past its end until the indexes are rebuilt.
        EXPECT_EQ(descriptor.RootPage, old.RootPage);
        EXPECT_EQ(descriptor.FreeChainHead, old.FreeChainHead);
    }
    if (table.Version == 3) {
        // Stamped in place: every other byte, the old tree included, stays.
        const Bytes before = Unscrambled(oldFile, 4096, table.Scrambled);
        Bytes after = Unscrambled(file, 4096, table.Scrambled);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after[8], 4);
        // Byte 8 is the version. Once it is set back to the old value, a single comparison covers
        // all other bytes, including those after the header.
        after[8] = before[8];
        EXPECT_EQ(after, before);
        return;
    }
    EXPECT_EQ(file.size(), 4096u);  // the old tree is dropped: the repair rebuilds the indexes
    EXPECT_EQ(header.NextFreePage(), 4096);
    EXPECT_EQ(header.RecordCount(), 0);
    for (std::size_t slot = 0; slot < table.Indexes.size(); ++slot) {
        const TIndexDescriptor descriptor = header.Descriptor(static_cast<int>(slot));
        // The old format has one direction for the whole index, whereas the new one keeps a flag
        // per field, so each flag must repeat the old direction.
        for (bool flag : descriptor.FieldDescending)
            EXPECT_EQ(flag, table.Indexes[slot].Descending);
    }
}

void ExpectBlobHeaderStamped(const OldTable& table, const Bytes& oldFile, const Place& place) {
    // Only the 512-byte header is unscrambled, since the version byte has to be readable. The
    // blocks behind it are compared as stored, so the check also fails if the upgrade rewrote or
    // resized the BLOB data.
    const Bytes before = Unscrambled(oldFile, 512, table.Scrambled);
    Bytes after = Unscrambled(place.Bytes_("BOOKS.BLB"), 512, table.Scrambled);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[8], 4);
    after[8] = before[8];
    EXPECT_EQ(after, before);
}

// ---- conversion of every old version ----------------------------------------------------------

struct TableVersionCase {
    std::uint8_t version;
    bool scrambled;
    bool inMemory;
};

class TableUpgradeVersions : public ::testing::TestWithParam<TableVersionCase> {};

TEST_P(TableUpgradeVersions, ConvertedTableReadsAsWrittenAndKeepsTheOldFiles) {
    const TableVersionCase c = GetParam();
    Place place(c.inMemory);
    OldTable table = UpgradeBooksTable(c.version, c.scrambled);
    // Versions 0 and 2 are written with this flag and 1 and 3 without it. The expectations never
    // look at it, so the converted layout has to come out the same either way.
    table.ReverseOffsets = c.version % 2 == 0;
    const WrittenTable written = WriteOldTable(table, place.Table("BOOKS.DAT"), c.inMemory);
    // The old bytes must be read before the upgrade runs, because afterwards these names belong to
    // the converted files.
    const Bytes oldData = place.Bytes_("BOOKS.DAT");
    const Bytes oldIndex = place.Bytes_("BOOKS.IDX");
    const Bytes oldBlobs = place.Bytes_("BOOKS.BLB");

    RecordedUpgrade recorded;
    ASSERT_NO_THROW(RunUpgrade(place.Target("BOOKS.DAT"), recorded));

    ExpectDataFile(table, written, place);
    ExpectBlobValues(table, written, place);
    ExpectIndexHeader(table, oldIndex, place);
    ExpectBlobHeaderStamped(table, oldBlobs, place);
    EXPECT_EQ(place.Bytes_("BOOKS.DUP"), oldData);
    // Version 3 has its index header stamped in place, so no backup of the index is made. Versions
    // 0 to 2 get a new index file, and the old one is kept as BOOKS.IUP.
    if (c.version == 3) {
        EXPECT_FALSE(place.Exists("BOOKS.IUP"));
    } else {
        EXPECT_EQ(place.Bytes_("BOOKS.IUP"), oldIndex);
    }
    EXPECT_EQ(place.PrivateFileCount(), 0u);
}

// Each version runs plain and scrambled on disk. In memory there is one version whose index file
// is replaced and one whose header is only stamped.
INSTANTIATE_TEST_SUITE_P(
    OldFormats, TableUpgradeVersions,
    ::testing::Values(TableVersionCase{0, false, false}, TableVersionCase{0, true, false},
                      TableVersionCase{1, false, false}, TableVersionCase{1, true, false},
                      TableVersionCase{2, false, false}, TableVersionCase{2, true, false},
                      TableVersionCase{3, false, false}, TableVersionCase{3, true, false},
                      TableVersionCase{1, true, true}, TableVersionCase{3, false, true}),
    [](const ::testing::TestParamInfo<TableVersionCase>& info) {
        // GoogleTest wants unique names made of letters and digits, so all three parameters go
        // into the name, as in Version1ScrambledInMemory.
        return "Version" + std::to_string(info.param.version) +
               (info.param.scrambled ? "Scrambled" : "Plain") +
               (info.param.inMemory ? "InMemory" : "OnDisk");
    });

// ---- smaller tables ---------------------------------------------------------------------------

OldField Plain(std::string name, std::uint8_t type, std::uint8_t subType = 0,
               std::uint8_t size = 0) {
    OldField field;
    field.Name = std::move(name);
    field.Type = type;
    field.SubType = subType;
    field.Size = size;
    return field;
}

// A small table whose numbers the damage cases depend on. Its old record is 9 + 12 + 5 + 5 = 31
// bytes: the prefix, Name with its flag, and two BLOB references of a flag and a first block. The
// Back value is empty in every record.
OldTable TwoBlobTable(std::uint8_t version, int records) {
    OldTable table;
    table.Version = version;
    table.Fields = {Plain("Name", fldString, 0, 10), Plain("Front", fldBlob, fldstGraphic),
                    Plain("Back", fldBlob, fldstGraphic)};
    for (int r = 1; r <= records; ++r)
        table.Records.push_back({false,
                                 0,
                                 r,
                                 {Text("N" + std::to_string(r), 11),
                                  Blob(30, static_cast<std::uint8_t>(r)), Blob(0, 0)}});
    table.Indexes = {{"", 12, false, false, true, {1}, 0, 0}};
    return table;
}

TEST(TableUpgrade, BlobIdsCountTheBlobFieldsOfEachRecordInTurn) {
    Place place(false);
    const OldTable table = TwoBlobTable(2, 3);
    const WrittenTable written = WriteOldTable(table, place.Table("BOOKS.DAT"), false);
    RecordedUpgrade recorded;
    RunUpgrade(place.Target("BOOKS.DAT"), recorded);

    testing::FakeTable owner;
    testing::FakeCursor cursor;
    TDataFile file(owner);
    file.SetFileName(place.Table("BOOKS.DAT"));
    file.Open();
    EXPECT_EQ(file.RecordSize(), written.OldRecordSize + 8);
    // Three records with two BLOB fields each give 3 * 2 = 6, even though every Back value is
    // empty.
    EXPECT_EQ(file.Header().LastBlobId, 6);
    const std::int32_t expectedIds[3][2] = {{1, 2}, {3, 4}, {5, 6}};
    for (std::int32_t r = 1; r <= 3; ++r) {
        TRecord* record = nullptr;
        file.GetRecord(&cursor, r, record, true, false, false);
        for (int k = 0; k < 2; ++k) {
            const TFieldDescriptor& blob = file.Fields()[static_cast<std::size_t>(k + 1)];
            // Within the reference the flag is at 0, the first block at 1 to 4 and the id at 5 to
            // 8. Field 0 is Name, so the BLOBs are fields 1 and 2.
            EXPECT_EQ(GetI32(record->Image(), blob.Offset + 5u), expectedIds[r - 1][k]);
        }
        file.ReleaseRecord(record);
    }
}

// The descriptor areas of 250 and 256 old fields pass 65,536 bytes, so old writers scrambled
// only their first (length mod 65,536) bytes; the new 256-field area is stored plain.
class TableUpgradeWideTables : public ::testing::TestWithParam<int> {};

// Old descriptors take 265 bytes each. For 250 fields that makes 66,250 bytes, of which 66,250 -
// 65,536 = 714 are scrambled; for 256 fields it is 67,840 bytes and 2,304 scrambled. Unscrambling
// the whole area would garble the remainder.
TEST_P(TableUpgradeWideTables, ScrambledDescriptorAreaBeyond64KiBIsReadRight) {
    Place place(false);
    OldTable table;
    table.Version = 2;
    table.Scrambled = true;
    table.Password = "wide";
    for (int i = 1; i <= GetParam(); ++i)
        table.Fields.push_back(Plain("F" + std::to_string(i), fldSmallInt));
    for (int r = 1; r <= 2; ++r) {
        OldRecord record{false, 0, r, {}};
        // The formula gives each field of both records a different number, 11 and 12 for the first
        // field and 21 and 22 for the second, so a misplaced column shows up. The largest is 2562,
        // well within 16 bits.
        for (int i = 1; i <= GetParam(); ++i)
            record.Values.push_back(Le<std::int16_t>(static_cast<std::int16_t>(i * 10 + r)));
        table.Records.push_back(record);
    }
    table.Indexes = {{"", 3, false, false, true, {1}, 0, 0}};
    const WrittenTable written = WriteOldTable(table, place.Table("BOOKS.DAT"), false);
    RecordedUpgrade recorded;
    ASSERT_NO_THROW(RunUpgrade(place.Target("BOOKS.DAT"), recorded));
    ExpectDataFile(table, written, place);
}

INSTANTIATE_TEST_SUITE_P(FieldCounts, TableUpgradeWideTables, ::testing::Values(250, 256));

// ---- callbacks --------------------------------------------------------------------------------

TEST(TableUpgrade, ReportsEveryStepInOrder) {
    // Version 1 replaces the index file and version 3 only stamps it, which changes both the
    // progress steps and the fourth log line.
    for (std::uint8_t version : {1, 3}) {
        // The cast makes the trace print a number; a std::uint8_t would be printed as a character.
        SCOPED_TRACE(static_cast<int>(version));
        Place place(false);
        WriteOldTable(UpgradeBooksTable(version, false), place.Table("BOOKS.DAT"), false);
        RecordedUpgrade recorded;
        RunUpgrade(place.Target("BOOKS.DAT"), recorded);

        // Percentages restart for each stage. Ten fields give steps of 10 and four records steps
        // of 25, so the deleted record counts too. Version 3 reports no index progress but still
        // logs its index header.
        std::vector<std::pair<std::string, std::int32_t>> progress;
        for (int i = 1; i <= 10; ++i)
            progress.emplace_back("Upgrading field definitions for Books", i * 10);
        for (int percent : {25, 50, 75, 100})
            progress.emplace_back("Upgrading records for Books", percent);
        if (version != 3) {
            progress.emplace_back("Upgrading index definitions for Books", 50);
            progress.emplace_back("Upgrading index definitions for Books", 100);
        }
        EXPECT_EQ(recorded.progress, progress);

        ASSERT_EQ(recorded.log.size(), 5u);
        // Only the beginning is compared, because the line goes on with the start time. Searching
        // backwards from position 0 can match nowhere but at the start of the line.
        EXPECT_EQ(recorded.log[0].rfind("Upgrade of table Books to version 2.00 started at ", 0),
                  0u);
        EXPECT_EQ(recorded.log[1],
                  "Field definitions of Books upgraded to latest table version 2.00");
        EXPECT_EQ(recorded.log[2], "4 records of Books upgraded to latest table version 2.00");
        EXPECT_EQ(recorded.log[3],
                  version == 3 ? "Index header of Books upgraded to latest table version 2.00"
                               : "Index definitions of Books upgraded to latest table "
                                 "version 2.00");
        EXPECT_EQ(recorded.log[4], "BLOB header of Books upgraded to latest table version 2.00");
    }
}

TEST(TableUpgrade, CurrentTableIsLeftAsItIs) {
    Place place(true);
    testing::FakeTable owner;
    testing::SpyDataFile current(owner);
    testing::CreateTable(current, place.Table("BOOKS.DAT"), testing::OneStringField(10), 2);
    // Closed before the snapshot and the upgrade, so that the upgrade can open the file itself.
    current.Close();
    const auto before = place.TableFiles();

    RecordedUpgrade recorded;
    TTableUpgrade upgrade = MakeUpgrade(place.Target("BOOKS.DAT"), recorded);
    upgrade.OpenDataFile();
    EXPECT_FALSE(upgrade.BeginUpgrade());
    EXPECT_EQ(recorded.log, std::vector<std::string>{
                                "Books is already at the highest table version of 2.00, upgrade "
                                "aborted"});
    EXPECT_TRUE(recorded.progress.empty());
    EXPECT_EQ(place.TableFiles(), before);
    // The upgrade object still exists at this point, so its destructor cannot be what released the
    // file; BeginUpgrade must have done so when it declined.
    EXPECT_NO_THROW(current.Open());  // the upgrade no longer holds the file
}

TEST(TableUpgrade, StoredPasswordIsGivenUnscrambledForTheSessionCheck) {
    Place place(false);
    OldTable table = TwoBlobTable(1, 1);
    table.Scrambled = true;
    table.Password = "opensesame";
    WriteOldTable(table, place.Table("BOOKS.DAT"), false);
    RecordedUpgrade recorded;
    // Only OpenDataFile is called: password, scrambling and version have to be known before any
    // conversion begins.
    TTableUpgrade upgrade = MakeUpgrade(place.Target("BOOKS.DAT"), recorded);
    upgrade.OpenDataFile();
    EXPECT_TRUE(upgrade.Encrypted());
    EXPECT_EQ(upgrade.StoredPassword(), "opensesame");
    EXPECT_EQ(upgrade.Version(), 1);
}

// ---- damaged old tables -----------------------------------------------------------------------

void CutFile(const std::string& name, std::int64_t size) {
    TFileHandler file;
    file.SetFileName(name);
    file.Open();
    // Truncate takes no size, so the position set here decides the new length of the file.
    file.Seek(size, 0);
    file.Truncate();
}

struct DamageCase {
    const char* name;
    std::uint8_t version;
    // Runs on the freshly written table before the upgrade sees it. It receives the Place because
    // each case has its own folder.
    std::function<void(const Place&)> damage;
    std::uint16_t code;
};

// Bytes of the plain version 0..2 descriptor of field i (from 0) of the two-BLOB table.
std::int64_t OldDescriptorAt(int i, int offset) {
    // The file header takes 127 bytes and each old descriptor 265. Offset 88 of field 0 is
    // therefore at 215 and offset 3 of field 1 at 127 + 265 + 3 = 395.
    return 127 + 265 * i + offset;
}

TEST(TableUpgrade, DamagedOldTablesRaiseAndStayAsTheyWere) {
    const auto patch = [](const char* file, std::int64_t at, Bytes bytes) {
        // Captured by value, because the parameters are gone by the time the returned function
        // runs.
        return [=](const Place& place) { testing::PatchFile(place.Table(file), at, bytes, false); };
    };
    const auto cut = [](const char* file, std::int64_t size) {
        return [=](const Place& place) { CutFile(place.Table(file), size); };
    };
    const auto remove = [](const char* file) {
        return [=](const Place& place) { testing::DeleteFile(place.Table(file), false); };
    };
    // Two-byte patches are little-endian. The record size patch says 30 where the fields add up to
    // 31. Placing Name at 20 makes it end at 20 + 12 = 32, past the record, and placing it at 2
    // puts it inside the 9-byte prefix. The record cut leaves 52 of the 62 bytes of two records.
    // The two index counts differ in their error: 33 is more than an old header can hold, while 31
    // is a valid old count that does not fit a current header.
    const DamageCase cases[] = {
        {"header cut short", 1, cut("BOOKS.DAT", 100), errHeaderCorrupt},
        {"records cut short", 1, cut("BOOKS.DAT", 127 + 3 * 265 + 2 * 26), errHeaderCorrupt},
        {"descriptors cut short", 3, cut("BOOKS.DAT", 127 + 768), errHeaderCorrupt},
        {"version above the current one", 1, patch("BOOKS.DAT", 8, {9}), errWrongVersion},
        {"no fields", 1, patch("BOOKS.DAT", 23, {0, 0}), errHeaderCorrupt},
        {"BLOB field count differs", 1, patch("BOOKS.DAT", 25, {1, 0}), errHeaderCorrupt},
        {"record size differs from the fields", 1, patch("BOOKS.DAT", 21, {30, 0}),
         errHeaderCorrupt},
        {"field placed beyond the old record", 1,
         patch("BOOKS.DAT", OldDescriptorAt(0, 88), {20, 0}), errHeaderCorrupt},
        {"field placed over the record prefix", 1,
         patch("BOOKS.DAT", OldDescriptorAt(0, 88), {2, 0}), errHeaderCorrupt},
        {"invalid field name", 1, patch("BOOKS.DAT", OldDescriptorAt(1, 3), {'1'}),
         errHeaderCorrupt},
        {"unknown field type", 1, patch("BOOKS.DAT", OldDescriptorAt(0, 84), {0}),
         errHeaderCorrupt},
        {"index file missing", 1, remove("BOOKS.IDX"), errInvalidPath},
        {"old index header cut short", 1, cut("BOOKS.IDX", 1000), errHeaderCorrupt},
        {"version 3 index header cut short", 3, cut("BOOKS.IDX", 4000), errHeaderCorrupt},
        {"more secondary indexes than the old header holds", 1, patch("BOOKS.IDX", 13, {33}),
         errHeaderCorrupt},
        {"more secondary indexes than a current header holds", 1, patch("BOOKS.IDX", 13, {31}),
         errIndexLimits},
        {"index key of more than 16 fields", 1, patch("BOOKS.IDX", 14 + 35, {17}),
         errHeaderCorrupt},
        {"BLOB file missing", 1, remove("BOOKS.BLB"), errInvalidPath},
        {"BLOB header cut short", 1, cut("BOOKS.BLB", 100), errHeaderCorrupt},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        Place place(false);
        WriteOldTable(TwoBlobTable(c.version, 2), place.Table("BOOKS.DAT"), false);
        c.damage(place);
        // Taken after the damage, so the comparison shows that the failed upgrade changed nothing
        // further and left no backups or new files in the folder.
        const auto before = place.TableFiles();
        RecordedUpgrade recorded;
        EXPECT_EQ(CodeOf([&] { RunUpgrade(place.Target("BOOKS.DAT"), recorded); }), c.code);
        EXPECT_EQ(place.TableFiles(), before);
        EXPECT_EQ(place.PrivateFileCount(), 0u);
    }
}

TEST(TableUpgrade, RecordGrownBeyondTheLargestSizeRaises9477) {
    Place place(false);
    OldTable table;
    table.Version = 2;
    // Each string takes 250 + 1 bytes and a flag, so 260 of them make 65,520. With the 9-byte
    // prefix and a 5-byte BLOB reference the old record has 65,534 bytes, which still fits 16
    // bits. The four bytes for the BLOB id bring it to 65,538, over 65,535. No record is needed to
    // raise the error.
    for (int i = 1; i <= 260; ++i)
        table.Fields.push_back(Plain("S" + std::to_string(i), fldString, 0, 250));
    table.Fields.push_back(Plain("Picture", fldBlob, fldstGraphic));
    table.Indexes = {{"", 252, false, false, true, {1}, 0, 0}};
    const WrittenTable written = WriteOldTable(table, place.Table("BOOKS.DAT"), false);
    ASSERT_EQ(written.OldRecordSize, 65534);
    const auto before = place.TableFiles();
    RecordedUpgrade recorded;
    EXPECT_EQ(CodeOf([&] { RunUpgrade(place.Target("BOOKS.DAT"), recorded); }),
              errRecordSizeExceeded);
    EXPECT_EQ(place.TableFiles(), before);
}

// ---- putting the new files in place -----------------------------------------------------------

TEST(TableUpgrade, EarlierBackupsOnDiskAreReplaced) {
    Place place(false);
    const OldTable table = TwoBlobTable(1, 2);
    WriteOldTable(table, place.Table("BOOKS.DAT"), false);
    const Bytes oldData = place.Bytes_("BOOKS.DAT");
    const Bytes oldIndex = place.Bytes_("BOOKS.IDX");
    // Stand in for backups of an earlier upgrade. Comparing the full bytes below proves that
    // nothing of them survives.
    testing::WriteRawTable(place.Table("BOOKS.DUP"), TDataHeader{}, {}, 10, false);
    testing::WriteRawTable(place.Table("BOOKS.IUP"), TDataHeader{}, {}, 20, false);
    RecordedUpgrade recorded;
    ASSERT_NO_THROW(RunUpgrade(place.Target("BOOKS.DAT"), recorded));
    EXPECT_EQ(place.Bytes_("BOOKS.DUP"), oldData);
    EXPECT_EQ(place.Bytes_("BOOKS.IUP"), oldIndex);
}

TEST(TableUpgrade, InMemoryBackupInTheWayRaisesBeforeAnythingMoves) {
    Place place(true);
    WriteOldTable(TwoBlobTable(1, 2), place.Table("BOOKS.DAT"), true);
    testing::WriteRawTable(place.Table("BOOKS.DUP"), TDataHeader{}, {}, 10, true);
    const auto before = place.TableFiles();
    RecordedUpgrade recorded;
    // Unlike on disk, an existing in-memory backup is not replaced. The test asks only for some
    // error and leaves the code open.
    EXPECT_NE(CodeOf([&] { RunUpgrade(place.Target("BOOKS.DAT"), recorded); }), 0);
    EXPECT_EQ(place.TableFiles(), before);
    EXPECT_EQ(place.PrivateFileCount(), 0u);
}

// A move into the table's folder that fails gives the old file its name back.
class FailingMoveUpgrade : public TTableUpgrade {
public:
    using TTableUpgrade::TTableUpgrade;
    // Says which move fails, counted from 1. The count goes on below zero after that, so just one
    // move fails and later ones reach the base class.
    int failOnMove = 1;

protected:
    void MoveFile(const std::string& from, const std::string& to) override {
        // Raised before the base class is called, so the failing move leaves both files untouched.
        if (--failOnMove == 0) RaiseEngineError(errAccessDenied, to);
        TTableUpgrade::MoveFile(from, to);
    }
};

TEST(TableUpgrade, FailedMoveOfTheNewFileRestoresTheOldOne) {
    // The data file is moved in first and the index file second, so failing move 1 or 2 selects
    // the file. Version 1 is used because its index file is replaced and thus moved as well.
    for (int failing : {1, 2}) {
        SCOPED_TRACE(failing == 1 ? "data file" : "index file");
        Place place(false);
        WriteOldTable(TwoBlobTable(1, 2), place.Table("BOOKS.DAT"), false);
        const auto before = place.TableFiles();
        // Passes no callbacks, so this also exercises an upgrade that has nobody to report to.
        FailingMoveUpgrade upgrade(place.Target("BOOKS.DAT"), nullptr, nullptr);
        upgrade.failOnMove = failing;
        EXPECT_EQ(CodeOf([&] { RunUpgrade(upgrade); }), errAccessDenied);
        const auto after = place.TableFiles();
        if (failing == 1) {
            EXPECT_EQ(after, before);
        } else {
            // The data file is converted by then and its old form kept; the index file is back.
            EXPECT_EQ(after.at("BOOKS.IDX"), before.at("BOOKS.IDX"));
            EXPECT_EQ(after.at("BOOKS.DUP"), before.at("BOOKS.DAT"));
            EXPECT_FALSE(after.contains("BOOKS.IUP"));
        }
        EXPECT_EQ(place.PrivateFileCount(), 0u);
    }
}

// A private directory on another file system cannot take part in a rename: the new files are
// copied into the table's folder instead.
TEST(TableUpgrade, PrivateDirectoryOnAnotherFileSystem) {
    // The word struct is required, because the function stat hides the type of the same name.
    struct stat tmp {};
    struct stat shm {};
    const fs::path other = "/dev/shm";
    // Different device numbers mean different file systems. The test is skipped, not failed, when
    // the two are the same, when either path cannot be examined or when the second one is not
    // writable.
    if (::stat(fs::temp_directory_path().c_str(), &tmp) != 0 || ::stat(other.c_str(), &shm) != 0 ||
        tmp.st_dev == shm.st_dev || ::access(other.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no second file system to hold the private directory";
    Place place(false, other);
    const OldTable table = UpgradeBooksTable(1, true);
    const WrittenTable written = WriteOldTable(table, place.Table("BOOKS.DAT"), false);
    RecordedUpgrade recorded;
    ASSERT_NO_THROW(RunUpgrade(place.Target("BOOKS.DAT"), recorded));
    ExpectDataFile(table, written, place);
    // Shows that the index file went through the replacement as well, so both new files crossed
    // the file system boundary.
    EXPECT_TRUE(place.Exists("BOOKS.IUP"));
    EXPECT_EQ(place.PrivateFileCount(), 0u);
}

}  // namespace
}  // namespace koralind::engine::upgrade_testing

/*
 * Checks the table file handler against the stored bytes as well as its own answers: header,
 * descriptors and records, cache sizes, counters, table information and the errors for bad input.
 * A typical test creates a table through the handler, changes it, writes or closes it, and then
 * reads the raw bytes or opens it again. The offsets rest on one layout: a 127-byte header, 768
 * bytes for each field descriptor, then the records. The fixture remembers the table names it
 * gives out and deletes those tables after closing the handler.
 */
#include "engine/data/data_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/format/record_layout.h"
#include "engine/format/scrambler.h"
#include "engine_error_code.h"
#include "tests/engine/data/data_file_test_support.h"

namespace koralind::engine {
namespace {

using testing::CreateTable;
using testing::FakeTable;
using testing::Field;
using testing::FileBytes;
using testing::Numbered;
using testing::OneStringField;
using testing::SpyDataFile;
using testing::UniqueTableName;

using test::CodeOf;

// Does no bounds check: offset + count must not exceed the size, so tests with a known length
// assert it before slicing.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                                std::size_t count) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(offset),
            bytes.begin() + static_cast<std::ptrdiff_t>(offset + count)};
}

class DataFileTest : public ::testing::Test {
protected:
    // A name has to come from here for TearDown to delete its table.
    std::string NewName() {
        names_.push_back(UniqueTableName("DATAFILE"));
        return names_.back();
    }
    void TearDown() override {
        file_.Close();
        for (const std::string& name : names_) testing::DeleteFile(name);
    }

    // "Id" auto-increment and "Name" string of 10: records of 9 + 12 = 21 bytes.
    static std::vector<TFieldDescriptor> TwoFields() {
        // The 9 bytes are a fixed prefix of the record, and the auto-increment Id lies inside it
        // at offset 5. Name therefore starts at 9 and takes 12 bytes: one leading byte, then 11
        // for a string of 10.
        return Numbered(
            {Field(1, "Id", fldInteger, 0, fldstAutoInc), Field(2, "Name", fldString, 10)});
    }

    FakeTable table_;
    SpyDataFile file_{table_};
    std::vector<std::string> names_;
};

TEST_F(DataFileTest, WrittenHeaderMatchesTheFormatByteForByte) {
    const std::string name = NewName();
    file_.SetInMemory(true);
    file_.SetFileName(name);
    TDataFileDefinition definition;
    definition.Fields = TwoFields();
    definition.Description = "Books";
    definition.UserMajorVersion = 1;
    definition.UserMinorVersion = 2;
    file_.CreateDataFile(definition);
    // False means the write is not forced. It happens because a newly created header counts as
    // modified, and that state is also stored as the 1 at offset 111.
    file_.WriteHeader(false);
    file_.WriteDescriptors();
    EXPECT_FALSE(file_.HeaderModified());
    file_.Close();

    const std::vector<std::uint8_t> bytes = FileBytes(name);
    ASSERT_EQ(bytes.size(), 127u + 2 * 768u);
    // Starts from zeros, so a nonzero byte at an offset not listed below fails the comparison too.
    std::vector<std::uint8_t> expected(127, 0);
    // Numbers are stored low byte first: 0x15 0x00 is 21, and 0x40 0x51 is 0x5140, or 20,800. Text
    // has its length in front, as in 5 before "Books".
    const std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> set = {
        {0, {0x01, 0, 0, 0}},   // change counter 0 + 1
        {8, {0x04}},            // version
        {13, {0x01, 0, 0, 0}},  // next record 1
        {21, {0x15, 0x00}},     // record size 21
        {23, {0x02, 0x00}},     // two fields
        {35, {0x05, 'B', 'o', 'o', 'k', 's'}},
        {107, {0x01, 0x00, 0x02, 0x00}},        // user major 1, minor 2
        {111, {0x01}},                          // written while modified
        {116, {0x40, 0x51, 0, 0, 0, 0, 0, 0}},  // engine stamp 20,800
    };
    for (const auto& [offset, values] : set)
        std::copy(values.begin(), values.end(),
                  expected.begin() + static_cast<std::ptrdiff_t>(offset));
    std::vector<std::uint8_t> header = Slice(bytes, 0, 127);
    // The stored time counts days from a later start than platform::Now(), hence the 693,594
    // added. It cannot be predicted exactly, so it may differ by an hour, 1/24 of a day, and is
    // then blanked before the exact comparison.
    const platform::TDateTime written = GetF64(header, 27) + 693594.0;
    EXPECT_NEAR(written, platform::Now(), 1.0 / 24);
    std::fill(header.begin() + 27, header.begin() + 35, 0);  // the write time
    EXPECT_EQ(header, expected);

    // Descriptor 2 at 127 + 768: number 2, "Name", string of 10 stored in 11 bytes at offset 9.
    const std::vector<std::uint8_t> second = Slice(bytes, 127 + 768, 768);
    EXPECT_EQ(Slice(second, 0, 7),
              (std::vector<std::uint8_t>{0x02, 0x00, 0x04, 'N', 'a', 'm', 'e'}));
    EXPECT_EQ(Slice(second, 84, 8),
              (std::vector<std::uint8_t>{0x01, 0x00, 0x0A, 0x00, 0x0B, 0x00, 0x09, 0x00}));
    // Descriptor 1: auto-increment integer at offset 5.
    EXPECT_EQ(Slice(bytes, 127 + 84, 8),
              (std::vector<std::uint8_t>{0x06, 0x1D, 0x00, 0x00, 0x04, 0x00, 0x05, 0x00}));
}

TEST_F(DataFileTest, RecordsAreWrittenAfterTheDescriptors) {
    const std::string name = NewName();
    CreateTable(file_, name, TwoFields());
    TRecord* record = nullptr;
    ASSERT_TRUE(file_.GetRecord(nullptr, 1, record, true, false, false));
    record->Clear(true);
    PutStringValue(record->Image(), file_.GetFieldDescriptor(2), "Dune");
    // The record is marked before it is released, and flushed before the bytes are read, because
    // the table stays open here.
    record->SetModified(true);
    file_.ReleaseRecord(record);
    file_.FlushRecords();

    const std::vector<std::uint8_t> bytes = FileBytes(name);
    ASSERT_EQ(bytes.size(), 127u + 2 * 768u + 21u);
    // Bytes 5 to 8 hold Id, which is 1 although the test sets no value itself. Name begins at 9
    // with its leading byte 1, then the four letters and seven zeros that fill its 11 bytes.
    const std::vector<std::uint8_t> expected = {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,
                                                0x00, 0x00, 0x01, 'D',  'u',  'n',  'e',
                                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(Slice(bytes, 127 + 2 * 768, 21), expected);
}

TEST_F(DataFileTest, ScrambledDescriptorsAreStoredScrambledAndReadBack) {
    const std::string name = NewName();
    file_.SetInMemory(true);
    file_.SetFileName(name);
    TDataFileDefinition definition;
    definition.Fields = TwoFields();
    definition.Encrypted = true;
    definition.Password = "secret";
    file_.CreateDataFile(definition);
    file_.WriteHeader(false);
    file_.WriteDescriptors();
    file_.Close();

    std::vector<std::uint8_t> area = Slice(FileBytes(name), 127, 2 * 768);
    EXPECT_NE(area[0], 0x01);  // the field number is not stored plain
    // Scrambling again with the same seed restores the plain bytes. Both descriptors go through as
    // one buffer of 1,536 bytes, not one by one.
    ScrambleBuffer(area.data(), static_cast<std::uint32_t>(area.size()),
                   CurrentEngineSettings().dataSeed);
    EXPECT_EQ(Slice(area, 0, 5), (std::vector<std::uint8_t>{0x01, 0x00, 0x02, 'I', 'd'}));

    // Opening again makes the handler take the names and the password from the stored bytes.
    file_.Open();
    EXPECT_EQ(file_.GetFieldDescriptor(2).FieldName, "Name");
    EXPECT_EQ(file_.GetPassword(), "secret");
    EXPECT_TRUE(file_.Encrypted());
}

TEST_F(DataFileTest, CacheGeometryFollowsTheRecordSize) {
    struct Case {
        std::uint8_t declaredSize;
        std::uint16_t recordSize;
        std::int32_t readAhead;
        std::int32_t cacheLimit;
    };
    // The record size is the declared size plus 11: the 9-byte prefix, the leading byte and one
    // extra byte for the string. For 89 that is 100, so read-ahead is 65,535 div 100 = 655 and the
    // cache limit 131,070 div 100 = 1310. At 13 bytes the limit would be 10,082 and is held at
    // 8191.
    const Case cases[] = {
        {89, 100, 655, 1310},
        {2, 13, 5041, 8191},  // 131,070 div 13 is above the most records kept
        {250, 261, 251, 502},
    };
    for (const Case& c : cases) {
        const std::string name = NewName();
        CreateTable(file_, name, OneStringField(c.declaredSize));
        file_.Close();
        file_.Open();
        EXPECT_EQ(file_.RecordSize(), c.recordSize);
        EXPECT_EQ(file_.ReadAheadCount(), c.readAhead) << c.recordSize;
        EXPECT_EQ(file_.CacheLimit(), c.cacheLimit) << c.recordSize;
        EXPECT_EQ(file_.CacheCapacity(), c.cacheLimit) << c.recordSize;
        file_.Close();
    }
}

TEST_F(DataFileTest, OpenRefusesDamagedFilesAndStaysClosed) {
    TDataHeader tooManyFields;
    tooManyFields.FieldCount = 1025;
    tooManyFields.RecordSize = 21;
    TDataHeader shortDescriptors;
    shortDescriptors.FieldCount = 3;  // the file holds two descriptors
    shortDescriptors.RecordSize = 21;
    struct Case {
        const char* name;
        TDataHeader header;
        std::uint16_t code;
    };
    const Case cases[] = {
        {"more than 1,024 fields", tooManyFields, errHeaderCorrupt},
        {"descriptors cut short", shortDescriptors, errReadFailed},
    };
    for (const Case& c : cases) {
        const std::string name = NewName();
        // Writes the header as given, so it can contradict the descriptors that follow. Three
        // declared fields need 2,304 bytes, but the two descriptors supply only 1,536, and Open
        // fails while reading.
        testing::WriteRawTable(name, c.header, TwoFields(), 0);
        file_.SetInMemory(true);
        file_.SetFileName(name);
        EXPECT_EQ(CodeOf([&] { file_.Open(); }), c.code) << c.name;
        // A failed Open must leave the handler closed, since the next case gives the same handler
        // another name and opens it again.
        EXPECT_FALSE(file_.IsOpen()) << c.name;
    }
}

TEST_F(DataFileTest, HeaderIsWrittenOnlyWhenForcedOrModified) {
    const std::string name = NewName();
    CreateTable(file_, name, TwoFields());
    const std::int32_t counter = file_.ChangeCounter();
    // Neither forced nor modified, so nothing is written and the change counter stays as it was.
    file_.WriteHeader(false);
    EXPECT_EQ(file_.ChangeCounter(), counter);
    file_.WriteHeader(true);
    EXPECT_EQ(file_.ChangeCounter(), counter + 1);
    EXPECT_EQ(GetI32(FileBytes(name), 0), counter + 1);
    // This byte records whether the header was modified at the time of the write, so a forced
    // write of an unchanged header stores 0.
    EXPECT_EQ(FileBytes(name)[111], 0);  // forced while unmodified
}

TEST_F(DataFileTest, ReadHeaderIfChangedSeesAnotherWriter) {
    const std::string name = NewName();
    CreateTable(file_, name, TwoFields());
    file_.Close();
    file_.Open();
    FakeTable otherTable;
    SpyDataFile other(otherTable);
    other.SetInMemory(true);
    other.SetFileName(name);
    other.Open();

    // Nothing has been written since both handlers opened the table, so there is no newer header
    // to take over.
    EXPECT_FALSE(file_.ReadHeaderIfChanged());
    // Setting the value marks the header as modified, which lets the unforced write below go
    // through and raise the stored change counter.
    other.SetLastAutoInc(17);
    other.WriteHeader(false);
    EXPECT_TRUE(file_.ReadHeaderIfChanged());
    EXPECT_EQ(file_.LastAutoInc(), 17);
    EXPECT_EQ(file_.ChangeCounter(), other.ChangeCounter());
    EXPECT_TRUE(file_.HeaderModified());  // the flag comes with the image
    // The first call already took over the new counter, so a second one finds no difference.
    EXPECT_FALSE(file_.ReadHeaderIfChanged());
}

TEST_F(DataFileTest, EmptyFileCutsAfterTheDescriptorsAndResetsTheCounters) {
    const std::string name = NewName();
    CreateTable(file_, name, TwoFields(), 3);
    // Gives the free head a value other than 0, so the check below can show that EmptyFile resets
    // it.
    file_.SetFreeHead(2);
    file_.EmptyFile();
    file_.ClearCache();
    EXPECT_EQ(FileBytes(name).size(), 127u + 2 * 768u);
    EXPECT_EQ(file_.ChangeCounter(), 0);
    EXPECT_EQ(file_.Header().FreeHead, 0);
    EXPECT_EQ(file_.NextRecord(), 1);
    EXPECT_EQ(file_.LastAutoInc(), 0);
    EXPECT_EQ(file_.RecordCount(), 0);
    // The reset header still counts as modified, so a later unforced WriteHeader will store it.
    EXPECT_TRUE(file_.HeaderModified());
}

TEST_F(DataFileTest, LogicalIdsWrapToOne) {
    const std::string name = NewName();
    CreateTable(file_, name, TwoFields());
    // One below the largest 32-bit signed value: the next number is that maximum, and the one
    // after it starts again at 1, not at 0 or a negative number. BLOB ids have a counter of their
    // own, untouched by this.
    file_.SetLastAutoInc(2'147'483'646);
    EXPECT_EQ(file_.NextAutoInc(), 2'147'483'647);
    EXPECT_EQ(file_.NextAutoInc(), 1);
    EXPECT_EQ(file_.NextBlobId(), 1);
    EXPECT_EQ(file_.NextBlobId(), 2);
}

TEST_F(DataFileTest, TableInfoKeepsAPasswordOnlyForScrambledTables) {
    const std::string name = NewName();
    CreateTable(file_, name, TwoFields());
    // The minor version comes before the major one here, while the header stores major first. The
    // description of 60 characters is cut to 50.
    file_.SetTableInfo("secret", std::string(60, 'd'), 3, 4, 9);
    EXPECT_EQ(file_.GetPassword(), "");
    EXPECT_EQ(file_.GetDescription(), std::string(50, 'd'));
    EXPECT_EQ(file_.UserMinorVersion(), 3);
    EXPECT_EQ(file_.UserMajorVersion(), 4);
    EXPECT_EQ(file_.LastAutoInc(), 9);

    const std::string scrambled = NewName();
    CreateTable(file_, scrambled, TwoFields(), 0, true);
    // 16 bytes: the last "é" would be cut in half at 15, so it goes whole.
    file_.SetTableInfo("abcdefghijklmn\xC3\xA9", "Plain", 0, 0, 0);
    EXPECT_EQ(file_.GetPassword(), "abcdefghijklmn");
    file_.WriteHeader(false);
    file_.Close();
    const std::vector<std::uint8_t> bytes = FileBytes(scrambled);
    // The length of the password is stored as a plain byte at 87; only the characters from 88 on
    // are scrambled.
    EXPECT_EQ(bytes[87], 14);
    EXPECT_NE(bytes[88], 'a');
    file_.Open();
    EXPECT_EQ(file_.GetPassword(), "abcdefghijklmn");
    EXPECT_EQ(file_.GetDescription(), "Plain");
}

TEST_F(DataFileTest, FieldLookupsCopyTheFirstMatchOrLeaveTheTargetAlone) {
    const std::string name = NewName();
    CreateTable(file_, name, TwoFields());
    // One target serves all four lookups. The two hits overwrite it, and the two misses must leave
    // the "Id" of the last hit in place. The spelling "nAmE" shows that case is ignored.
    TFieldDescriptor found;
    ASSERT_TRUE(file_.FindFieldByName("nAmE", found));
    EXPECT_EQ(found.FieldNumber, 2);
    ASSERT_TRUE(file_.FindFieldByNumber(1, found));
    EXPECT_EQ(found.FieldName, "Id");
    EXPECT_FALSE(file_.FindFieldByName("Title", found));
    EXPECT_FALSE(file_.FindFieldByNumber(3, found));
    EXPECT_EQ(found.FieldName, "Id");
}

TEST_F(DataFileTest, SetFieldDescriptorChangesOnlyTheChangeableAttributes) {
    const std::string name = NewName();
    CreateTable(file_, name, TwoFields());
    // A copy, so the edits below reach the table only through SetFieldDescriptor.
    TFieldDescriptor changed = file_.GetFieldDescriptor(2);
    changed.FieldName = "Title";
    changed.Description = "The title";
    changed.Required = true;
    changed.MinValue = "A";
    changed.MaxValue = "Z";
    changed.DefaultValue = "M";
    changed.SubType = fldstNone;
    // Type, size and offset decide where and how values lie in the stored records, so the new ones
    // must be dropped and the old ones kept.
    changed.FieldType = fldInteger;
    changed.Size = 99;
    changed.Offset = 77;
    file_.SetFieldDescriptor(2, changed);
    EXPECT_TRUE(file_.DescriptorsModified());
    const TFieldDescriptor& field = file_.GetFieldDescriptor(2);
    EXPECT_EQ(field.FieldName, "Title");
    EXPECT_EQ(field.Description, "The title");
    EXPECT_TRUE(field.Required);
    EXPECT_EQ(field.MinValue, "A");
    EXPECT_EQ(field.MaxValue, "Z");
    EXPECT_EQ(field.DefaultValue, "M");
    EXPECT_EQ(field.FieldType, fldString);
    EXPECT_EQ(field.Size, 10);
    EXPECT_EQ(field.Offset, 9);
}

TEST_F(DataFileTest, CreateRefusesTooManyBlobFieldsAndOversizedRecordsWithoutAFile) {
    std::vector<TFieldDescriptor> blobs;
    for (int i = 0; i < 65; ++i) blobs.push_back(Field(0, "B" + std::to_string(i), fldBlob));
    std::vector<TFieldDescriptor> wide;
    // Each string of 250 takes 252 bytes, so 261 of them plus the 9-byte prefix make 65,781. With
    // 260 the record would be 65,529 bytes, still within the 65,535 that the header's two-byte
    // record size can hold.
    for (int i = 0; i < 261; ++i) wide.push_back(Field(0, "S" + std::to_string(i), fldString, 250));
    struct Case {
        const char* name;
        std::vector<TFieldDescriptor> fields;
        std::uint16_t code;
    };
    const Case cases[] = {
        {"65 BLOB fields", Numbered(blobs), errBlobBlockSize},
        {"record of 65,781 bytes", Numbered(wide), errRecordSizeExceeded},
    };
    for (const Case& c : cases) {
        const std::string name = NewName();
        file_.SetInMemory(true);
        file_.SetFileName(name);
        TDataFileDefinition definition;
        definition.Fields = c.fields;
        EXPECT_EQ(CodeOf([&] { file_.CreateDataFile(definition); }), c.code) << c.name;
        // A refused definition must leave nothing behind: no file under the name and no open
        // handler.
        EXPECT_FALSE(file_.Exists()) << c.name;
        EXPECT_FALSE(file_.IsOpen()) << c.name;
    }
}

TEST_F(DataFileTest, CheckHeaderRaisesTheFirstBrokenRule) {
    const std::string sound = NewName();
    CreateTable(file_, sound, TwoFields(), 2);
    EXPECT_NO_THROW(file_.CheckHeader());
    file_.Close();

    const std::string halfRecord = NewName();
    CreateTable(file_, halfRecord, TwoFields(), 2);
    file_.Close();
    // Adds 10 bytes right after the second record, at offset 1,705. That is less than a 21-byte
    // record, so the length no longer fits a whole number of records.
    testing::PatchFile(halfRecord, 127 + 2 * 768 + 2 * 21, std::vector<std::uint8_t>(10, 0));
    // Open accepts this file and the one with the changed version below; only CheckHeader raises
    // the error.
    file_.Open();
    EXPECT_EQ(CodeOf([&] { file_.CheckHeader(); }), errHeaderCorrupt);
    file_.Close();

    // Offset 8 holds the version, 4 in a table written by this handler.
    testing::PatchFile(sound, 8, {3});
    file_.SetFileName(sound);
    file_.Open();
    EXPECT_EQ(CodeOf([&] { file_.CheckHeader(); }), errWrongVersion);
}

TEST_F(DataFileTest, ErrorsCarryTheTableName) {
    const std::string name = NewName();
    CreateTable(file_, name, TwoFields());
    // Differs from the name the table is stored under, so finding it in the message shows that the
    // text uses the name of the owning table object.
    table_.name = "Collections";
    TRecord* record = nullptr;
    try {
        // Record numbers start at 1, so 0 must raise an error. If it does not, FAIL ends the test.
        file_.GetRecord(nullptr, 0, record, true, false, false);
        FAIL() << "record 0 was handed out";
    } catch (const EOSTRELEngineError& error) {
        EXPECT_EQ(error.ErrorCode(), errRecordBuffersCorrupt);
        EXPECT_NE(std::string(error.what()).find("Collections"), std::string::npos);
    }
}

}  // namespace
}  // namespace koralind::engine

/*
 * Checks how a record keeps its image and its state in step, and how a pool reuses records. The
 * images have 21 bytes: status at 0, number at 1, auto-increment id at 5, and one string field
 * from 9. The four bytes at 1 hold the record's own number while it is active and the link to the
 * next free record once it is deleted, which the load test turns on. Each test calls Open before
 * it makes a record, because the record takes its size from the file.
 */
#include "engine/data/data_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/format/record_layout.h"
#include "tests/engine/data/data_file_test_support.h"

namespace koralind::engine {
namespace {

using testing::CreateTable;
using testing::FakeTable;
using testing::OneStringField;
using testing::SpyDataFile;
using testing::UniqueTableName;

class DataRecordTest : public ::testing::Test {
protected:
    void Open(bool encrypted = false) {
        name_ = UniqueTableName("RECORD");
        CreateTable(file_, name_, OneStringField(10), 0, encrypted);  // 21-byte records
    }
    // The table is deleted by name because closing does not remove it: CreateTable itself closes
    // and reopens the file.
    void TearDown() override {
        file_.Close();
        testing::DeleteFile(name_);
    }

    // Declared before file_, which is built from it; members are destroyed in reverse, so the
    // table outlives the file.
    FakeTable table_;
    SpyDataFile file_{table_};
    std::string name_;
};

TEST_F(DataRecordTest, ClearWritesNumberAndTakesTheNextIdOnlyWhenAsked) {
    Open();
    TRecord record(file_);
    record.SetNumber(7);
    record.SetStatus(kRecordDeleted);
    record.Clear(false);
    EXPECT_EQ(record.Status(), kRecordActive);
    EXPECT_EQ(GetI32(record.Image(), kRecordNumberOffset), 7);
    EXPECT_EQ(record.AutoIncValue(), 0);
    EXPECT_FALSE(record.Modified());

    // With 41 as the last id given, the next is 42. It goes into both the record and the file,
    // whose header then has to be written.
    file_.SetLastAutoInc(41);
    record.Clear(true);
    EXPECT_EQ(record.AutoIncValue(), 42);
    EXPECT_EQ(file_.LastAutoInc(), 42);
    EXPECT_TRUE(file_.HeaderModified());
}

TEST_F(DataRecordTest, LoadGivesAnActiveImageItsOwnNumberAndKeepsTheLinkOfADeletedOne) {
    Open();
    TRecord record(file_);
    record.SetNumber(5);
    std::vector<std::uint8_t> image(21, 0);
    // The status byte is 0, so 99 is read as a number that disagrees with record 5, and the load
    // replaces it.
    PutI32(image, kRecordNumberOffset, 99);
    record.SetModified(true);
    record.LoadFromImage(image.data());
    EXPECT_EQ(GetI32(record.Image(), kRecordNumberOffset), 5);
    EXPECT_EQ(record.NextFree(), 0);
    EXPECT_FALSE(record.Modified());

    image.assign(21, 0);
    image[kRecordStatusOffset] = kRecordDeleted;
    // The same four bytes now hold a link, so the load must leave the 3 alone.
    PutI32(image, kRecordNumberOffset, 3);
    record.LoadFromImage(image.data());
    EXPECT_EQ(record.NextFree(), 3);
    record.SetNumber(8);  // renumbering a deleted record keeps its link
    EXPECT_EQ(record.NextFree(), 3);
}

// Plain image: status 00, number 1, id 1, then "Dune" with its null flag. Scrambled with the
// data seed 5A C3 (each byte XOR low XOR high, low counting up and high down), by hand.
TEST_F(DataRecordTest, SaveAndLoadScrambleTheImageOfAScrambledTable) {
    Open(true);
    TRecord record(file_);
    record.SetNumber(1);
    record.Clear(true);
    PutStringValue(record.Image(), file_.GetFieldDescriptor(1), "Dune");
    record.SetModified(true);

    // The filler would show up in the comparison if a byte were left unwritten.
    std::vector<std::uint8_t> image(21, 0xEE);
    record.SaveToImage(image.data());
    // Byte 1, the low byte of number 1, is 01 XOR 5B XOR C2 = 98. Byte 9, the null flag, is 01 XOR
    // 63 XOR BA = D8.
    const std::vector<std::uint8_t> expected = {0x99, 0x98, 0x9D, 0x9D, 0xE1, 0xE0, 0xDD,
                                                0xDD, 0xD9, 0xD8, 0x99, 0xA8, 0xBF, 0xB4};
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin(), image.begin() + 14), expected);
    EXPECT_FALSE(record.Modified());

    TRecord copy(file_);
    copy.SetNumber(1);
    copy.LoadFromImage(image.data());
    EXPECT_TRUE(copy.SameImage(record.Buffer()));
}

TEST_F(DataRecordTest, SettersMarkModified) {
    Open();
    struct Case {
        const char* name;
        void (*change)(TRecord&);
    };
    const Case cases[] = {
        {"status", [](TRecord& r) { r.SetStatus(kRecordDeleted); }},
        {"next free", [](TRecord& r) { r.SetNextFree(4); }},
        {"auto-increment", [](TRecord& r) { r.SetAutoIncValue(4); }},
        {"fields",
         [](TRecord& r) {
             std::vector<std::uint8_t> other(21, 1);
             r.CopyFields(other.data());
         }},
    };
    for (const Case& c : cases) {
        // A fresh record for each case, since a flag left set by one setter would hide another
        // that fails to set it.
        TRecord record(file_);
        c.change(record);
        EXPECT_TRUE(record.Modified()) << c.name;
    }
}

TEST_F(DataRecordTest, CopyFieldsTakesEverythingFromOffsetNineOnly) {
    Open();
    TRecord record(file_);
    record.SetNumber(2);
    record.Clear(false);
    std::vector<std::uint8_t> other(21, 0xAB);
    record.CopyFields(other.data());
    EXPECT_EQ(record.Status(), kRecordActive);
    EXPECT_EQ(GetI32(record.Image(), kRecordNumberOffset), 2);
    // The nine bytes before the fields keep their values, which is why the whole images still
    // differ below.
    for (std::size_t i = kFirstFieldOffset; i < 21; ++i) EXPECT_EQ(record.Buffer()[i], 0xAB);
    EXPECT_FALSE(record.SameImage(other.data()));
}

TEST_F(DataRecordTest, AssignCopiesTheSmallerImage) {
    Open();
    TRecord large(file_);
    large.SetSize(40);
    std::fill(large.Buffer(), large.Buffer() + 40, 0x11);
    large.SetNumber(3);
    large.SetModified(true);
    TRecord small(file_);  // 21 bytes
    small.Assign(large);
    EXPECT_EQ(small.Number(), 3);
    EXPECT_TRUE(small.Modified());
    EXPECT_EQ(small.RecordSize(), 21);
    // Only the 21 bytes of the small record are compared. Assign took the number and the modified
    // flag but not the size of 40.
    EXPECT_TRUE(small.SameImage(large.Buffer()));
}

TEST_F(DataRecordTest, BuffersGrowInStepsAndNeverShrink) {
    Open();
    TRecord record(file_);
    const std::uint8_t* first = record.Buffer();
    record.SetSize(TRecord::kBufferGranularity * 2);
    EXPECT_EQ(record.Buffer(), first);  // 21 bytes took two whole steps
    // Only the record size drops to 5; the buffer stays as it was, so the header bytes beyond the
    // fifth still exist.
    record.SetSize(5);
    EXPECT_EQ(record.RecordSize(), 5);
    record.SetStatus(kRecordDeleted);  // the status and number still have their bytes
    EXPECT_EQ(record.Status(), kRecordDeleted);
    record.SetKeySize(200);
    EXPECT_EQ(record.KeySize(), 200);
    EXPECT_NE(record.KeyBuffer(), nullptr);
}

TEST_F(DataRecordTest, PinsNeverGoBelowZero) {
    Open();
    TRecord record(file_);
    // If this took the count to -1, the two pins and one unpin below would end at 0 instead of 1.
    record.Unpin();
    EXPECT_EQ(record.PinCount(), 0);
    record.Pin();
    record.Pin();
    EXPECT_TRUE(record.IsPinned());
    record.Unpin();
    EXPECT_EQ(record.PinCount(), 1);
    record.ResetPins();
    EXPECT_FALSE(record.IsPinned());
}

TEST_F(DataRecordTest, APooledRecordComesBackFresh) {
    Open();
    TRecordStack pool(file_);
    TRecord* record = pool.Pop();
    record->SetNumber(6);
    record->Clear(false);
    std::fill(record->Buffer(), record->Buffer() + 21, 0x5F);
    record->Pin();
    record->SetModified(true);
    // Push sets the caller's pointer to null, so a copy is needed to see that Pop returns the same
    // object.
    TRecord* kept = record;
    pool.Push(record);
    EXPECT_EQ(record, nullptr);
    TRecord* again = pool.Pop();
    ASSERT_EQ(again, kept);
    EXPECT_FALSE(again->Modified());
    EXPECT_FALSE(again->IsPinned());
    // The fill overwrote the number in the image, but the record still knew it was 6 and wrote it
    // back. The status and the last field byte are zero again.
    EXPECT_EQ(GetI32(again->Image(), kRecordNumberOffset), 6);
    EXPECT_EQ(again->Status(), 0);
    EXPECT_EQ(again->Buffer()[20], 0);
    pool.Free(again);
}

}  // namespace
}  // namespace koralind::engine

/*
 * Checks the 4096-byte first page of an index file, which holds counters and 32 slots of 120
 * bytes, each describing one index. Slot 0 is the primary index, slots 1 to 30 take secondary
 * indexes, and slot 31 belongs to the built-in Sys Deleted index. The tests go from raw bytes
 * through adding, deleting and clearing slots to CheckIndexHeader, which returns a verdict, and
 * RepairIndexHeader, which corrects damage and logs it. Adding and checking return 0 or a negative
 * error code. PutDescriptor serves to plant slot contents that the adding methods would refuse.
 */
#include "engine/format/index_header.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/engine_error_codes.h"
#include "engine/format/index_header_check.h"

namespace koralind::engine {
namespace {

using Page = std::array<std::uint8_t, kIndexPageSize>;

void Put(Page& page, std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) page[offset++] = byte;
}

TFieldDescriptor Field(std::uint16_t number, std::uint8_t type, std::uint8_t storedSize) {
    TFieldDescriptor field;
    field.FieldNumber = number;
    field.FieldName = "F" + std::to_string(number);
    field.FieldType = type;
    field.StoredSize = storedSize;
    return field;
}

// Title string (31 bytes stored), Year integer, Cover BLOB, Rating small integer.
std::vector<TFieldDescriptor> Fields() {
    return {Field(1, fldString, 31), Field(2, fldInteger, 4), Field(3, fldBlob, 8),
            Field(4, fldSmallInt, 2)};
}

// KeyLength is 9 whatever the fields are. The methods that add an index accept that, and the
// repair tests depend on it to see wrong lengths corrected.
TIndexDefinition Definition(std::string name, std::vector<std::uint16_t> fieldNumbers,
                            bool unique = false) {
    TIndexDefinition definition;
    definition.Name = std::move(name);
    definition.FieldNumbers = std::move(fieldNumbers);
    definition.Unique = unique;
    definition.KeyLength = 9;
    return definition;
}

TEST(IndexHeader, NewFileHeaderByteForByte) {
    Page golden{};
    Put(golden, 8, {0x04});                    // version
    Put(golden, 9, {0x00, 0x10, 0x00, 0x00});  // next free page 4096
    // Slot 31 starts at 14 + 31 × 120 = 3734: the name, then the key length 5 at 3765.
    Put(golden, 3734, {11, 'S', 'y', 's', ' ', 'D', 'e', 'l', 'e', 't', 'e', 'd'});
    Put(golden, 3765, {0x05, 0x00});

    const TIndexHeader header = TIndexHeader::NewFile();
    EXPECT_TRUE(header.Modified());
    EXPECT_TRUE(std::equal(golden.begin(), golden.end(), header.Image().begin()));
}

TEST(IndexHeader, DescriptorLayoutAndRoundTrip) {
    TIndexDescriptor descriptor;
    descriptor.Name = "ByTitle";
    descriptor.KeyLength = 0x0123;
    descriptor.Descending = true;
    descriptor.Unique = true;
    descriptor.Compression = icFull;
    descriptor.FieldCount = 2;
    descriptor.FieldDescending[1] = true;
    descriptor.FieldNumbers = {1, 0x0204};
    descriptor.RootPage = 0x3000;
    descriptor.FreeChainHead = 0x5000;
    descriptor.RemovalMark = true;

    std::array<std::uint8_t, kIndexDescriptorSize> block;
    // Starting from 0xEE shows that unused name bytes and field entries are written as zero, not
    // left alone.
    block.fill(0xEE);
    EncodeIndexDescriptor(descriptor, block);
    std::array<std::uint8_t, kIndexDescriptorSize> golden{};
    const std::string name = "ByTitle";
    golden[0] = 7;
    std::copy(name.begin(), name.end(), golden.begin() + 1);
    golden[31] = 0x23;
    golden[32] = 0x01;
    golden[33] = 1;                        // descending
    golden[35] = 1;                        // unique
    golden[36] = 3;                        // full compression
    golden[37] = 2;                        // field count
    // The sixteen per-field flags start at 38, the two-byte field numbers at 38 + 16 = 54, and the
    // four-byte root at 54 + 32 = 86, low byte first.
    golden[39] = 1;                        // second field descending
    golden[54] = 1;                        // first field number
    golden[56] = 0x04, golden[57] = 0x02;  // second field number
    golden[87] = 0x30;                     // root 0x3000
    golden[91] = 0x50;                     // free chain 0x5000
    golden[95] = 1;                        // removal mark
    EXPECT_EQ(block, golden);
    EXPECT_EQ(DecodeIndexDescriptor(block), descriptor);
}

// Copy, optimise, restructure and ALTER TABLE rebuild a table's indexes from its descriptors: the
// definition read back makes the same slot, key length and per-field order included.
TEST(IndexHeader, DefinitionOfADescriptorMakesTheSameIndexAgain) {
    const auto fields = Fields();
    TIndexDefinition definition = Definition("ByYearTitle", {2, 1, 4});
    // Fields 2, 1 and 4 with their null flags take 5 + 32 + 3 = 40 bytes, so 41 shows that the
    // length is carried through and not worked out again.
    definition.KeyLength = 41;
    definition.CaseInsensitive = true;
    definition.Compression = icDuplicateByte;
    definition.FieldDescending = {false, true, true};
    TIndexHeader original = TIndexHeader::NewFile();
    ASSERT_EQ(original.AddSecondaryIndex(definition, fields), 0);

    const TIndexDefinition readBack = DefinitionOf(original.Descriptor(1));
    EXPECT_EQ(readBack.KeyLength, 41);
    EXPECT_EQ(readBack.FieldNumbers, definition.FieldNumbers);
    EXPECT_EQ(readBack.FieldDescending, definition.FieldDescending);
    TIndexHeader copy = TIndexHeader::NewFile();
    ASSERT_EQ(copy.AddSecondaryIndex(readBack, fields), 0);
    EXPECT_EQ(copy.Descriptor(1), original.Descriptor(1));
}

TEST(IndexHeader, DefinitionOfADamagedFieldCountStopsAtTheSlotsFields) {
    TIndexDescriptor descriptor;
    // A slot has room for 16 fields. DefinitionOf has to clamp a count of 200, because following
    // it would read past the end of the number array.
    descriptor.FieldCount = 200;
    descriptor.FieldNumbers.fill(3);
    const TIndexDefinition definition = DefinitionOf(descriptor);
    EXPECT_EQ(definition.FieldNumbers.size(), static_cast<std::size_t>(kMaxIndexFields));
    EXPECT_EQ(definition.FieldDescending.size(), static_cast<std::size_t>(kMaxIndexFields));
}

TEST(IndexHeader, ReadClearsTheModifiedMarkAndWriteCountsAndStampsIt) {
    TIndexHeader header = TIndexHeader::NewFile();
    header.PrepareForWrite();
    EXPECT_EQ(header.ChangeCounter(), 1);
    EXPECT_TRUE(header.StoredModifiedMark());

    Page page;
    std::copy(header.Image().begin(), header.Image().end(), page.begin());
    TIndexHeader read;
    // Taking over a page clears both the flag in memory and the mark in the image that
    // PrepareForWrite had set, while the change counter keeps its value. A header just read has to
    // look unchanged.
    read.TakeOverImage(page);
    EXPECT_FALSE(read.Modified());
    EXPECT_FALSE(read.StoredModifiedMark());
    EXPECT_EQ(read.ChangeCounter(), 1);
    EXPECT_EQ(read.Descriptor(kSysDeletedIndex).Name, "Sys Deleted");
}

TEST(IndexHeader, AddSecondaryIndexRefusals) {
    const auto fields = Fields();
    struct Case {
        const char* what;
        TIndexDefinition definition;
        int expected;
    };
    std::vector<std::uint16_t> seventeen(17, 2);
    // Name comparison ignores case and a trailing blank, while a leading blank is kept and fails
    // as an invalid first character. In the BLOB case the offending field comes second, so testing
    // just the first would miss it.
    const std::vector<Case> cases = {
        {"more than 16 fields", Definition("Many", seventeen), -errIndexLimits},
        {"empty name", Definition("", {1}), -errSecondaryIndexNameMissing},
        {"digit first", Definition("1st", {1}), -errInvalidIndexName},
        {"blank first (untrimmed)", Definition(" Title", {1}), -errInvalidIndexName},
        {"same name in other case", Definition("bytitle ", {2}), -errIndexExists},
        {"BLOB field", Definition("ByCover", {2, 3}), -errInvalidIndexFieldType},
    };
    for (const Case& c : cases) {
        TIndexHeader header = TIndexHeader::NewFile();
        ASSERT_EQ(header.AddSecondaryIndex(Definition("ByTitle", {1}), fields), 0);
        // A refused call must leave the whole page as it was, so the image is compared byte for
        // byte and not just the count.
        const TIndexHeader before = header;
        EXPECT_EQ(header.AddSecondaryIndex(c.definition, fields), c.expected) << c.what;
        EXPECT_EQ(header.SecondaryCount(), 1) << c.what;
        EXPECT_TRUE(
            std::equal(before.Image().begin(), before.Image().end(), header.Image().begin()))
            << c.what;
    }
}

TEST(IndexHeader, ThirtyFirstSecondaryIndexIsRefused) {
    const auto fields = Fields();
    TIndexHeader header = TIndexHeader::NewFile();
    // These fill slots 1 to 30. One more would land in slot 31, which is why the Sys Deleted name
    // is looked at again afterwards.
    for (int i = 0; i < kMaxSecondaryIndexes; ++i)
        ASSERT_EQ(header.AddSecondaryIndex(Definition("I" + std::to_string(i), {2}), fields), 0);
    EXPECT_EQ(header.AddSecondaryIndex(Definition("Extra", {2}), fields), -errIndexLimits);
    EXPECT_EQ(header.Descriptor(kSysDeletedIndex).Name, "Sys Deleted");
}

TEST(IndexHeader, NewSecondaryIndexStartsWithoutRootOrFreeChain) {
    const auto fields = Fields();
    TIndexHeader header = TIndexHeader::NewFile();
    // With the next free page at 20,480, the leftovers at 8192 and 12,288 look like real pages. A
    // new index that took them over would start with the removed one's keys.
    header.SetNextFreePage(5 * kIndexPageSize);
    // A removed index left its tree and chain in slot 1.
    header.SetRootPage(1, 2 * kIndexPageSize);
    header.SetFreeChainHead(1, 3 * kIndexPageSize);
    TIndexDefinition definition = Definition("Verylongindexnamethatgoesbeyondthirty", {1, 2});
    definition.Descending = true;
    definition.Compression = icTrailingByte;
    definition.FieldDescending = {false, true};
    ASSERT_EQ(header.AddSecondaryIndex(definition, fields), 0);

    const TIndexDescriptor slot = header.Descriptor(1);
    EXPECT_EQ(slot.Name, "Verylongindexnamethatgoesbeyon");
    EXPECT_EQ(slot.KeyLength, 9);
    EXPECT_TRUE(slot.Descending);
    EXPECT_EQ(slot.Compression, icTrailingByte);
    EXPECT_EQ(slot.FieldCount, 2);
    EXPECT_EQ(slot.FieldNumbers[1], 2);
    EXPECT_TRUE(slot.FieldDescending[1]);
    EXPECT_EQ(slot.RootPage, 0);
    EXPECT_EQ(slot.FreeChainHead, 0);
}

TEST(IndexHeader, PrimaryIndex) {
    const auto fields = Fields();
    TIndexHeader header = TIndexHeader::NewFile();
    EXPECT_EQ(header.SetPrimaryIndex(Definition("Ignored", {1, 3}), fields),
              -errInvalidIndexFieldType);
    ASSERT_EQ(header.SetPrimaryIndex(Definition("Ignored", {2}), fields), 0);
    EXPECT_FALSE(header.NoPrimary());
    // The primary index is known by its slot: the given name is dropped, and uniqueness is set
    // although the definition left it false.
    EXPECT_EQ(header.Descriptor(0).Name, "");
    EXPECT_TRUE(header.Descriptor(0).Unique);
    EXPECT_EQ(header.SetPrimaryIndex(Definition("", {1}), fields), -errPrimaryIndexExists);

    header.DeleteIndex(0, true);
    EXPECT_TRUE(header.NoPrimary());
    EXPECT_EQ(header.Descriptor(0).KeyLength, 0);
    // An empty field list is no error for the primary index; it records that the table has none.
    ASSERT_EQ(header.SetPrimaryIndex(Definition("", {}), fields), 0);
    EXPECT_TRUE(header.NoPrimary());
}

TEST(IndexHeader, DeleteIndexShiftsOnlyTheSecondarySlots) {
    const auto fields = Fields();
    TIndexHeader header = TIndexHeader::NewFile();
    for (const char* name : {"A", "B", "C"})
        ASSERT_EQ(header.AddSecondaryIndex(Definition(name, {2}), fields), 0);
    header.SetRootPage(kSysDeletedIndex, 7 * kIndexPageSize);
    const TIndexDescriptor sysDeleted = header.Descriptor(kSysDeletedIndex);
    const TIndexDescriptor slot30 = header.Descriptor(30);
    // Building the header left the modified flag set. Clearing it makes sure that the check below
    // sees the change made by DeleteIndex.
    header.SetModified(false);

    // B and C move down by one, and the deleted A lands in slot 3, the first one past the two that
    // still count. SecondaryCount, not the slot's contents, decides which secondary slots are
    // live.
    header.DeleteIndex(1, true);
    EXPECT_TRUE(header.Modified());
    EXPECT_EQ(header.SecondaryCount(), 2);
    EXPECT_EQ(header.Descriptor(1).Name, "B");
    EXPECT_EQ(header.Descriptor(2).Name, "C");
    EXPECT_EQ(header.Descriptor(3).Name, "A");  // parked
    EXPECT_EQ(header.Descriptor(30), slot30);
    EXPECT_EQ(header.Descriptor(kSysDeletedIndex), sysDeleted);
}

TEST(IndexHeader, ClearDescriptorKeepsFreeChainAndMark) {
    TIndexHeader header = TIndexHeader::NewFile();
    TIndexDescriptor descriptor;
    descriptor.Name = "X";
    descriptor.KeyLength = 5;
    descriptor.FieldCount = 1;
    descriptor.FieldNumbers[0] = 2;
    descriptor.RootPage = 4096;
    descriptor.FreeChainHead = 8192;
    descriptor.RemovalMark = true;
    header.PutDescriptor(2, descriptor);
    // Clearing drops the definition and the root but keeps the free chain head and the removal
    // mark. Code that reuses a cleared slot can therefore meet an old chain; AddSecondaryIndex
    // resets it itself.
    header.ClearDescriptor(2);
    TIndexDescriptor expected;
    expected.FreeChainHead = 8192;
    expected.RemovalMark = true;
    EXPECT_EQ(header.Descriptor(2), expected);
}

TEST(IndexHeader, ResetTreesClearsTheLiveSlots) {
    const auto fields = Fields();
    TIndexHeader header = TIndexHeader::NewFile();
    ASSERT_EQ(header.AddSecondaryIndex(Definition("A", {2}), fields), 0);
    header.SetNextFreePage(9 * kIndexPageSize);
    header.SetRecordCount(12);
    // With one secondary index, the slots in use are 0, 1 and 31. NextFreePage goes back to the
    // first tree page, so a root or chain left behind in one of them would point at a page that no
    // longer counts as allocated.
    for (int slot : {0, 1, kSysDeletedIndex}) {
        header.SetRootPage(slot, kIndexPageSize);
        header.SetFreeChainHead(slot, 2 * kIndexPageSize);
    }
    header.ResetTrees();
    EXPECT_EQ(header.NextFreePage(), kFirstTreePage);
    EXPECT_EQ(header.RecordCount(), 0);
    for (int slot : {0, 1, kSysDeletedIndex}) {
        EXPECT_EQ(header.RootPage(slot), 0);
        EXPECT_EQ(header.FreeChainHead(slot), 0);
    }
}

TEST(IndexHeaderCheck, SoundHeaderPasses) {
    const auto fields = Fields();
    TIndexHeader header = TIndexHeader::NewFile();
    ASSERT_EQ(header.SetPrimaryIndex(Definition("", {2}), fields), 0);
    ASSERT_EQ(header.AddSecondaryIndex(Definition("ByTitle", {1, 4}), fields), 0);
    // The primary key on field 2 needs 1 + 4 = 5 bytes but says 9, and the check still passes:
    // comparing key lengths is left to RepairIndexHeader.
    EXPECT_EQ(CheckIndexHeader(header, fields), 0);
    header.SetNextFreePage(4 * kIndexPageSize);
    // Root 12,288 is the last page below the next free page at 16,384 and so still valid. The
    // roots of 0 in the check before stand for indexes without a tree.
    header.SetRootPage(1, 3 * kIndexPageSize);
    EXPECT_EQ(CheckIndexHeader(header, fields), 0);
}

TEST(IndexHeaderCheck, DamagedHeadersAreRefused) {
    const auto fields = Fields();
    struct Case {
        const char* what;
        void (*damage)(TIndexHeader&);
        int expected;
    };
    const std::vector<Case> cases = {
        {"version 3", [](TIndexHeader& h) { h.Image()[8] = 3; }, -errWrongVersion},
        {"primary with a name",
         [](TIndexHeader& h) {
             auto d = h.Descriptor(0);
             d.Name = "P";
             h.PutDescriptor(0, d);
         },
         -errHeaderCorrupt},
        {"primary not unique",
         [](TIndexHeader& h) {
             auto d = h.Descriptor(0);
             d.Unique = false;
             h.PutDescriptor(0, d);
         },
         -errHeaderCorrupt},
        {"secondary name starts with a digit",
         [](TIndexHeader& h) {
             auto d = h.Descriptor(1);
             d.Name = "9x";
             h.PutDescriptor(1, d);
         },
         -errHeaderCorrupt},
        {"two secondary names alike",
         [](TIndexHeader& h) {
             auto d = h.Descriptor(1);
             d.Name = "bytitle";
             h.PutDescriptor(2, d);
             // Without a count of 2, slot 2 would not be live and its duplicate name would not
             // matter.
             h.SetSecondaryCount(2);
         },
         -errHeaderCorrupt},
        {"field number beyond the table",
         [](TIndexHeader& h) {
             auto d = h.Descriptor(1);
             d.FieldNumbers[1] = 9;
             h.PutDescriptor(1, d);
         },
         -errHeaderCorrupt},
        {"BLOB key field",
         [](TIndexHeader& h) {
             auto d = h.Descriptor(1);
             d.FieldNumbers[0] = 3;
             h.PutDescriptor(1, d);
         },
         -errHeaderCorrupt},
        {"secondary without fields",
         [](TIndexHeader& h) {
             auto d = h.Descriptor(1);
             // FieldCount stays at 2, so the refusal has to come from the number list itself,
             // where zero means no field.
             d.FieldNumbers = {};
             h.PutDescriptor(1, d);
         },
         -errHeaderCorrupt},
        {"field count 17",
         [](TIndexHeader& h) {
             auto d = h.Descriptor(1);
             d.FieldCount = 17;
             h.PutDescriptor(1, d);
         },
         -errHeaderCorrupt},
        {"root without pages", [](TIndexHeader& h) { h.SetRootPage(1, 4096); }, -errHeaderCorrupt},
        {"root past the end",
         [](TIndexHeader& h) {
             h.SetNextFreePage(3 * 4096);
             h.SetRootPage(1, 3 * 4096);
         },
         -errHeaderCorrupt},
        {"free chain not on a page boundary",
         [](TIndexHeader& h) {
             h.SetNextFreePage(3 * 4096);
             // 4097 lies within the allocated range below 12,288, so the missing page alignment
             // alone must get it refused.
             h.SetFreeChainHead(0, 4097);
         },
         -errHeaderCorrupt},
        {"secondary count 31", [](TIndexHeader& h) { h.SetSecondaryCount(31); }, -errHeaderCorrupt},
    };
    for (const Case& c : cases) {
        TIndexHeader header = TIndexHeader::NewFile();
        ASSERT_EQ(header.SetPrimaryIndex(Definition("", {2}), fields), 0);
        ASSERT_EQ(header.AddSecondaryIndex(Definition("ByTitle", {1, 4}), fields), 0);
        c.damage(header);
        EXPECT_EQ(CheckIndexHeader(header, fields), c.expected) << c.what;
    }
}

TEST(IndexHeaderCheck, NoPrimarySlotMayStopAtAnUnknownField) {
    const auto fields = Fields();
    TIndexHeader header = TIndexHeader::NewFile();
    header.SetNoPrimary();
    auto d = header.Descriptor(0);
    // The table has four fields, so 77 names none of them. In a live index that is corruption, but
    // while the header says there is no primary index, slot 0 may hold it.
    d.FieldNumbers[0] = 77;
    header.PutDescriptor(0, d);
    EXPECT_EQ(CheckIndexHeader(header, fields), 0);
}

TEST(IndexHeaderRepair, FixesNamesFieldsAndKeySizes) {
    const auto fields = Fields();
    TIndexHeader header = TIndexHeader::NewFile();
    ASSERT_EQ(header.SetPrimaryIndex(Definition("", {2}), fields), 0);
    ASSERT_EQ(header.AddSecondaryIndex(Definition("A", {1}), fields), 0);
    ASSERT_EQ(header.AddSecondaryIndex(Definition("B", {9, 2}), fields), 0);
    ASSERT_EQ(header.AddSecondaryIndex(Definition("C", {9}), fields), 0);
    // PutDescriptor stores the slot as given, without the name checks of AddSecondaryIndex, so a
    // duplicate and an invalid name can be planted.
    auto rename = [&](int slot, const char* name) {
        auto d = header.Descriptor(slot);
        d.Name = name;
        header.PutDescriptor(slot, d);
    };
    rename(2, "a");  // the same name as slot 1 in another case
    rename(3, "3rd");
    header.SetModified(false);

    std::vector<std::string> log;
    RepairIndexHeader(header, fields, false, [&](const std::string& m) { log.push_back(m); });

    // The messages follow the slots, and within a slot the name comes first, then the fields, then
    // the key size. Slot 1 is met first and gives way to the duplicate as _A, so slot 2 may stay
    // a. That index gets no size message: with field 9 gone it needs 5 + 4 = 9 bytes, which is the
    // length it already has.
    const std::vector<std::string> expected = {
        "Invalid key size of 9 for index , error fixed",
        "Duplicate index name for index A, error fixed",
        "Invalid key size of 9 for index _A, error fixed",
        "Invalid field number 9 in index a, field removed from index",
        "Invalid index name for index 3rd, error fixed",
        "Invalid field number 9 in index _3rd, field removed from index",
        "Invalid key size of 0 for index _3rd, error fixed and index removed",
    };
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(header.Modified());
    EXPECT_EQ(header.SecondaryCount(), 2);
    EXPECT_EQ(header.Descriptor(0).KeyLength, 5);
    EXPECT_EQ(header.Descriptor(1).Name, "_A");
    // 32 is the null flag plus the 31 stored bytes of the string. These non-unique secondary keys
    // carry four more bytes, which the unique primary key in slot 0 does not have.
    EXPECT_EQ(header.Descriptor(1).KeyLength, 32 + 4);
    EXPECT_EQ(header.Descriptor(2).Name, "a");
    EXPECT_EQ(header.Descriptor(2).FieldNumbers[0], 2);
    EXPECT_EQ(header.Descriptor(2).FieldNumbers[1], 0);
    EXPECT_EQ(header.Descriptor(2).FieldCount, 1);
    EXPECT_EQ(header.Descriptor(2).KeyLength, 5 + 4);
    EXPECT_EQ(header.Descriptor(3).Name, "_3rd");  // parked after its removal
    // Slot 3 still holds a definition without fields, but it now lies past SecondaryCount and no
    // longer affects the check.
    EXPECT_EQ(CheckIndexHeader(header, fields), 0);
}

TEST(IndexHeaderRepair, VerifyOnlyKeepsAnIndexItCannotFix) {
    const auto fields = Fields();
    TIndexHeader header = TIndexHeader::NewFile();
    ASSERT_EQ(header.AddSecondaryIndex(Definition("Bad", {9}), fields), 0);
    std::vector<std::string> log;
    // With true as the third argument the index is reported but not removed. Its key size still
    // counts as 0, because the unknown field 9 adds nothing.
    RepairIndexHeader(header, fields, true, [&](const std::string& m) { log.push_back(m); });
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "Invalid key size of 0 for index Bad, error not fixed");
    EXPECT_EQ(header.SecondaryCount(), 1);
}

TEST(IndexHeaderRepair, RewritesSysDeletedKeepingItsTree) {
    TIndexHeader header = TIndexHeader::NewFile();
    TIndexDescriptor damaged;
    damaged.Name = "junk";
    damaged.KeyLength = 77;
    damaged.Compression = icFull;
    damaged.RootPage = 4096;
    damaged.FreeChainHead = 8192;
    header.PutDescriptor(kSysDeletedIndex, damaged);
    header.SetNoPrimary();
    RepairIndexHeader(header, Fields(), false, [](const std::string&) {});
    // Name, key length and compression of this slot have fixed values and are simply set back. The
    // root and the free chain lead to the tree's pages, so they are kept as found.
    const TIndexDescriptor repaired = header.Descriptor(kSysDeletedIndex);
    EXPECT_EQ(repaired.Name, "Sys Deleted");
    EXPECT_EQ(repaired.KeyLength, 5);
    EXPECT_EQ(repaired.Compression, icNone);
    EXPECT_EQ(repaired.RootPage, 4096);
    EXPECT_EQ(repaired.FreeChainHead, 8192);
}

}  // namespace
}  // namespace koralind::engine

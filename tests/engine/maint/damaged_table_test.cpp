// Tables whose files were damaged by patching a few bytes: the open answers with an engine error,
// a verification words its findings as not fixed and writes nothing, a write never reuses a block
// in use, and a repair makes the table open and consistent again.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "engine/base/engine_error_codes.h"
#include "engine/format/blob_format.h"
#include "engine/format/data_header.h"
#include "engine/format/field_descriptor.h"
#include "engine/format/field_types.h"
#include "engine/format/index_format.h"
#include "engine/format/index_header.h"
#include "engine/format/record_layout.h"
#include "tests/engine/cursor/editing_fixture.h"
#include "tests/engine/data/data_file_test_support.h"

namespace koralind::engine::damaged_testing {
namespace {

using editing_testing::CodeOf;
using editing_testing::EditingFixture;
using editing_testing::ItemsLayout;
using editing_testing::kCode;
using editing_testing::kNote;
using editing_testing::TBuffer;

constexpr const char* kTable = "items";
const std::string kSeedNote(700, 'n');  // two blocks of the default block size
constexpr std::int64_t kFieldCountAt = 23;  // in the data file header

struct RepairOutcome {
    bool Fixed = false;
    std::vector<std::string> Findings;  // the log without its start and end lines
};

class DamagedTableTest : public EditingFixture {
protected:
    void SetUp() override {
        EditingFixture::SetUp();
        tables_->Create(kTable, ItemsLayout());
        auto cursor = Open(kTable);
        for (std::int32_t id : {10, 20, 30}) ASSERT_EQ(Insert(*cursor, id, kSeedNote), 0);
    }

    std::string FileName(const char* extension) const {
        return tables_->Folder() + "/" + kTable + extension;
    }

    std::vector<std::uint8_t> Bytes(const char* extension) const {
        return testing::FileBytes(FileName(extension), false);
    }

    void Patch(const char* extension, std::int64_t offset, const std::vector<std::uint8_t>& bytes) {
        testing::PatchFile(FileName(extension), offset, bytes, false);
    }

    // Rewrites one slot of the index header page in place.
    void ChangeIndexDescriptor(int slot, const std::function<void(TIndexDescriptor&)>& change) {
        std::vector<std::uint8_t> page = Bytes(".IDX");
        page.resize(kIndexPageSize);
        TIndexHeader header;
        header.TakeOverImage(page);
        TIndexDescriptor descriptor = header.Descriptor(slot);
        change(descriptor);
        header.PutDescriptor(slot, descriptor);
        Patch(".IDX", 0, {header.Image().begin(), header.Image().end()});
    }

    // The record with its note, through the cursor's own BLOB writing; 0 or the engine code.
    int Insert(TDataCursor& cursor, std::int32_t id, const std::string& note) {
        TBuffer record = Item(cursor, id, "N" + std::to_string(id), id, 1000 + id);
        if (int code =
                cursor.OpenBlob(kNote, record.data(), true, false, TBlobBuffer::kOpenForWriting))
            return code;
        if (int code = cursor.WriteBlob(kNote, record.data(), false,
                                        static_cast<std::int32_t>(note.size()), note.data(), 0))
            return code;
        return CodeOf([&] { cursor.InsertRecord(record.data(), false); });
    }

    RepairOutcome Repair(bool verifyOnly) {
        TDataCursor cursor(tables_->Directory());
        cursor.SetTableName(kTable);
        cursor.SetExclusive(true);
        std::vector<std::string> lines;
        cursor.SetRepairLogEvent([&](const std::string& line) { lines.push_back(line); });
        RepairOutcome outcome;
        outcome.Fixed = cursor.RepairTable(verifyOnly, false);
        if (lines.size() >= 2) outcome.Findings.assign(lines.begin() + 1, lines.end() - 1);
        return outcome;
    }

    // The repair answers that it fixed everything (its first finding the one given, if any), and
    // the table opens sound with its three records and their notes.
    void ExpectRepairedWhole(const std::string& firstFinding = {}) {
        const RepairOutcome repaired = Repair(false);
        EXPECT_TRUE(repaired.Fixed);
        if (!firstFinding.empty()) {
            ASSERT_FALSE(repaired.Findings.empty());
            EXPECT_EQ(repaired.Findings.front(), firstFinding);
        }
        auto cursor = Open(kTable);
        ExpectConsistent(*cursor);
        EXPECT_EQ(cursor->GetRecordCount(), 3);
        ExpectNotes(*cursor, {10, 20, 30}, kSeedNote);
    }

    void ExpectNotes(TDataCursor& cursor, const std::vector<std::int32_t>& ids,
                     const std::string& note) {
        for (std::int32_t id : ids) {
            SCOPED_TRACE(id);
            const std::optional<TBuffer> record = Find(cursor, id);
            ASSERT_TRUE(record.has_value());
            EXPECT_EQ(BlobOf(cursor, *record), note);
        }
    }
};

// ---- the index header -------------------------------------------------------------------------

TEST_F(DamagedTableTest, IndexFileCutInsideItsHeaderIsACorruptFile) {
    for (std::uintmax_t size : {0, 1, 100, kIndexPageSize - 1}) {
        SCOPED_TRACE(size);
        std::filesystem::resize_file(FileName(".IDX"), size);
        EXPECT_EQ(CodeOf([&] { Open(kTable); }), errHeaderCorrupt);
        // The index definitions went with the header: the table is left in physical order.
        EXPECT_TRUE(Repair(false).Fixed);
        auto cursor = Open(kTable);
        ExpectConsistent(*cursor);
        EXPECT_EQ(cursor->GetRecordCount(), 3);
    }
}

// The repair rebuilds every tree in the current format, whatever version byte it found.
TEST_F(DamagedTableTest, IndexFileOfAnotherVersionOpensAfterARepair) {
    Patch(".IDX", 8, {7});
    EXPECT_EQ(CodeOf([&] { Open(kTable); }), errWrongVersion);
    const std::vector<std::uint8_t> damaged = Bytes(".IDX");
    Repair(true);
    EXPECT_EQ(Bytes(".IDX"), damaged);
    ExpectRepairedWhole();
}

// Without its language the keys cannot be built in their order: the repair refuses, as the open
// does, and leaves the files as they were.
TEST_F(DamagedTableTest, RepairRefusesATableWhoseLanguageIsNotInstalled) {
    std::vector<std::uint8_t> image = Bytes(".DAT");
    image.resize(kDataHeaderSize);
    TDataHeader header = DecodeDataHeader(image);
    header.LanguageID = 0x7EEE;
    EncodeDataHeader(header, image);
    Patch(".DAT", 0, image);
    const std::vector<std::uint8_t> data = Bytes(".DAT");
    const std::vector<std::uint8_t> index = Bytes(".IDX");

    EXPECT_EQ(CodeOf([&] { Open(kTable); }), errLanguageNotAvailable);
    EXPECT_EQ(CodeOf([&] { Repair(false); }), errLanguageNotAvailable);
    EXPECT_EQ(Bytes(".DAT"), data);
    EXPECT_EQ(Bytes(".IDX"), index);
}

// A damaged length byte gives a field a name of 205 characters: the finding still ends as one,
// though the log keeps 255 characters of a line.
TEST_F(DamagedTableTest, FieldNameMadeLongByItsLengthByteIsAFinding) {
    std::vector<std::uint8_t> data = Bytes(".DAT");
    const std::vector<std::uint8_t> stored = {4, 'N', 'a', 'm', 'e'};
    const auto at = std::search(data.begin(), data.end(), stored.begin(), stored.end());
    ASSERT_NE(at, data.end());
    Patch(".DAT", at - data.begin(), {205});
    data = Bytes(".DAT");

    const RepairOutcome verified = Repair(true);
    ASSERT_FALSE(verified.Findings.empty());
    EXPECT_TRUE(
        verified.Findings.front().starts_with("Invalid field name (too long) for field Name"));
    for (const std::string& line : verified.Findings) {
        EXPECT_LE(line.size(), 255u);
        EXPECT_TRUE(line.ends_with("error not fixed")) << line;
    }
    EXPECT_EQ(Bytes(".DAT"), data);

    EXPECT_TRUE(Repair(false).Fixed);
    EXPECT_EQ(CodeOf([&] { Open(kTable); }), 0);
}

// A field of unknown type leaves the record size unknown. Going on with the size the other fields
// give would cut the file and read every record at the wrong place: the repair reports, changes
// nothing and answers false.
TEST_F(DamagedTableTest, RepairOfAFieldOfUnknownTypeChangesNothing) {
    const std::int64_t noteType = kDataHeaderSize + (kNote - 1) * kFieldDescriptorSize + 84;
    Patch(".DAT", noteType, {fldUnknown});
    const std::vector<std::uint8_t> data = Bytes(".DAT");
    const std::vector<std::uint8_t> index = Bytes(".IDX");
    const std::vector<std::uint8_t> blob = Bytes(".BLB");

    const RepairOutcome repaired = Repair(false);
    EXPECT_FALSE(repaired.Fixed);
    ASSERT_FALSE(repaired.Findings.empty());
    EXPECT_EQ(repaired.Findings.front(),
              "Invalid field data type (unknown) for field Note in table header, error cannot be "
              "fixed");
    for (const std::string& line : repaired.Findings) EXPECT_FALSE(line.ends_with("error fixed"));
    EXPECT_EQ(Bytes(".DAT"), data);
    EXPECT_EQ(Bytes(".IDX"), index);
    EXPECT_EQ(Bytes(".BLB"), blob);

    Patch(".DAT", noteType, {fldBlob});
    auto cursor = Open(kTable);
    ExpectConsistent(*cursor);
    ExpectNotes(*cursor, {10, 20, 30}, kSeedNote);
}

// No field count, and a first descriptor that does not tell one either.
TEST_F(DamagedTableTest, RepairOfATableWithoutFieldsChangesNothing) {
    const std::int64_t firstFieldNumber = kDataHeaderSize;
    ASSERT_EQ(Bytes(".DAT")[firstFieldNumber], 1);
    Patch(".DAT", kFieldCountAt, {0, 0});
    Patch(".DAT", firstFieldNumber, {7});
    EXPECT_EQ(CodeOf([&] { Open(kTable); }), errHeaderCorrupt);
    const std::vector<std::uint8_t> data = Bytes(".DAT");

    const RepairOutcome repaired = Repair(false);
    EXPECT_FALSE(repaired.Fixed);
    EXPECT_EQ(repaired.Findings.front(),
              "Invalid field count in table header, error cannot be fixed");
    EXPECT_EQ(Bytes(".DAT"), data);

    Patch(".DAT", kFieldCountAt, {5, 0});
    Patch(".DAT", firstFieldNumber, {1});
    auto cursor = Open(kTable);
    ExpectConsistent(*cursor);
    ExpectNotes(*cursor, {10, 20, 30}, kSeedNote);
}

// A field count damaged to one the descriptors contradict: past the descriptors the file holds
// or past 1,024 the open cannot read the table, and within them it would read every record at
// the wrong place. The descriptors, numbered in turn, with the header's record size, tell the
// count: a repair writes it, and every record is there again.
TEST_F(DamagedTableTest, FieldCountTheDescriptorsContradictIsMendedFromThem) {
    for (const std::uint16_t count : {0, 1, 4, 6, 1024, 1025, 0xFFFF}) {
        SCOPED_TRACE(count);
        SetUp();  // a fresh table in a fresh folder
        Patch(".DAT", kFieldCountAt,
              {static_cast<std::uint8_t>(count & 0xFF), static_cast<std::uint8_t>(count >> 8)});
        EXPECT_NE(CodeOf([&] { Open(kTable); }), 0);
        const std::vector<std::uint8_t> data = Bytes(".DAT");
        const std::string finding = "Invalid field count " + std::to_string(count) +
                                    " in table header, the field descriptors tell 5";

        const RepairOutcome verified = Repair(true);
        EXPECT_TRUE(verified.Fixed);
        EXPECT_EQ(verified.Findings, std::vector<std::string>{finding + ", error not fixed"});
        EXPECT_EQ(Bytes(".DAT"), data);

        ExpectRepairedWhole(finding + ", error fixed");
    }
}

// The scrambled flag set by damage on a table that is not scrambled: the open would read every
// descriptor unscrambled into nonsense. Read as they are, the descriptors tell the table.
TEST_F(DamagedTableTest, ScrambledFlagTheDescriptorsContradictIsMended) {
    constexpr std::int64_t kScrambledFlagAt = 86;
    Patch(".DAT", kScrambledFlagAt, {78});
    EXPECT_NE(CodeOf([&] { Open(kTable); }), 0);
    const std::vector<std::uint8_t> data = Bytes(".DAT");

    const RepairOutcome verified = Repair(true);
    EXPECT_EQ(verified.Findings, std::vector<std::string>{
                                     "Invalid scrambled flag in table header, error not fixed"});
    EXPECT_EQ(Bytes(".DAT"), data);
    ExpectRepairedWhole("Invalid scrambled flag in table header, error fixed");
}

// A data file cut inside its header or its field descriptors lost every record with them, and
// no descriptor tells the fields that are gone: verification and repair say so, raise nothing
// and leave every file as it was.
TEST_F(DamagedTableTest, DataFileCutInsideItsHeaderOrDescriptorsIsBeyondRepair) {
    const std::string beyond =
        ": the table cannot be repaired and its files are kept as they are, error cannot be fixed";
    const std::string inDescriptors =
        ", inside the field descriptors its header counts, which end at byte 3967" + beyond;
    const struct {
        std::uintmax_t size;
        std::string finding;
    } cases[] = {
        {0, "Data file cut short at byte 0, inside its header" + beyond},
        {100, "Data file cut short at byte 100, inside its header" + beyond},
        {kDataHeaderSize, "Data file cut short at byte 127" + inDescriptors},
        {2431, "Data file cut short at byte 2431" + inDescriptors},
        {3966, "Data file cut short at byte 3966" + inDescriptors},
    };
    ASSERT_EQ(DataAreaOffset(5), 3967u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        SetUp();
        std::filesystem::resize_file(FileName(".DAT"), c.size);
        EXPECT_NE(CodeOf([&] { Open(kTable); }), 0);
        const std::vector<std::uint8_t> data = Bytes(".DAT");
        const std::vector<std::uint8_t> index = Bytes(".IDX");
        const std::vector<std::uint8_t> blob = Bytes(".BLB");
        for (const bool verifyOnly : {true, false}) {
            RepairOutcome outcome;
            EXPECT_EQ(CodeOf([&] { outcome = Repair(verifyOnly); }), 0);
            EXPECT_EQ(outcome.Fixed, verifyOnly);
            EXPECT_EQ(outcome.Findings, std::vector<std::string>{c.finding});
            EXPECT_EQ(Bytes(".DAT"), data);
            EXPECT_EQ(Bytes(".IDX"), index);
            EXPECT_EQ(Bytes(".BLB"), blob);
        }
    }
}

// Keys are built from as many field numbers as the count says: a count above the numbers given
// would build one from field number 0.
TEST_F(DamagedTableTest, IndexCountingMoreFieldsThanItNamesIsACorruptHeader) {
    ChangeIndexDescriptor(1, [](TIndexDescriptor& byName) {
        ASSERT_EQ(byName.FieldCount, 1);
        byName.FieldCount = 2;
    });

    EXPECT_EQ(CodeOf([&] { Open(kTable); }), errHeaderCorrupt);
    EXPECT_TRUE(Repair(false).Fixed);
    auto cursor = Open(kTable);
    EXPECT_EQ(cursor->GetIndexDesc(1).FieldCount, 1);
    ExpectConsistent(*cursor);
}

// A verification reads the records by the damaged descriptors: a BLOB field whose stored size or
// offset leaves no room for its reference is not read past its place. The repair puts
// the descriptor right, and every value is there again.
TEST_F(DamagedTableTest, BlobFieldWithoutRoomForItsReferenceIsVerifiedAndRepaired) {
    const std::int64_t note = kDataHeaderSize + (kNote - 1) * kFieldDescriptorSize;
    const struct {
        const char* name;
        std::int64_t at;
        std::vector<std::uint8_t> bytes;
    } damages[] = {{"StoredSize", note + 88, {0}}, {"Offset", note + 90, {0x60, 0xEA}}};
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        Patch(".DAT", damage.at, damage.bytes);
        const std::vector<std::uint8_t> data = Bytes(".DAT");
        const RepairOutcome verified = Repair(true);
        EXPECT_TRUE(verified.Fixed);
        EXPECT_EQ(Bytes(".DAT"), data);

        ExpectRepairedWhole();
    }
}

// A field that damage made a BLOB (type byte 84) or a calculated one (byte 247) leaves the unique
// index over it with a field no key can be built from. The open refuses the table; the repair
// takes the field out of the index (and the index, left without fields, away), so that the
// repaired table opens.
TEST_F(DamagedTableTest, IndexOverAFieldNoKeyCanHoldIsRemovedByTheRepair) {
    const std::int64_t code = kDataHeaderSize + (kCode - 1) * kFieldDescriptorSize;
    const struct {
        const char* name;
        std::int64_t at;
        std::uint8_t value;
    } damages[] = {{"Blob", code + 84, fldBlob}, {"Calculated", code + 247, 1}};
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        SetUp();  // a fresh table in a fresh folder
        Patch(".DAT", damage.at, {damage.value});
        const RepairOutcome repaired = Repair(false);
        EXPECT_TRUE(repaired.Fixed);
        EXPECT_NE(std::find(repaired.Findings.begin(), repaired.Findings.end(),
                            "Invalid field number 5 in index ByCode, field removed from index"),
                  repaired.Findings.end());
        auto cursor = Open(kTable);
        EXPECT_EQ(cursor->GetIndexCount(), 1);
        ExpectConsistent(*cursor);
    }
}

// A record deleted for its taken unique key joins the deleted records in "Sys Deleted": its id,
// checked among the active ones, may be one a deleted record already has.
TEST_F(DamagedTableTest, RecordDeletedForATakenKeyGetsAnIdNoDeletedRecordHas) {
    std::int64_t recordFour = 0;
    std::size_t codeAt = 0;
    {
        auto cursor = Open(kTable);
        ASSERT_EQ(Insert(*cursor, 40, kSeedNote), 0);
        cursor->DeleteRecord(Find(*cursor, 20)->data(), false);  // physical record 2, id 2
        recordFour = static_cast<std::int64_t>(
            RecordFileOffset(cursor->GetFieldCount(), cursor->GetRecordSize(), 4));
        codeAt = cursor->GetFieldDesc(kCode).Offset + 1u;
    }
    // Record 40 takes the id of the deleted record and the code of record 10.
    std::vector<std::uint8_t> value(4);
    PutI32(value, 0, 2);
    Patch(".DAT", recordFour + static_cast<std::int64_t>(kRecordIdOffset), value);
    PutI32(value, 0, 1010);
    Patch(".DAT", recordFour + static_cast<std::int64_t>(codeAt), value);

    const RepairOutcome repaired = Repair(false);
    EXPECT_TRUE(repaired.Fixed);
    auto cursor = Open(kTable);
    ExpectConsistent(*cursor);
    EXPECT_EQ(cursor->GetRecordCount(), 2);
    ExpectNotes(*cursor, {10, 30}, kSeedNote);
}

// A compression no page format knows would stop the index at its first use; the open refuses it
// and the repair rebuilds the tree without compression.
TEST_F(DamagedTableTest, IndexOfAnUnknownCompressionIsRebuiltWithout) {
    ChangeIndexDescriptor(2, [](TIndexDescriptor& byCode) {
        byCode.Compression = static_cast<TIndexCompression>(16);
    });

    EXPECT_EQ(CodeOf([&] { Open(kTable); }), errHeaderCorrupt);
    ExpectRepairedWhole();
    EXPECT_EQ(Open(kTable)->GetIndexDesc(2).Compression, icNone);
}

// A record count far beyond any file (the top byte of next record damaged) is refused by the
// open without lock sets sized by it, and the repair measures the records again.
TEST_F(DamagedTableTest, RecordCountBeyondAnyFileIsRefusedAndRepaired) {
    constexpr std::int64_t kNextRecordTopByte = 16;
    Patch(".DAT", kNextRecordTopByte, {0x60});
    EXPECT_EQ(CodeOf([&] { Open(kTable); }), errHeaderCorrupt);
    ExpectRepairedWhole();
}

// Damage that marks the memo field calculated takes its place out of the record; the repair lays
// the records out anew. A calculated field's place then follows the record in the cursor's
// buffer, and its BLOB opens empty there instead of being read past the record.
TEST_F(DamagedTableTest, CalculatedBlobFieldIsNotReadPastTheRecord) {
    const std::int64_t noteCalculated = kDataHeaderSize + (kNote - 1) * kFieldDescriptorSize + 247;
    Patch(".DAT", noteCalculated, {1});
    EXPECT_TRUE(Repair(false).Fixed);
    auto cursor = Open(kTable);
    ExpectConsistent(*cursor);
    EXPECT_GE(cursor->GetFieldDesc(kNote).Offset, cursor->GetRecordSize() - 9u);
    cursor->SetIndexNumber(TDataCursor::kPhysicalOrder);
    cursor->First();
    TBuffer record(cursor->GetRecordSize());
    int visited = 0;
    while (cursor->Next(record.data()) == 0) {
        ++visited;
        EXPECT_EQ(BlobOf(*cursor, record), "");
    }
    EXPECT_GT(visited, 0);
}

struct HeaderDamage {
    const char* Name;
    int Slot;
    void (*Change)(TIndexDescriptor&);
    std::vector<std::string> Verified;
    std::vector<std::string> Repaired;
};

// Slot 1 is "ByName" over Name (key 11 + 4 for the id), slot 2 the unique "ByCode" over Code.
const HeaderDamage kHeaderDamages[] = {
    {"InvalidName",
     1,
     [](TIndexDescriptor& d) { d.Name = "9th"; },
     {"Invalid index name for index 9th, error not fixed"},
     {"Invalid index name for index 9th, error fixed"}},
    {"DuplicateName",
     2,
     [](TIndexDescriptor& d) { d.Name = "BYNAME"; },
     {"Duplicate index name for index ByName, error not fixed"},
     {"Duplicate index name for index ByName, error fixed"}},
    {"KeyLength",
     2,
     [](TIndexDescriptor& d) { d.KeyLength = 77; },
     {"Invalid key size of 77 for index ByCode, error not fixed"},
     {"Invalid key size of 77 for index ByCode, error fixed"}},
    {"FieldNumber",
     1,
     [](TIndexDescriptor& d) {
         d.FieldNumbers[1] = 9;
         d.FieldCount = 2;
     },
     {"Invalid field number 9 in index ByName, error not fixed"},
     {"Invalid field number 9 in index ByName, field removed from index"}},
};

void PrintTo(const HeaderDamage& damage, std::ostream* out) {
    *out << damage.Name;
}

class IndexHeaderDamageTest : public DamagedTableTest,
                              public ::testing::WithParamInterface<HeaderDamage> {};

// A verification works on a copy of the header and fixes nothing, and says so on every line.
TEST_P(IndexHeaderDamageTest, FindingsAreNotFixedByAVerification) {
    const HeaderDamage& damage = GetParam();
    ChangeIndexDescriptor(damage.Slot, damage.Change);
    const std::vector<std::uint8_t> damaged = Bytes(".IDX");

    EXPECT_EQ(Repair(true).Findings, damage.Verified);
    EXPECT_EQ(Bytes(".IDX"), damaged);
    const RepairOutcome repaired = Repair(false);
    EXPECT_TRUE(repaired.Fixed);
    EXPECT_EQ(repaired.Findings, damage.Repaired);
    auto cursor = Open(kTable);
    ExpectConsistent(*cursor);
}

INSTANTIATE_TEST_SUITE_P(Damages, IndexHeaderDamageTest, ::testing::ValuesIn(kHeaderDamages),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- the BLOB free chain ----------------------------------------------------------------------

// Deleting record 20 puts its two blocks on the free chain (head: its second block, then its
// first); the patch makes the first lead back to the second. A value taking blocks from that
// chain must stop at the block it already handed out rather than write over it.
// From the damaged-table fuzzer: the data header counts no BLOB field, so the table opens without
// its BLOB file, which is cut inside its header. The repair mends the count; it must then check
// that file too (rebuilding its header from what is left) rather than claim success for a table
// that does not open.
TEST_F(DamagedTableTest, BlobFileNamedOnlyByTheMendedHeaderIsRepairedToo) {
    std::vector<std::uint8_t> image = Bytes(".DAT");
    image.resize(kDataHeaderSize);
    TDataHeader header = DecodeDataHeader(image);
    header.BlobFieldCount = 0;
    EncodeDataHeader(header, image);
    Patch(".DAT", 0, image);
    std::filesystem::resize_file(FileName(".BLB"), 245);

    const RepairOutcome repaired = Repair(false);
    EXPECT_TRUE(repaired.Fixed);
    auto cursor = Open(kTable);
    ExpectConsistent(*cursor);
    EXPECT_EQ(cursor->GetRecordCount(), 3);
    ExpectNotes(*cursor, {10, 20, 30}, "");
}

TEST_F(DamagedTableTest, FreeChainLoopingThroughTwoBlocksIsNotReused) {
    {
        auto cursor = Open(kTable);
        cursor->DeleteRecord(Find(*cursor, 20)->data(), false);
    }
    const std::vector<std::uint8_t> blob = Bytes(".BLB");
    const std::int32_t head = GetI32(blob, kBlobFreeHeadAt);
    const std::int32_t second =
        DecodeBlockHeader(std::span(blob).subspan(static_cast<std::size_t>(head))).NextBlock;
    ASSERT_NE(head, 0);
    ASSERT_NE(second, 0);
    TBlockHeader looped =
        DecodeBlockHeader(std::span(blob).subspan(static_cast<std::size_t>(second)));
    ASSERT_EQ(looped.NextBlock, 0);
    looped.NextBlock = head;
    std::vector<std::uint8_t> image(kBlockHeaderSize);
    EncodeBlockHeader(looped, image);
    Patch(".BLB", second, image);

    const std::string small(100, 's');
    {
        auto cursor = Open(kTable);
        ASSERT_EQ(Insert(*cursor, 40, small), 0);  // takes the head block
        EXPECT_EQ(Insert(*cursor, 50, kSeedNote), errBlobBlocksCorrupt);
        EXPECT_FALSE(Find(*cursor, 50).has_value());
        ExpectNotes(*cursor, {40}, small);
        ExpectNotes(*cursor, {10, 30}, kSeedNote);
    }

    EXPECT_TRUE(Repair(false).Fixed);
    auto cursor = Open(kTable);
    ASSERT_EQ(Insert(*cursor, 50, kSeedNote), 0);
    ExpectNotes(*cursor, {40}, small);
    ExpectNotes(*cursor, {10, 30, 50}, kSeedNote);
    ExpectConsistent(*cursor);
}

}  // namespace
}  // namespace koralind::engine::damaged_testing

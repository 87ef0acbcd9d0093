// Verification and repair of tables damaged by patching their files: the log lines, the
// repaired table passing the consistency check, and a verification leaving every byte alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/format/blob_format.h"
#include "engine/format/data_header.h"
#include "engine/format/index_format.h"
#include "engine/format/record_layout.h"
#include "tests/engine/cursor/editing_fixture.h"
#include "tests/engine/data/data_file_test_support.h"

namespace koralind::engine::repair_testing {
namespace {

using editing_testing::CodeOf;
using editing_testing::EditingFixture;
using editing_testing::ItemsLayout;
using editing_testing::kCode;
using editing_testing::kName;
using editing_testing::kNote;
using editing_testing::TBuffer;

constexpr const char* kTable = "items";

struct RepairResult {
    bool Fixed = false;
    std::vector<std::string> Lines;  // the start and end lines left out
    std::string First;
    std::string Last;
    std::vector<std::int32_t> Percents;
};

// The tests' helpers are public so that the rows of the damage table can patch and look.
class RepairFixture : public EditingFixture {
public:
    void SetUp() override {
        EditingFixture::SetUp();
        tables_->Create(kTable, ItemsLayout());
        auto cursor = Open(kTable);
        for (std::int32_t n = 1; n <= 3; ++n) {
            TBuffer record = Item(*cursor, n * 10, "N" + std::to_string(n), n, 100 + n);
            PutBlob(*cursor, record, std::string(700, static_cast<char>('a' + n)));
            cursor->InsertRecord(record.data(), false);
        }
        fieldCount_ = cursor->GetFieldCount();
        recordSize_ = cursor->GetRecordSize();
        noteOffset_ = cursor->GetFieldDesc(kNote).Offset;
        codeOffset_ = cursor->GetFieldDesc(kCode).Offset;
    }

    std::string FileName(const char* extension) const {
        return tables_->Folder() + "/" + kTable + extension;
    }

    std::vector<std::uint8_t> Bytes(const char* extension) const {
        return testing::FileBytes(FileName(extension), false);
    }

    std::int64_t RecordAt(std::int32_t number) const {
        return static_cast<std::int64_t>(RecordFileOffset(fieldCount_, recordSize_, number));
    }

    void PatchRecord(std::int32_t number, std::size_t at, const std::vector<std::uint8_t>& bytes) {
        testing::PatchFile(FileName(".DAT"), RecordAt(number) + static_cast<std::int64_t>(at),
                           bytes, false);
    }

    void PatchInt(std::int32_t number, std::size_t at, std::int32_t value) {
        std::vector<std::uint8_t> bytes(4);
        PutI32(bytes, 0, value);
        PatchRecord(number, at, bytes);
    }

    void SetLastAutoInc(std::int32_t value) {
        ChangeDataHeader([value](TDataHeader& header) { header.LastAutoInc = value; });
    }

    void ChangeDataHeader(const std::function<void(TDataHeader&)>& change) {
        std::vector<std::uint8_t> image = Bytes(".DAT");
        image.resize(kDataHeaderSize);
        TDataHeader header = DecodeDataHeader(image);
        change(header);
        EncodeDataHeader(header, image);
        testing::PatchFile(FileName(".DAT"), 0, image, false);
    }

    // The total size stored in the first block of the record's note.
    void PatchNoteTotalSize(std::int32_t number, std::int32_t total) {
        const std::vector<std::uint8_t> record = Bytes(".DAT");
        const std::int32_t first =
            GetI32(record, static_cast<std::size_t>(RecordAt(number)) + noteOffset_ + 1);
        std::vector<std::uint8_t> image(kBlockHeaderSize);
        const std::vector<std::uint8_t> blobs = Bytes(".BLB");
        std::copy_n(blobs.begin() + first, kBlockHeaderSize, image.begin());
        TBlockHeader header = DecodeBlockHeader(image);
        header.TotalSize = total;
        EncodeBlockHeader(header, image);
        testing::PatchFile(FileName(".BLB"), first, image, false);
    }

    void TruncateIndexFile() {
        const auto size = std::filesystem::file_size(FileName(".IDX"));
        ASSERT_GT(size, std::uintmax_t{kIndexPageSize} * 2);
        std::filesystem::resize_file(FileName(".IDX"), kIndexPageSize + kIndexPageSize / 2);
    }

    RepairResult Repair(bool verifyOnly, bool afterUpgrade = false,
                        const std::function<void(TDataCursor&)>& setup = {}) {
        TDataCursor cursor(tables_->Directory());
        cursor.SetTableName(kTable);
        cursor.SetExclusive(true);
        if (setup) setup(cursor);
        RepairResult result;
        std::vector<std::string> all;
        cursor.SetRepairLogEvent([&](const std::string& line) { all.push_back(line); });
        cursor.SetRepairProgressEvent(
            [&](std::int32_t, std::int32_t percent) { result.Percents.push_back(percent); });
        result.Fixed = cursor.RepairTable(verifyOnly, afterUpgrade);
        EXPECT_FALSE(cursor.IsOpen());
        EXPECT_GE(all.size(), 2u);
        result.First = all.front();
        result.Last = all.back();
        result.Lines.assign(all.begin() + 1, all.end() - 1);
        return result;
    }

    void ExpectConsistentAfterRepair() {
        auto cursor = Open(kTable);
        ExpectConsistent(*cursor);
    }

    std::unique_ptr<TDataCursor> OpenItems() { return Open(kTable); }
    using EditingFixture::Find;
    using EditingFixture::Item;
    using EditingFixture::PutBlob;
    using EditingFixture::TextOf;

    static std::string NoteOf(TDataCursor& cursor, std::int32_t key) {
        return BlobOf(cursor, *Find(cursor, key));
    }

    static std::int32_t IdOf(TDataCursor& cursor, std::int32_t key) {
        const std::optional<TBuffer> record = Find(cursor, key);
        return record ? TDataCursor::GetRecordID(record->data()) : -1;
    }

    std::uint16_t fieldCount_ = 0;
    std::uint16_t recordSize_ = 0;
    std::size_t noteOffset_ = 0;
    std::size_t codeOffset_ = 0;
};

class TableRepairTest : public RepairFixture {};

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

TEST_F(TableRepairTest, SoundTableVerifiesAndRepairsWithOnlyStartAndEndLines) {
    for (bool verifyOnly : {true, false}) {
        SCOPED_TRACE(verifyOnly);
        const RepairResult result = Repair(verifyOnly);
        const std::string kind = verifyOnly ? "Verification" : "Repair";
        EXPECT_TRUE(result.Fixed);
        EXPECT_TRUE(StartsWith(result.First, kind + " of table items.DAT started at "))
            << result.First;
        EXPECT_TRUE(StartsWith(result.Last, kind + " of table items.DAT completed at "))
            << result.Last;
        EXPECT_TRUE(result.Lines.empty()) << result.Lines.front();
        EXPECT_EQ(result.Percents, (std::vector<std::int32_t>{33, 66, 100}));
        ExpectConsistentAfterRepair();
    }
    auto cursor = Open(kTable);
    EXPECT_EQ(cursor->GetRecordCount(), 3);
    EXPECT_EQ(BlobOf(*cursor, *Find(*cursor, 20)), std::string(700, 'c'));
}

// A deleted record keeps the reference to chains its deletion freed; those blocks now lie in the
// free chain or hold other values, and are no fault of the table.
TEST_F(TableRepairTest, DeletedRecordsWithMultiBlockMemosVerifyClean) {
    {
        auto cursor = OpenItems();
        cursor->DeleteRecord(Find(*cursor, 20)->data(), false);
        cursor->DeleteRecord(Find(*cursor, 30)->data(), false);
        // A new value takes over part of the freed blocks.
        TBuffer record = Item(*cursor, 40, "N4", 4, 104);
        PutBlob(*cursor, record, std::string(300, 'z'));
        cursor->InsertRecord(record.data(), false);
    }
    for (bool verifyOnly : {true, false}) {
        SCOPED_TRACE(verifyOnly);
        const RepairResult result = Repair(verifyOnly);
        EXPECT_TRUE(result.Fixed);
        EXPECT_TRUE(result.Lines.empty()) << result.Lines.front();
    }
    auto cursor = OpenItems();
    ExpectConsistent(*cursor);
    EXPECT_EQ(NoteOf(*cursor, 10), std::string(700, 'b'));
    EXPECT_EQ(NoteOf(*cursor, 40), std::string(300, 'z'));
}

TEST_F(TableRepairTest, GuardsRefuseBeforeTouchingTheTable) {
    TDataCursor shared(tables_->Directory());
    shared.SetTableName(kTable);
    EXPECT_EQ(CodeOf([&] { shared.RepairTable(true, false); }), errMustBeExclusive);

    TDataCursor readOnly(tables_->Directory());
    readOnly.SetTableName(kTable);
    readOnly.SetExclusive(true);
    readOnly.SetReadOnly(true);
    EXPECT_EQ(CodeOf([&] { readOnly.RepairTable(false, false); }), errAccessDenied);
    EXPECT_TRUE(readOnly.RepairTable(true, false));

    auto open = Open(kTable);
    EXPECT_EQ(CodeOf([&] { open->RepairTable(true, false); }), errTableInUse);
}

TEST_F(TableRepairTest, RunsSilentlyWithoutCallbacks) {
    SetLastAutoInc(1);
    TDataCursor cursor(tables_->Directory());
    cursor.SetTableName(kTable);
    cursor.SetExclusive(true);
    EXPECT_TRUE(cursor.RepairTable(false, false));
    auto open = Open(kTable);
    EXPECT_EQ(open->GetLastAutoIncValue(), 3);
}

// After an upgrade the records' BLOB ids are new: the chains take them over instead of losing
// their values.
TEST_F(TableRepairTest, AfterUpgradeBlobChainsTakeTheRecordsIds) {
    PatchInt(1, noteOffset_ + 5, 999);
    const RepairResult result = Repair(false, true);
    EXPECT_TRUE(result.Fixed);
    EXPECT_TRUE(result.Lines.empty()) << result.Lines.front();
    auto cursor = OpenItems();
    ExpectConsistent(*cursor);
    EXPECT_EQ(NoteOf(*cursor, 10), std::string(700, 'b'));
    cursor->Close();
    EXPECT_TRUE(Repair(true).Lines.empty());
}

// The open of a table without an index file makes an empty one; a verification takes it away
// again, a repair keeps it and fills "Sys Deleted".
TEST_F(TableRepairTest, MissingIndexFileStaysMissingAfterVerification) {
    std::filesystem::remove(FileName(".IDX"));
    const auto data = Bytes(".DAT");
    const RepairResult verified = Repair(true);
    EXPECT_EQ(verified.Lines, (std::vector<std::string>{"Index file missing, error not fixed"}));
    EXPECT_FALSE(std::filesystem::exists(FileName(".IDX")));
    EXPECT_EQ(Bytes(".DAT"), data);

    const RepairResult repaired = Repair(false);
    EXPECT_TRUE(repaired.Fixed);
    EXPECT_EQ(repaired.Lines, (std::vector<std::string>{"Index file missing, error fixed"}));
    auto cursor = OpenItems();
    ExpectConsistent(*cursor);
    EXPECT_EQ(cursor->GetRecordCount(), 3);
}

// Too short for its header page, the index file keeps the table from opening: a verification
// says so with the open's error and changes nothing, a repair makes the file anew.
TEST_F(TableRepairTest, IndexFileShorterThanItsHeaderIsMadeAnew) {
    std::filesystem::resize_file(FileName(".IDX"), 100);
    const auto index = Bytes(".IDX");
    EXPECT_NE(CodeOf([&] { Repair(true); }), 0);
    EXPECT_EQ(Bytes(".IDX"), index);

    const RepairResult repaired = Repair(false);
    EXPECT_TRUE(repaired.Fixed);
    EXPECT_EQ(repaired.Lines, (std::vector<std::string>{"Index file missing, error fixed"}));
    auto cursor = OpenItems();
    ExpectConsistent(*cursor);
    EXPECT_EQ(cursor->GetRecordCount(), 3);
}

// A scrambled table is repaired only with its password, and what the repair rewrites reads back
// through it.
TEST_F(TableRepairTest, ScrambledTableNeedsItsPassword) {
    editing_testing::TableLayout layout = ItemsLayout();
    layout.Password = "secret";
    tables_->Create("safe", layout);
    tables_->Session().AddPassword("secret");
    {
        auto cursor = Open("safe");
        for (std::int32_t n = 1; n <= 3; ++n) {
            TBuffer record = Item(*cursor, n * 10, "N", n, 100 + n);
            PutBlob(*cursor, record, std::string(600, 'x'));
            cursor->InsertRecord(record.data(), false);
        }
    }
    tables_->Session().RemoveAllPasswords();
    TDataCursor repair(tables_->Directory());
    repair.SetTableName("safe");
    repair.SetExclusive(true);
    EXPECT_EQ(CodeOf([&] { repair.RepairTable(false, false); }), errPasswordRequired);

    tables_->Session().AddPassword("secret");
    std::vector<std::string> lines;
    repair.SetRepairLogEvent([&](const std::string& line) { lines.push_back(line); });
    EXPECT_TRUE(repair.RepairTable(false, false));
    EXPECT_EQ(lines.size(), 2u);
    auto cursor = Open("safe");
    ExpectConsistent(*cursor);
    EXPECT_EQ(BlobOf(*cursor, *Find(*cursor, 20)), std::string(600, 'x'));
}

// Enough records for trees of several levels and for the page and record caches to write back
// in the middle of the rebuild.
TEST_F(TableRepairTest, RepairOfALargerTableRebuildsDeepTrees) {
    {
        auto cursor = OpenItems();
        for (std::int32_t n = 4; n <= 2000; ++n) {
            TBuffer record = Item(*cursor, n * 10, "N" + std::to_string(n % 97), n, 100 + n);
            cursor->InsertRecord(record.data(), false);
        }
    }
    PatchInt(1500, kRecordIdOffset, 0);
    PatchInt(1800, codeOffset_ + 1, 100 + 7);
    TruncateIndexFile();
    const RepairResult result = Repair(false);
    // What the cut index file lacks comes first, what the rebuild meets last.
    ASSERT_GE(result.Lines.size(), 3u);
    EXPECT_EQ(result.Lines.front(), "Index file does not match data file, error fixed");
    EXPECT_EQ(std::vector<std::string>(result.Lines.end() - 2, result.Lines.end()),
              (std::vector<std::string>{
                  "Logical record ID for physical record # 1500 is invalid, error fixed",
                  "Error rebuilding index keys for physical record # 1800, error fixed but "
                  "physical record deleted"}));
    auto cursor = OpenItems();
    ExpectConsistent(*cursor);
    EXPECT_EQ(cursor->GetRecordCount(), 1999);
    EXPECT_EQ(IdOf(*cursor, 15000), 2001);
}

// One row per kind of damage: how the fresh table is damaged, the lines a verification and a
// repair log between their start and end lines, and what the repaired table holds. Both log first
// what the checks before any change find: the headers the open would refuse, the free-record
// list, and comparing the indexes with the records (IndexLines, worded as a verification words
// them: a repair reports them fixed, since it makes the headers anew, empties the list and
// rebuilds every index).
struct DamageCase {
    const char* Name;
    std::function<void(RepairFixture&)> Damage;
    std::vector<std::string> VerifyLines;
    std::vector<std::string> RepairLines;
    std::function<void(RepairFixture&, TDataCursor&)> ExpectRepaired;
    std::vector<std::string> IndexLines = {};
};

std::vector<std::string> IndexLinesThen(std::vector<std::string> indexLines, bool fixed,
                                        const std::vector<std::string>& lines) {
    if (fixed) {
        const std::string notFixed = "error not fixed";
        for (std::string& line : indexLines)
            line.replace(line.rfind(notFixed), notFixed.size(), "error fixed");
    }
    indexLines.insert(indexLines.end(), lines.begin(), lines.end());
    return indexLines;
}

// The lines of an index that lacks the keys of the three records.
std::vector<std::string> NoKeysLines(const std::string& index) {
    std::vector<std::string> lines;
    for (int number = 1; number <= 3; ++number)
        lines.push_back("No key in index " + index + " for physical record # " +
                        std::to_string(number) + ", error not fixed");
    return lines;
}

void PrintTo(const DamageCase& row, std::ostream* out) {
    *out << row.Name;
}

// A BLOB file cut inside its header, which every open refuses: the blocks went with the cut, so
// every record's note is lost and the rest of each record kept, and the file takes new values
// once its header is made anew.
DamageCase BlobFileCutInsideItsHeader(const char* name, std::uintmax_t length) {
    std::vector<std::string> verifyLines;
    std::vector<std::string> repairLines;
    for (int number = 1; number <= 3; ++number) {
        const std::string line =
            "Invalid BLOB offset into BLOB file for physical record # " + std::to_string(number);
        verifyLines.push_back(line + ", error not fixed");
        repairLines.push_back(line + ", error fixed");
    }
    return {name,
            [length](RepairFixture& t) {
                std::filesystem::resize_file(t.FileName(".BLB"), length);
                EXPECT_EQ(CodeOf([&] { t.OpenItems(); }), errHeaderCorrupt);
            },
            verifyLines,
            repairLines,
            [](RepairFixture&, TDataCursor& c) {
                EXPECT_EQ(c.GetRecordCount(), 3);
                for (std::int32_t n = 1; n <= 3; ++n) {
                    EXPECT_EQ(RepairFixture::NoteOf(c, n * 10), "");
                    EXPECT_EQ(RepairFixture::TextOf(c, *RepairFixture::Find(c, n * 10), kName),
                              "N" + std::to_string(n));
                }
                TBuffer record = *RepairFixture::Find(c, 20);
                RepairFixture::PutBlob(c, record, "again");
                c.ModifyRecord(record.data(), false, true);
                EXPECT_EQ(RepairFixture::NoteOf(c, 20), "again");
            },
            {"BLOB file header cut short at byte " + std::to_string(length) + ", error not fixed"}};
}

const std::vector<DamageCase>& DamageCases() {
    static const std::vector<DamageCase> cases = {
        {"RecordIdZero",
         [](RepairFixture& t) { t.PatchInt(2, kRecordIdOffset, 0); },
         {"Logical record ID for physical record # 2 is invalid, error not fixed"},
         {"Logical record ID for physical record # 2 is invalid, error fixed"},
         [](RepairFixture&, TDataCursor& c) {
             EXPECT_EQ(RepairFixture::IdOf(c, 20), 4);
             EXPECT_EQ(c.GetLastAutoIncValue(), 4);
         },
         {"Wrong key in index ByName for physical record # 2, error not fixed",
          "Wrong key in index Sys Deleted for physical record # 2, error not fixed"}},
        // The counter alone would hand record 2 the id record 1 has.
        {"RecordIdZeroBehindStaleCounter",
         [](RepairFixture& t) {
             t.PatchInt(2, kRecordIdOffset, 0);
             t.SetLastAutoInc(0);
         },
         {"Logical record ID for physical record # 2 is invalid, error not fixed",
          "Invalid next available record ID (auto-increment), error not fixed"},
         {"Logical record ID for physical record # 2 is invalid, error fixed",
          "Invalid next available record ID (auto-increment), error fixed"},
         [](RepairFixture&, TDataCursor& c) {
             EXPECT_EQ(RepairFixture::IdOf(c, 10), 1);
             EXPECT_EQ(RepairFixture::IdOf(c, 20), 4);
             EXPECT_EQ(RepairFixture::IdOf(c, 30), 3);
             EXPECT_EQ(c.GetLastAutoIncValue(), 4);
         },
         {"Wrong key in index ByName for physical record # 2, error not fixed",
          "Wrong key in index Sys Deleted for physical record # 2, error not fixed"}},
        {"StaleCounter",
         [](RepairFixture& t) { t.SetLastAutoInc(1); },
         {"Invalid next available record ID (auto-increment), error not fixed"},
         {"Invalid next available record ID (auto-increment), error fixed"},
         [](RepairFixture&, TDataCursor& c) { EXPECT_EQ(c.GetLastAutoIncValue(), 3); }},
        {"BlobReferenceIntoHeader",
         [](RepairFixture& t) { t.PatchInt(1, t.noteOffset_ + 1, 300); },
         {"Invalid BLOB offset into BLOB file for physical record # 1, error not fixed"},
         {"Invalid BLOB offset into BLOB file for physical record # 1, error fixed"},
         [](RepairFixture&, TDataCursor& c) {
             EXPECT_EQ(RepairFixture::NoteOf(c, 10), "");
             EXPECT_EQ(RepairFixture::NoteOf(c, 20), std::string(700, 'c'));
         }},
        {"BlobReferenceBeyondTheFile",
         [](RepairFixture& t) { t.PatchInt(2, t.noteOffset_ + 1, 512 * 1000); },
         {"Invalid BLOB offset into BLOB file for physical record # 2, error not fixed"},
         {"Invalid BLOB offset into BLOB file for physical record # 2, error fixed"},
         [](RepairFixture&, TDataCursor& c) { EXPECT_EQ(RepairFixture::NoteOf(c, 20), ""); }},
        {"NullBlobFieldNamingABlock",
         [](RepairFixture& t) { t.PatchRecord(3, t.noteOffset_, {kNullFlag}); },
         {"Invalid BLOB offset into BLOB file for physical record # 3, error not fixed"},
         {"Invalid BLOB offset into BLOB file for physical record # 3, error fixed"},
         [](RepairFixture&, TDataCursor& c) { EXPECT_EQ(RepairFixture::NoteOf(c, 30), ""); }},
        {"BlobReferenceOfADeletedRecord",
         [](RepairFixture& t) {
             {
                 auto cursor = t.OpenItems();
                 const TBuffer seen = *RepairFixture::Find(*cursor, 20);
                 cursor->DeleteRecord(seen.data(), false);
             }
             t.PatchRecord(2, t.noteOffset_, {kValueFlag});
             t.PatchInt(2, t.noteOffset_ + 1, 300);
         },
         {"Invalid BLOB offset into BLOB file for physical record # 2, error not fixed"},
         {"Invalid BLOB offset into BLOB file for physical record # 2, error fixed"},
         [](RepairFixture&, TDataCursor& c) { EXPECT_EQ(c.GetRecordCount(), 2); }},
        // The first block belongs to another value: the handler's own check reports it.
        {"BlobReferenceWithAnotherId",
         [](RepairFixture& t) { t.PatchInt(1, t.noteOffset_ + 5, 999); },
         {"Invalid BLOB offset in BLOB file for physical record # 1, error not fixed"},
         {"Invalid BLOB offset in BLOB file for physical record # 1, error fixed"},
         [](RepairFixture&, TDataCursor& c) {
             EXPECT_EQ(RepairFixture::NoteOf(c, 10), "");
             EXPECT_EQ(RepairFixture::NoteOf(c, 30), std::string(700, 'd'));
         }},
        // The index holds the record's old key; the collision itself shows only when the
        // repair rebuilds the keys.
        {"DuplicateUniqueKey",
         [](RepairFixture& t) { t.PatchInt(3, t.codeOffset_ + 1, 101); },
         {},
         {"Error rebuilding index keys for physical record # 3, error fixed but physical "
          "record deleted"},
         [](RepairFixture&, TDataCursor& c) {
             EXPECT_EQ(c.GetRecordCount(), 2);
             EXPECT_FALSE(RepairFixture::Find(c, 30));
             EXPECT_EQ(RepairFixture::IdOf(c, 10), 1);
         },
         {"Wrong key in index ByCode for physical record # 3, error not fixed"}},
        // Two records with one id would give "Sys Deleted" two equal keys: the indexes hold the
        // last record's old id, and the repair gives it a new one. The open would refuse the
        // table, whose last record "Sys Deleted" does not list.
        {"SharedRecordId",
         [](RepairFixture& t) { t.PatchInt(3, kRecordIdOffset, 1); },
         {},
         {"Logical record ID for physical record # 3 is invalid, error fixed"},
         [](RepairFixture&, TDataCursor& c) {
             EXPECT_EQ(RepairFixture::IdOf(c, 10), 1);
             EXPECT_EQ(RepairFixture::IdOf(c, 30), 4);
             EXPECT_EQ(c.GetLastAutoIncValue(), 4);
         },
         {"Index file does not match data file, error not fixed",
          "Wrong key in index ByName for physical record # 3, error not fixed",
          "Wrong key in index Sys Deleted for physical record # 3, error not fixed"}},
        // Readers take the record for a deleted one; the repair makes it one.
        {"UnknownRecordStatus",
         [](RepairFixture& t) { t.PatchRecord(2, kRecordStatusOffset, {7}); },
         {"Invalid status of physical record # 2, error not fixed"},
         {"Invalid status of physical record # 2, error fixed and physical record deleted"},
         [](RepairFixture&, TDataCursor& c) { EXPECT_EQ(c.GetRecordCount(), 2); },
         {"Key without its record in primary index for physical record # 2, error not fixed",
          "Key without its record in index ByName for physical record # 2, error not fixed",
          "Key without its record in index ByCode for physical record # 2, error not fixed",
          "Wrong key in index Sys Deleted for physical record # 2, error not fixed",
          "Invalid active record count 3 in index header, error not fixed"}},
        // The verification held the table alone and so read the value's blocks; every open
        // refused the BLOB file.
        {"BlobFileVersion",
         [](RepairFixture& t) {
             testing::PatchFile(t.FileName(".BLB"), kBlobVersionAt, {1}, false);
         },
         {},
         {},
         [](RepairFixture&, TDataCursor& c) {
             EXPECT_EQ(RepairFixture::NoteOf(c, 20), std::string(700, 'c'));
         },
         {"Header of BLOB file refused with error 12035, error not fixed"}},
        // The next two inserts would take a live record and then one that is not there.
        {"FreeListHeadIsAnActiveRecord",
         [](RepairFixture& t) { t.ChangeDataHeader([](TDataHeader& h) { h.FreeHead = 2; }); },
         {},
         {},
         [](RepairFixture& t, TDataCursor& c) {
             TBuffer record = t.Item(c, 40, "N4", 4, 104);
             c.InsertRecord(record.data(), false);
             EXPECT_EQ(c.GetRecordCount(), 4);
             EXPECT_EQ(RepairFixture::IdOf(c, 20), 2);
         },
         {"Invalid free record list at physical record # 2, error not fixed"}},
        {"FreeListHeadBeyondTheFile",
         [](RepairFixture& t) { t.ChangeDataHeader([](TDataHeader& h) { h.FreeHead = 99; }); },
         {},
         {},
         [](RepairFixture&, TDataCursor& c) { EXPECT_EQ(c.GetRecordCount(), 3); },
         {"Invalid free record list at physical record # 99, error not fixed"}},
        // A size below zero fails every read of the value; the chain checks passed it.
        {"NegativeBlobSize",
         [](RepairFixture& t) { t.PatchNoteTotalSize(1, -700); },
         {"BLOB size mismatch in BLOB file for physical record # 1, error not fixed"},
         {"BLOB size mismatch in BLOB file for physical record # 1, error fixed"},
         [](RepairFixture&, TDataCursor& c) {
             EXPECT_EQ(RepairFixture::NoteOf(c, 10), "");
             EXPECT_EQ(RepairFixture::NoteOf(c, 20), std::string(700, 'c'));
         }},
        // The pages past the cut read as empty ones.
        {"TruncatedIndexFile",
         [](RepairFixture& t) { t.TruncateIndexFile(); },
         {},
         {},
         [](RepairFixture&, TDataCursor& c) {
             EXPECT_EQ(c.GetRecordCount(), 3);
             EXPECT_EQ(RepairFixture::IdOf(c, 30), 3);
         },
         [] {
             std::vector<std::string> lines = {
                 "Index file does not match data file, error not fixed",
                 "Index file cut short at byte 6144, error not fixed"};
             for (const auto& [index, page] : {std::pair<const char*, int>{"ByName", 8192},
                                               {"ByCode", 12288},
                                               {"Sys Deleted", 16384}}) {
                 lines.push_back("Damaged index " + std::string(index) + " at page " +
                                 std::to_string(page) +
                                 ": the page holds no entries, error not fixed");
                 const std::vector<std::string> missing = NoKeysLines(index);
                 lines.insert(lines.end(), missing.begin(), missing.end());
             }
             return lines;
         }()},
        BlobFileCutInsideItsHeader("BlobFileEmpty", 0),
        BlobFileCutInsideItsHeader("BlobFileCutAfterItsFirstByte", 1),
        BlobFileCutInsideItsHeader("BlobFileCutInsideItsHeader", 100),
        BlobFileCutInsideItsHeader("BlobFileCutBeforeItsHeadersLastByte", 511),
    };
    return cases;
}

class TableDamageTest : public RepairFixture, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(TableDamageTest, VerificationReportsAndWritesNothing) {
    GetParam().Damage(*this);
    const auto data = Bytes(".DAT");
    const auto index = Bytes(".IDX");
    const auto blobs = Bytes(".BLB");
    const RepairResult result = Repair(true);
    EXPECT_EQ(result.Lines, IndexLinesThen(GetParam().IndexLines, false, GetParam().VerifyLines));
    EXPECT_TRUE(StartsWith(result.Last, "Verification of table items.DAT completed at "));
    EXPECT_EQ(Bytes(".DAT"), data);
    EXPECT_EQ(Bytes(".IDX"), index);
    EXPECT_EQ(Bytes(".BLB"), blobs);
}

TEST_P(TableDamageTest, RepairFixesAndLeavesAConsistentTable) {
    GetParam().Damage(*this);
    const RepairResult result = Repair(false);
    EXPECT_TRUE(result.Fixed);
    EXPECT_EQ(result.Lines, IndexLinesThen(GetParam().IndexLines, true, GetParam().RepairLines));
    EXPECT_TRUE(StartsWith(result.Last, "Repair of table items.DAT completed at "));
    auto cursor = OpenItems();
    ExpectConsistent(*cursor);
    GetParam().ExpectRepaired(*this, *cursor);
    cursor->Close();
    const RepairResult again = Repair(true);
    EXPECT_TRUE(again.Lines.empty()) << again.Lines.front();
}

// A language the system lacks: the open refuses the table, so the verification says so; the
// repair waits for the language, since keys built without it would be out of order.
TEST_F(TableRepairTest, LanguageNotInstalledIsReportedAndNotRepaired) {
    ChangeDataHeader([](TDataHeader& header) { header.LanguageID = 0x7FFF; });
    ASSERT_EQ(CodeOf([&] { OpenItems(); }), errLanguageNotAvailable);
    const auto data = Bytes(".DAT");
    const RepairResult verified = Repair(true);
    ASSERT_FALSE(verified.Lines.empty());
    EXPECT_EQ(verified.Lines.front(), "Header of data file refused with error " +
                                          std::to_string(errLanguageNotAvailable) +
                                          ", error not fixed");
    EXPECT_EQ(Bytes(".DAT"), data);
    EXPECT_EQ(CodeOf([&] { Repair(false); }), errLanguageNotAvailable);
}

INSTANTIATE_TEST_SUITE_P(Damages, TableDamageTest, ::testing::ValuesIn(DamageCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace koralind::engine::repair_testing

// Verification compares every index with the records: tables whose indexes were damaged through
// the engine's own index classes, or whose index file was put back from an earlier state, are
// reported (and refused by the open where its cheap check can see it), a repair rebuilds them, and
// healthy tables verify clean.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/format/index_format.h"
#include "engine/format/index_header.h"
#include "engine/format/record_layout.h"
#include "engine/index/index_records_check.h"
#include "engine/index/index_tree.h"
#include "engine/index/sys_deleted_key.h"
#include "engine/table/data_table.h"
#include "tests/engine/cursor/editing_fixture.h"
#include "tests/engine/data/data_file_test_support.h"

namespace koralind::engine::verification_testing {
namespace {

using editing_testing::CodeOf;
using editing_testing::EditingFixture;
using editing_testing::ItemsLayout;
using editing_testing::kCode;
using editing_testing::kName;
using editing_testing::TBuffer;

constexpr const char* kTable = "items";
constexpr int kByName = 1;
constexpr int kByCode = 2;

struct RunResult {
    bool Fixed = false;
    std::vector<std::string> Lines;  // without the start and end lines
};

std::vector<std::string> AsFixed(std::vector<std::string> lines) {
    const std::string notFixed = "error not fixed";
    for (std::string& line : lines) {
        const std::size_t at = line.rfind(notFixed);
        if (at != std::string::npos) line.replace(at, notFixed.size(), "error fixed");
    }
    return lines;
}

// A table of records numbered 1..n in file order: record n has id n × 10, name "N<n>", code
// 100 + n.
class VerificationFixture : public EditingFixture {
public:
    void SetUp() override {
        EditingFixture::SetUp();
        tables_->Create(kTable, ItemsLayout());
        AddRecords(1, 5);
    }

    void AddRecords(std::int32_t first, std::int32_t last) {
        auto cursor = Open(kTable);
        for (std::int32_t n = first; n <= last; ++n) {
            TBuffer record = Item(*cursor, n * 10, "N" + std::to_string(n), n, 100 + n);
            cursor->InsertRecord(record.data(), false);
        }
    }

    void DeleteRecord(std::int32_t id) {
        auto cursor = Open(kTable);
        cursor->DeleteRecord(Find(*cursor, id)->data(), false);
    }

    std::string FileName(const char* extension) const {
        return tables_->Folder() + "/" + kTable + extension;
    }

    std::vector<std::uint8_t> Bytes(const char* extension) const {
        return testing::FileBytes(FileName(extension), false);
    }

    void PutBytes(const char* extension, const std::vector<std::uint8_t>& bytes) const {
        std::filesystem::resize_file(FileName(extension), 0);
        testing::PatchFile(FileName(extension), 0, bytes, false);
    }

    RunResult Run(bool verifyOnly) {
        TDataCursor cursor(tables_->Directory());
        cursor.SetTableName(kTable);
        cursor.SetExclusive(true);
        std::vector<std::string> all;
        cursor.SetRepairLogEvent([&](const std::string& line) { all.push_back(line); });
        RunResult result;
        result.Fixed = cursor.RepairTable(verifyOnly, false);
        EXPECT_GE(all.size(), 2u);
        if (all.size() >= 2) result.Lines.assign(all.begin() + 1, all.end() - 1);
        return result;
    }

    // Runs the change on the index file of an exclusive open; its close writes the file back.
    void ChangeIndexFile(const std::function<void(TDataCursor&, TIndexFile&)>& change) {
        TDataCursor cursor(tables_->Directory());
        cursor.SetTableName(kTable);
        cursor.SetExclusive(true);
        cursor.Open();
        change(cursor, cursor.Table()->IndexFile());
        cursor.Close();
    }

    using EditingFixture::Open;

    // The stored record of a physical number.
    static TBuffer Stored(TDataCursor& cursor, std::int32_t number) {
        TDataFile& file = cursor.Table()->DataFile();
        TRecord* record = nullptr;
        file.GetRecord(nullptr, number, record, true, false, false);
        TBuffer image(record->Buffer(), record->Buffer() + file.RecordSize());
        file.ReleaseRecord(record);
        return image;
    }

    static TBuffer KeyOf(TDataCursor& cursor, int index, const TBuffer& record) {
        if (index == kSysDeletedIndex) {
            const auto key = SysDeletedKeyOfRecord(record[kRecordStatusOffset],
                                                   TDataCursor::GetRecordID(record.data()));
            return {key.begin(), key.end()};
        }
        cursor.SetIndexNumber(index);
        TBuffer key(static_cast<std::size_t>(cursor.GetKeyLength()), 0);
        cursor.BuildKey(record.data(), key.data());
        return key;
    }

    static void RemoveKey(TDataCursor& cursor, TIndexFile& file, int index, std::int32_t number) {
        const TBuffer key = KeyOf(cursor, index, Stored(cursor, number));
        TIndexTree tree(file, nullptr, index);
        ASSERT_TRUE(tree.Delete(key.data()));
    }

    static void AddKey(TIndexFile& file, int index, const TBuffer& key, std::int32_t number) {
        TIndexTree tree(file, nullptr, index);
        ASSERT_TRUE(tree.Insert(key.data(), number));
    }

    // The key an index would hold for the record with its code changed.
    static TBuffer KeyWithCode(TDataCursor& cursor, std::int32_t number, std::int32_t code) {
        TBuffer record = Stored(cursor, number);
        SetInt(cursor, record, kCode, code);
        return KeyOf(cursor, kByCode, record);
    }

    // 0, or the code the open raises.
    int OpenCode() {
        return CodeOf([&] { Open(kTable); });
    }

    void ExpectSoundAfterRepair(std::int32_t records) {
        auto cursor = Open(kTable);
        ExpectConsistent(*cursor);
        EXPECT_EQ(cursor->GetRecordCount(), records);
        cursor->Close();
        const RunResult again = Run(true);
        EXPECT_TRUE(again.Lines.empty()) << again.Lines.front();
    }
};

// One row per damage made through the engine's index classes or by patching a record: the lines
// between a verification's start and end lines, and whether the open's check sees it.
struct DamageRow {
    const char* Name;
    std::function<void(VerificationFixture&)> Damage;
    std::vector<std::string> Lines;
    bool OpenRefused;
    std::int32_t RecordsAfterRepair = 5;
};

void PrintTo(const DamageRow& row, std::ostream* out) {
    *out << row.Name;
}

const std::vector<DamageRow>& DamageRows() {
    using F = VerificationFixture;
    static const std::vector<DamageRow> rows = {
        {"SecondaryKeyRemoved",
         [](F& t) {
             t.ChangeIndexFile(
                 [](TDataCursor& c, TIndexFile& f) { F::RemoveKey(c, f, kByName, 3); });
         },
         {"No key in index ByName for physical record # 3, error not fixed"},
         false},
        {"PrimaryKeyRemoved",
         [](F& t) {
             t.ChangeIndexFile(
                 [](TDataCursor& c, TIndexFile& f) { F::RemoveKey(c, f, kPrimaryIndex, 5); });
         },
         {"No key in primary index for physical record # 5, error not fixed"},
         false},
        // The open counts the entries of "Sys Deleted".
        {"SysDeletedKeyRemoved",
         [](F& t) {
             t.ChangeIndexFile(
                 [](TDataCursor& c, TIndexFile& f) { F::RemoveKey(c, f, kSysDeletedIndex, 3); });
         },
         {"Index file does not match data file, error not fixed",
          "No key in index Sys Deleted for physical record # 3, error not fixed"},
         true},
        {"KeyOfARecordBeyondTheFile",
         [](F& t) {
             t.ChangeIndexFile([](TDataCursor& c, TIndexFile& f) {
                 F::AddKey(f, kByCode, F::KeyWithCode(c, 1, 500), 9);
             });
         },
         {"Key without its record in index ByCode for physical record # 9, error not fixed"},
         false},
        {"KeyOfADeletedRecord",
         [](F& t) {
             t.DeleteRecord(20);
             t.ChangeIndexFile([](TDataCursor& c, TIndexFile& f) {
                 F::AddKey(f, kByCode, F::KeyWithCode(c, 2, 102), 2);
             });
         },
         {"Key without its record in index ByCode for physical record # 2, error not fixed"},
         false,
         4},
        {"SecondKeyOfOneRecord",
         [](F& t) {
             t.ChangeIndexFile([](TDataCursor& c, TIndexFile& f) {
                 F::AddKey(f, kByCode, F::KeyWithCode(c, 4, 999), 4);
             });
         },
         {"Second key in index ByCode for physical record # 4, error not fixed"},
         false},
        {"KeyOfAnotherValue",
         [](F& t) {
             t.ChangeIndexFile([](TDataCursor& c, TIndexFile& f) {
                 F::RemoveKey(c, f, kByCode, 2);
                 F::AddKey(f, kByCode, F::KeyWithCode(c, 2, 777), 2);
             });
         },
         {"Wrong key in index ByCode for physical record # 2, error not fixed"},
         false},
        // The last record is one of the two the open looks up.
        {"RecordIdChangedInTheDataFile",
         [](F& t) {
             std::vector<std::uint8_t> id(4);
             PutI32(id, 0, 77);
             auto cursor = t.Open(kTable);
             const std::uint16_t size = cursor->GetRecordSize();
             const std::uint16_t fields = cursor->GetFieldCount();
             cursor->Close();
             testing::PatchFile(
                 t.FileName(".DAT"),
                 static_cast<std::int64_t>(RecordFileOffset(fields, size, 5)) + kRecordIdOffset, id,
                 false);
         },
         {"Index file does not match data file, error not fixed",
          "Wrong key in index ByName for physical record # 5, error not fixed",
          "Wrong key in index Sys Deleted for physical record # 5, error not fixed",
          "Invalid next available record ID (auto-increment), error not fixed"},
         true},
        {"ActiveCountInTheHeader",
         [](F& t) { t.ChangeIndexFile([](TDataCursor&, TIndexFile& f) { f.SetRecordCount(7); }); },
         {"Index file does not match data file, error not fixed",
          "Invalid active record count 7 in index header, error not fixed"},
         true},
        // Allocating from that chain would hand out a page of a live tree.
        {"FreeChainIntoATree",
         [](F& t) {
             std::vector<std::uint8_t> page = t.Bytes(".IDX");
             page.resize(kIndexPageSize);
             TIndexHeader header;
             header.TakeOverImage(page);
             header.SetFreeChainHead(kByName, header.RootPage(kPrimaryIndex));
             testing::PatchFile(t.FileName(".IDX"), 0,
                                {header.Image().begin(), header.Image().end()}, false);
         },
         {"Damaged index ByName at page 4096: free-page chain: the page is in use elsewhere, "
          "error not fixed"},
         false},
    };
    return rows;
}

class IndexDamageTest : public VerificationFixture,
                        public ::testing::WithParamInterface<DamageRow> {};

TEST_P(IndexDamageTest, VerificationReportsItAndWritesNothing) {
    GetParam().Damage(*this);
    const auto data = Bytes(".DAT");
    const auto index = Bytes(".IDX");
    const auto blobs = Bytes(".BLB");
    const RunResult result = Run(true);
    EXPECT_EQ(result.Lines, GetParam().Lines);
    EXPECT_EQ(Bytes(".DAT"), data);
    EXPECT_EQ(Bytes(".IDX"), index);
    EXPECT_EQ(Bytes(".BLB"), blobs);
}

TEST_P(IndexDamageTest, OpenRefusesWhatItsCheckSees) {
    GetParam().Damage(*this);
    EXPECT_EQ(OpenCode(), GetParam().OpenRefused ? errIndexPagesCorrupt : 0);
}

TEST_P(IndexDamageTest, RepairRebuildsWhatItReports) {
    GetParam().Damage(*this);
    const RunResult result = Run(false);
    EXPECT_TRUE(result.Fixed);
    EXPECT_EQ(result.Lines, AsFixed(GetParam().Lines));
    ExpectSoundAfterRepair(GetParam().RecordsAfterRepair);
}

INSTANTIATE_TEST_SUITE_P(Damages, IndexDamageTest, ::testing::ValuesIn(DamageRows()),
                         [](const auto& info) { return std::string(info.param.Name); });

class IndexVerificationTest : public VerificationFixture {};

// Rewrites the index header page in place.
void ChangeIndexHeader(VerificationFixture& t, const std::function<void(TIndexHeader&)>& change) {
    std::vector<std::uint8_t> page = t.Bytes(".IDX");
    page.resize(kIndexPageSize);
    TIndexHeader header;
    header.TakeOverImage(page);
    change(header);
    testing::PatchFile(t.FileName(".IDX"), 0, {header.Image().begin(), header.Image().end()},
                       false);
}

// Header damage no header check looks at, each of which the open or another reader trips on
// while the trees the verification walked were sound.
TEST_F(IndexVerificationTest, HeaderSlotsNoHeaderCheckReadsAreReportedAndRebuilt) {
    struct Case {
        const char* Name;
        std::function<void(TIndexHeader&)> Change;
        std::vector<std::string> Lines;
    };
    const Case cases[] = {
        // Every open reads "Sys Deleted" by its descriptor and refuses this one.
        {"SysDeletedKeyLength",
         [](TIndexHeader& h) {
             TIndexDescriptor sysDeleted = h.Descriptor(kSysDeletedIndex);
             sysDeleted.KeyLength = 187;
             h.PutDescriptor(kSysDeletedIndex, sysDeleted);
         },
         {"Index file does not match data file, error not fixed",
          "Damaged index Sys Deleted: its definition is not its own, error not fixed"}},
        // Deleting the primary index clears its root; a flag set by damage leaves the tree.
        {"NoPrimaryFlagOverALiveTree",
         [](TIndexHeader& h) {
             const TIndexDescriptor primary = h.Descriptor(kPrimaryIndex);
             h.SetNoPrimary();
             h.PutDescriptor(kPrimaryIndex, primary);
         },
         {"Damaged primary index: the table has none, yet its slot names a tree, error not "
          "fixed"}},
    };
    const auto seed = Bytes(".IDX");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PutBytes(".IDX", seed);
        ChangeIndexHeader(*this, c.Change);
        const auto index = Bytes(".IDX");
        EXPECT_EQ(Run(true).Lines, c.Lines);
        EXPECT_EQ(Bytes(".IDX"), index);
        const RunResult repair = Run(false);
        EXPECT_TRUE(repair.Fixed);
        EXPECT_EQ(repair.Lines, AsFixed(c.Lines));
        ExpectSoundAfterRepair(5);
    }
}

// An index file cut inside its last page: holding the table alone, the verification read the
// missing bytes as zeros and found every tree sound, while a shared open cannot read the page.
TEST_F(IndexVerificationTest, IndexFileCutInsideItsLastPageIsReportedAndRebuilt) {
    const std::uintmax_t cut = std::filesystem::file_size(FileName(".IDX")) - kIndexPageSize / 2;
    std::filesystem::resize_file(FileName(".IDX"), cut);
    const auto index = Bytes(".IDX");
    EXPECT_EQ(OpenCode(), errReadFailed);

    const std::vector<std::string> lines = {"Index file cut short at byte " + std::to_string(cut) +
                                            ", error not fixed"};
    EXPECT_EQ(Run(true).Lines, lines);
    EXPECT_EQ(Bytes(".IDX"), index);

    const RunResult repair = Run(false);
    EXPECT_TRUE(repair.Fixed);
    EXPECT_EQ(repair.Lines, AsFixed(lines));
    ExpectSoundAfterRepair(5);
}

// A restored backup of the index file alone: the open refuses it instead of showing 3 of 5
// records and taking a key the table holds already; the repair brings all 5 back.
TEST_F(IndexVerificationTest, IndexFileOfAnEarlierStateIsRefusedUntilRepaired) {
    const auto earlier = Bytes(".IDX");
    AddRecords(6, 7);
    PutBytes(".IDX", earlier);

    const int code = OpenCode();
    EXPECT_EQ(code, errIndexPagesCorrupt);
    try {
        Open(kTable);
    } catch (const EOSTRELEngineError& error) {
        EXPECT_NE(std::string(error.what()).find("items.DAT"), std::string::npos) << error.what();
    }

    const RunResult verified = Run(true);
    std::vector<std::string> expected = {"Index file does not match data file, error not fixed"};
    for (const std::string label :
         {"primary index", "index ByName", "index ByCode", "index Sys Deleted"})
        for (int number : {6, 7})
            expected.push_back("No key in " + label + " for physical record # " +
                               std::to_string(number) + ", error not fixed");
    expected.push_back("Invalid active record count 5 in index header, error not fixed");
    EXPECT_EQ(verified.Lines, expected);
    EXPECT_EQ(Bytes(".IDX"), earlier);

    EXPECT_TRUE(Run(false).Fixed);
    ExpectSoundAfterRepair(7);
    auto cursor = Open(kTable);
    TBuffer twin = Item(*cursor, 70, "Twin", 1, 900);
    EXPECT_EQ(CodeOf([&] { cursor->InsertRecord(twin.data(), false); }), errDuplicateKey);
}

// Deleting a record since the copy leaves the count of physical records as it was; the free
// list's head betrays it.
TEST_F(IndexVerificationTest, IndexFileFromBeforeADeleteIsRefused) {
    const auto earlier = Bytes(".IDX");
    DeleteRecord(20);
    PutBytes(".IDX", earlier);
    EXPECT_EQ(OpenCode(), errIndexPagesCorrupt);
    const RunResult verified = Run(true);
    EXPECT_EQ(verified.Lines,
              (std::vector<std::string>{
                  "Index file does not match data file, error not fixed",
                  "Key without its record in primary index for physical record # 2, error not "
                  "fixed",
                  "Key without its record in index ByName for physical record # 2, error not "
                  "fixed",
                  "Key without its record in index ByCode for physical record # 2, error not "
                  "fixed",
                  "Wrong key in index Sys Deleted for physical record # 2, error not fixed",
                  "Invalid active record count 5 in index header, error not fixed"}));
    EXPECT_TRUE(Run(false).Fixed);
    ExpectSoundAfterRepair(4);
}

// What the open cannot see: a key edited since the copy, in a record that is neither the last
// nor the free list's head. The verification finds it.
TEST_F(IndexVerificationTest, IndexFileFromBeforeAnEditOpensButVerificationFindsIt) {
    const auto earlier = Bytes(".IDX");
    {
        auto cursor = Open(kTable);
        TBuffer record = *Find(*cursor, 20);
        SetInt(*cursor, record, kCode, 555);
        cursor->ModifyRecord(record.data(), true, false);
    }
    PutBytes(".IDX", earlier);
    EXPECT_EQ(OpenCode(), 0);
    EXPECT_EQ(Run(true).Lines,
              (std::vector<std::string>{"Wrong key in index ByCode for physical record # 2, error "
                                        "not fixed"}));
}

// Trees of two levels: the branch counts and the order of keys, which the cursor's positions and
// searches rest on.
class DeepTreeTest : public VerificationFixture {
protected:
    void SetUp() override {
        VerificationFixture::SetUp();
        AddRecords(6, 600);
    }

    // Changes the root page of the index, which must be a branch page.
    void ChangeRoot(int index, const std::function<void(TPage&)>& change) {
        ChangeIndexFile([&](TDataCursor&, TIndexFile& file) {
            TPage* page = nullptr;
            ASSERT_TRUE(file.GetPage(nullptr, index, file.RootPage(index), false, page));
            HeldPage root(file, page);
            ASSERT_FALSE(root->IsLeaf());
            rootOffset_ = root->Offset();
            change(*root);
            root->MarkModified();
        });
    }

    std::int32_t rootOffset_ = 0;
};

TEST_F(DeepTreeTest, BranchEntryCountingTooManyRecords) {
    std::int32_t counted = 0;
    ChangeRoot(kByName, [&](TPage& root) {
        counted = root.RecordCountAt(1) + 1;
        root.SetRecordCountAt(1, counted);
    });
    EXPECT_EQ(OpenCode(), 0);
    const RunResult verified = Run(true);
    EXPECT_EQ(verified.Lines,
              (std::vector<std::string>{"Damaged index ByName at page " +
                                        std::to_string(rootOffset_) + ": entry 1 counts " +
                                        std::to_string(counted) + " entries, its subtree holds " +
                                        std::to_string(counted - 1) + ", error not fixed"}));
    EXPECT_TRUE(Run(false).Fixed);
    ExpectSoundAfterRepair(600);
}

// "Sys Deleted" then holds, by its counts, another number of records than the data file.
TEST_F(DeepTreeTest, SysDeletedBranchCountIsSeenByTheOpen) {
    ChangeRoot(kSysDeletedIndex,
               [](TPage& root) { root.SetRecordCountAt(2, root.RecordCountAt(2) - 3); });
    EXPECT_EQ(OpenCode(), errIndexPagesCorrupt);
    const RunResult verified = Run(true);
    ASSERT_EQ(verified.Lines.size(), 2u);
    EXPECT_EQ(verified.Lines[0], "Index file does not match data file, error not fixed");
    EXPECT_NE(verified.Lines[1].find("entry 2 counts"), std::string::npos) << verified.Lines[1];
    EXPECT_TRUE(Run(false).Fixed);
    ExpectSoundAfterRepair(600);
}

TEST_F(DeepTreeTest, KeysSwappedInALeafAreOutOfOrderAndWrong) {
    std::int32_t leafOffset = 0;
    std::int32_t first = 0;
    std::int32_t second = 0;
    ChangeIndexFile([&](TDataCursor&, TIndexFile& file) {
        TPage* page = nullptr;
        ASSERT_TRUE(file.GetPage(nullptr, kByCode, file.RootPage(kByCode), false, page));
        HeldPage root(file, page);
        const std::int32_t child = root->PointerAt(2);
        ASSERT_TRUE(file.GetPage(nullptr, kByCode, child, false, page));
        HeldPage leaf(file, page);
        ASSERT_TRUE(leaf->IsLeaf());
        leafOffset = leaf->Offset();
        const TBuffer key3(leaf->KeyAt(3), leaf->KeyAt(3) + leaf->KeyLength());
        const TBuffer key4(leaf->KeyAt(4), leaf->KeyAt(4) + leaf->KeyLength());
        first = leaf->PointerAt(3);
        second = leaf->PointerAt(4);
        leaf->SetKeyAt(3, key4.data());
        leaf->SetKeyAt(4, key3.data());
        leaf->MarkModified();
    });
    const RunResult verified = Run(true);
    EXPECT_EQ(verified.Lines, (std::vector<std::string>{
                                  "Wrong key in index ByCode for physical record # " +
                                      std::to_string(first) + ", error not fixed",
                                  "Wrong key in index ByCode for physical record # " +
                                      std::to_string(second) + ", error not fixed",
                                  "Damaged index ByCode at page " + std::to_string(leafOffset) +
                                      ": keys out of order, error not fixed"}));
    EXPECT_TRUE(Run(false).Fixed);
    ExpectSoundAfterRepair(600);
}

// A stale index of a large table lists only the first faults of each index and counts the rest.
TEST_F(DeepTreeTest, ManyFaultsOfOneIndexAreCounted) {
    const auto earlier = Bytes(".IDX");
    AddRecords(601, 630);
    PutBytes(".IDX", earlier);
    const RunResult verified = Run(true);
    std::int32_t listed = 0;
    for (const std::string& line : verified.Lines)
        if (line.find("in index ByName") != std::string::npos) ++listed;
    EXPECT_EQ(listed, kListedFaultsPerIndex + 1);
    EXPECT_NE(std::find(verified.Lines.begin(), verified.Lines.end(),
                        "20 more faults in index ByName, error not fixed"),
              verified.Lines.end());
}

// Single bytes of the index file's tree pages changed at random: whenever a verification finds
// nothing, the table opens and passes the tests' own consistency check, which walks the trees by
// itself. (A clean verification of a damaged index was the fault.)
TEST_F(IndexVerificationTest, RandomDamageThatVerifiesCleanLeavesASoundTable) {
    AddRecords(6, 400);
    const std::vector<std::uint8_t> pristine = Bytes(".IDX");
    ASSERT_GT(pristine.size(), std::size_t{kIndexPageSize} * 3);
    std::mt19937 random(11);
    int reported = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<std::uint8_t> damaged = pristine;
        const std::size_t at = kIndexPageSize + random() % (pristine.size() - kIndexPageSize);
        damaged[at] ^= static_cast<std::uint8_t>(1 + random() % 255);
        PutBytes(".IDX", damaged);
        SCOPED_TRACE("byte " + std::to_string(at));
        std::vector<std::string> lines;
        try {
            lines = Run(true).Lines;
        } catch (const EOSTRELEngineError&) {
            lines = {"raised"};
        }
        if (!lines.empty()) {
            ++reported;
            continue;
        }
        std::unique_ptr<TDataCursor> cursor;
        ASSERT_NO_THROW(cursor = Open(kTable));
        ExpectConsistent(*cursor);
    }
    EXPECT_GT(reported, 10);
}

// Random inserts, edits and deletes, notes of several blocks among them, in a table whose text
// keys collate by a language: the verification and the open's check stay quiet throughout.
TEST_F(IndexVerificationTest, HealthyTablesVerifyCleanAfterEditsAndDeletesOfLongNotes) {
    for (std::uint16_t language : {std::uint16_t{0}, std::uint16_t{0x0407}}) {
        SCOPED_TRACE(language);
        const std::string name = "mixed" + std::to_string(language);
        editing_testing::TableLayout layout = ItemsLayout();
        layout.LanguageID = language;
        layout.Secondaries.push_back({"ByNameDown", {kName}, false, true, true});
        tables_->Create(name, layout);
        std::mt19937 random(7);
        std::vector<std::int32_t> ids;
        {
            auto cursor = Open(name);
            for (std::int32_t step = 0; step < 900; ++step) {
                const std::uint32_t action = random() % 4;
                if (action == 0 && !ids.empty()) {
                    const std::size_t at = random() % ids.size();
                    cursor->DeleteRecord(Find(*cursor, ids[at])->data(), false);
                    ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at));
                } else if (action == 1 && !ids.empty()) {
                    TBuffer record = *Find(*cursor, ids[random() % ids.size()]);
                    SetText(*cursor, record, kName, "\xC3\x84rger" + std::to_string(random() % 50));
                    cursor->ModifyRecord(record.data(), true, false);
                } else {
                    const std::int32_t id = step + 1;
                    TBuffer record =
                        Item(*cursor, id, (step % 2 ? "b" : "B") + std::to_string(step % 37), step,
                             10000 + step);
                    if (step % 3 == 0) PutBlob(*cursor, record, std::string(1500, 'm'));
                    cursor->InsertRecord(record.data(), false);
                    ids.push_back(id);
                }
            }
            ExpectConsistent(*cursor);
        }
        TDataCursor verify(tables_->Directory());
        verify.SetTableName(name);
        verify.SetExclusive(true);
        std::vector<std::string> lines;
        verify.SetRepairLogEvent([&](const std::string& line) { lines.push_back(line); });
        EXPECT_TRUE(verify.RepairTable(true, false));
        EXPECT_EQ(lines.size(), 2u) << lines[1];
        auto reopened = Open(name);
        EXPECT_EQ(reopened->GetRecordCount(), static_cast<std::int32_t>(ids.size()));
    }
}

}  // namespace
}  // namespace koralind::engine::verification_testing

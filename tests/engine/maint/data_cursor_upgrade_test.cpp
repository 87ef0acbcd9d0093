// Upgrades of tables in the older formats through the cursor: the converted table opens with
// every record, every index finds its keys, BLOBs read back, the old files stay beside the new
// ones, and the log and progress report each step.

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/field_types.h"
#include "engine/io/file_handler.h"
#include "engine/io/table_file_routines.h"
#include "tests/engine/cursor/cursor_test_support.h"
#include "tests/engine/cursor/editing_fixture.h"
#include "tests/engine/cursor/table_consistency.h"
#include "tests/engine/data/data_file_test_support.h"
#include "tests/engine/maint/old_format_writer.h"

namespace koralind::engine::upgrade_testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using editing_testing::CodeOf;

// Writes small tables in format versions 0 to 3, runs UpgradeTable on them and compares the result
// with the values that were written. BooksTable describes the main table, the fixture's Write puts
// it on disk or in memory, Upgrade records what the cursor reports, and OpenTable gives a fresh
// cursor to ExpectReadable. ActiveBooks feeds both the writing and the checking, so a change there
// moves both sides together. Tests share the fixture's tables_ and name_, and snapshots of the
// files must be taken between Write and Upgrade. A scrambled table also needs its password in the
// session, added beforehand or by the password event.
constexpr const char* kPassword = "pl4tes";

// ---- the old table ----------------------------------------------------------------------------

// Fields of the old books table, by number.
constexpr std::uint16_t kTitle = 2;
// Field numbers count from one in the order of the field list in BooksTable, so the Id field is
// number 1 and has no constant.
constexpr std::uint16_t kNotes = 3;
constexpr std::uint16_t kPrice = 4;
constexpr std::uint16_t kPages = 5;
constexpr std::uint16_t kCover = 6;
constexpr std::uint16_t kMaker = 7;

// Holds the values of one record apart from its id, which BookRecord takes separately.
struct Book {
    std::string Title;
    double Price;
    std::int16_t Pages;
    std::string Maker;
    // For both BLOBs nullopt means a null field, while an empty vector is a BLOB that is written
    // with no bytes.
    OldValue Notes;
    OldValue Cover;
};

// The active books; a deleted one lies between the second and the third.
const std::vector<Book>& ActiveBooks() {
    // The second book has null Notes and an empty Cover, so both forms of a missing BLOB go
    // through the upgrade. Its maker is in lower case, unlike the other two, which gives the
    // search in capitals on ByMaker something to prove.
    static const std::vector<Book> books = {
        {"Penny Black", 12.5, 96, "Perkins", Blob(1300, 1), Blob(40, 9)},
        {"Inverted Jenny", 99.0, 12, "bureau", std::nullopt, Bytes{}},
        {"Blue Mauritius", 1000.0, 300, "Barnard", Blob(500, 5), Blob(2100, 7)},
    };
    return books;
}

// The values must stand in the order of the fields in BooksTable. The Id value is left null and
// the id goes into the record's own member instead. Text takes 21 and 11 bytes, one more than the
// declared lengths 20 and 10, and the price is passed as the bit pattern of its double.
OldRecord BookRecord(const Book& book, std::int32_t id, bool deleted = false) {
    return {deleted,
            0,
            id,
            {std::nullopt, Text(book.Title, 21), book.Notes,
             Le(std::bit_cast<std::int64_t>(book.Price)), Le(book.Pages), book.Cover,
             Text(book.Maker, 11)}};
}

// Roots and free-page heads point into the old index file's tree, which a converted table no
// longer has (versions 0..2) or whose pages are not a tree of this engine (version 3).
OldTable BooksTable(std::uint8_t version, bool scrambled) {
    // Changes to this layout reach far: the log and progress expectations of the version test
    // count its seven fields and four records.
    OldTable table;
    table.Version = version;
    table.Scrambled = scrambled;
    table.Password = kPassword;
    table.LastAutoInc = 4;
    // The third record is the deleted one, so the free list has to start there.
    table.FreeHead = 3;
    table.Fields = {
        {"Id", fldInteger, fldstAutoInc, 0, 0, false, "", "", "", ""},
        {"Title", fldString, 0, 20, 0, true, "", "", "", ""},
        {"Notes", fldBlob, fldstMemo, 0, 0, false, "", "", "", ""},
        {"Price", fldFloat, 0, 0, 0, false, "", "", "", ""},
        {"Pages", fldSmallInt, 0, 0, 0, false, "", "", "", ""},
        {"Cover", fldBlob, fldstGraphic, 0, 0, false, "", "", "", ""},
        {"Maker", fldString, 0, 10, 0, false, "", "", "", ""},
    };
    // Ids run from 1 to 4 with the deleted record holding 3, so LastAutoInc above must stay equal
    // to the last id.
    const std::vector<Book>& books = ActiveBooks();
    table.Records = {BookRecord(books[0], 1), BookRecord(books[1], 2),
                     BookRecord({"Gone", 1.0, 1, "x", Blob(10, 3), std::nullopt}, 3, true),
                     BookRecord(books[2], 4)};
    // The entry without a name is the primary index, on Title. ByPrice has two key fields, and
    // ByMaker ignores case; FindThrough builds its keys to match.
    table.Indexes = {
        {"", 22, false, false, true, {kTitle}, 4096, 8192},
        {"ByPrice", 16, true, false, false, {kPrice, kPages}, 8192, 4096},
        {"ByMaker", 16, false, true, false, {kMaker}, 4096, 0},
    };
    // True for versions 0 and 2, false for 1 and 3, so the version cases cover both layouts.
    table.ReverseOffsets = version % 2 == 0;
    return table;
}

// ---- the fixture ------------------------------------------------------------------------------

struct Recorded {
    // Lines in the order they arrived; the tests check them by position.
    std::vector<std::string> log;
    // Each call adds one pair of step text and percent, so repeated or missing steps show up in a
    // comparison.
    std::vector<std::pair<std::string, std::int32_t>> progress;
};

// Each test starts with an empty on-disk folder; a test that wants a memory table calls
// Start(true) before it writes anything.
class UpgradeFixture : public ::testing::Test {
protected:
    void SetUp() override { Start(false); }

    // May be called again: the new CursorTables replaces the earlier one, so cursors and files of
    // the first must no longer be in use.
    void Start(bool inMemory) {
        tables_ = std::make_unique<cursor_testing::CursorTables>(inMemory);
        name_ = inMemory ? testing::UniqueTableName("BOOKS") : "BOOKS";
        // DataName and FilePath append the extension themselves, so the name is kept without one.
        if (name_.ends_with(".DAT")) name_.resize(name_.size() - 4);
        // A private directory of its own lets PrivateFileCount show whether the upgrade left
        // temporary files behind.
        if (!inMemory) {
            const std::string privateDir = tables_->Folder() + "/private";
            fs::create_directories(privateDir);
            tables_->Session().SetPrivateDir(privateDir);
        }
    }

    // Memory files do not lie in the fixture's folder and are deleted here by name. Each is looked
    // up first because a table need not have all five; a version 3 upgrade, for instance, makes no
    // .IUP.
    void TearDown() override {
        if (!tables_->InMemory()) return;
        for (const char* extension : {".DAT", ".IDX", ".BLB", ".DUP", ".IUP"}) {
            const std::string file = name_ + extension;
            if (FileExistsInList(file, true)) testing::DeleteFile(file, true);
        }
    }

    bool InMemory() const { return tables_->InMemory(); }
    std::string DataName() const { return name_ + ".DAT"; }
    // A memory file goes by its bare name, a disk file by its path in the folder.
    std::string FilePath(const std::string& extension) const {
        return InMemory() ? name_ + extension : tables_->Folder() + "/" + name_ + extension;
    }

    WrittenTable Write(const OldTable& table) {
        return WriteOldTable(table, FilePath(".DAT"), InMemory());
    }

    // The cursor comes back closed and exclusive. UpgradeTable refuses a cursor that is not
    // exclusive with errMustBeExclusive, so a caller that clears the flag can only open the table.
    std::unique_ptr<TDataCursor> NewCursor() {
        auto cursor = std::make_unique<TDataCursor>(tables_->Directory());
        cursor->SetTableName(name_);
        cursor->SetInMemory(InMemory());
        cursor->SetExclusive(true);
        return cursor;
    }

    // The callbacks hold a reference to recorded, so it must outlive the upgrade. Exceptions pass
    // through to the caller, and whatever was reported before the throw stays in recorded.
    void Upgrade(TDataCursor& cursor, Recorded& recorded) {
        cursor.SetUpgradeLogEvent([&](const std::string& line) { recorded.log.push_back(line); });
        cursor.SetUpgradeProgressEvent([&](const std::string& step, std::int32_t percent) {
            recorded.progress.emplace_back(step, percent);
        });
        cursor.UpgradeTable();
    }

    Recorded Upgrade() {
        Recorded recorded;
        auto cursor = NewCursor();
        Upgrade(*cursor, recorded);
        return recorded;
    }

    // Opens without exclusive use, through a new cursor, so the checks read what the upgrade
    // stored and not the state of the upgrading cursor.
    std::unique_ptr<TDataCursor> OpenTable() {
        auto cursor = NewCursor();
        cursor->SetExclusive(false);
        cursor->Open();
        return cursor;
    }

    // Every file of the table with its bytes (the private directory left out).
    std::map<std::string, Bytes> TableFiles() const {
        std::map<std::string, Bytes> files;
        // A file that does not exist gets no key, so comparing two of these maps also catches
        // files that appeared or vanished.
        for (const char* extension : {".DAT", ".IDX", ".BLB", ".DUP", ".IUP"}) {
            const std::string file = FilePath(extension);
            if (FileExistsInList(file, InMemory()))
                files[extension] = testing::FileBytes(file, InMemory());
        }
        return files;
    }

    // Only regular files count, which keeps the private directory out of the set.
    std::set<std::string> FolderNames() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(tables_->Folder()))
            if (entry.is_regular_file()) names.insert(entry.path().filename().string());
        return names;
    }

    // For disk tables only: Start creates the directory just for them, and the iterator throws if
    // it is missing.
    std::size_t PrivateFileCount() const {
        const fs::path privateDir = fs::path(tables_->Folder()) / "private";
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(privateDir), fs::directory_iterator()));
    }

    std::unique_ptr<cursor_testing::CursorTables> tables_;
    std::string name_;
};

// ---- reading the upgraded table ---------------------------------------------------------------

using TBuffer = std::vector<std::uint8_t>;

// The buffer is one byte longer than the stored size and filled with zeros, so the text is
// terminated even at full length. A null title gives an empty string.
std::string TitleOf(TDataCursor& cursor, const TBuffer& record) {
    bool isNull = true;
    Bytes value(cursor.GetFieldDesc(kTitle).StoredSize + 1u, 0);
    cursor.GetField(kTitle, record.data(), isNull, value.data());
    return isNull ? std::string() : std::string(reinterpret_cast<const char*>(value.data()));
}

// The record is taken by value, so anything the BLOB calls do to the buffer stays out of the
// caller's copy.
OldValue BlobOf(TDataCursor& cursor, TBuffer record, std::uint16_t field) {
    bool isNull = true;
    // Only the null flag is wanted here, so no value buffer is given. A null field returns before
    // OpenBlob is reached.
    cursor.GetField(field, record.data(), isNull, nullptr);
    if (isNull) return std::nullopt;
    EXPECT_EQ(cursor.OpenBlob(field, record.data(), false, false, TBlobBuffer::kOpenForReading), 0);
    // The size has to be known before the read, since it sets both the buffer and the number of
    // bytes asked for.
    std::int32_t size = 0;
    EXPECT_EQ(cursor.GetBlobSize(field, record.data(), false, size), 0);
    Bytes value(static_cast<std::size_t>(size));
    std::int32_t read = 0;
    EXPECT_EQ(cursor.ReadBlob(field, record.data(), false, read, size, value.data(), 0), 0);
    EXPECT_EQ(cursor.CloseBlob(field, record.data(), false), 0);
    return value;
}

// The record found through the index for the book's key fields, or nothing.
std::optional<TBuffer> FindThrough(TDataCursor& cursor, const std::string& index,
                                   const Book& book) {
    // This switches the cursor's active index and leaves it switched; the empty name selects the
    // primary index.
    cursor.SetIndexName(index);
    TBuffer key(cursor.GetRecordSize());
    cursor.InitRecord(key.data());
    const auto text = [](const std::string& value) {
        return reinterpret_cast<const std::uint8_t*>(value.c_str());
    };
    // Counts the key fields filled in below and is passed to FindKey; ByPrice fills two.
    int fields = 1;
    if (index.empty()) {
        cursor.SetField(kTitle, key.data(), false, text(book.Title));
    } else if (index == "ByPrice") {
        // The temporary vector from Le lives until the end of the full statement, so the pointer
        // stays valid for the whole SetField call.
        cursor.SetField(kPrice, key.data(), false,
                        Le(std::bit_cast<std::int64_t>(book.Price)).data());
        cursor.SetField(kPages, key.data(), false, Le(book.Pages).data());
        fields = 2;
    } else {
        // The index ignores case: the key is given in capitals.
        std::string upper = book.Maker;
        // The cast to unsigned char is needed because toupper is undefined for negative char
        // values. As an example, "bureau" is searched as "BUREAU".
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        cursor.SetField(kMaker, key.data(), false, text(upper));
    }
    TBuffer found(cursor.GetRecordSize());
    if (!cursor.FindKey(false, key.data(), fields, false, 0, found.data())) return std::nullopt;
    return found;
}

// Expects the books table as BooksTable wrote it, and leaves the cursor on the primary index, the
// last one searched.
void ExpectReadable(TDataCursor& cursor) {
    const std::vector<std::string> faults = editing_testing::CheckTableConsistency(cursor);
    // The streamed part is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(faults.empty()) << faults.front();
    // Four records were written, but the deleted one must not count.
    EXPECT_EQ(cursor.GetRecordCount(), 3);
    for (const Book& book : ActiveBooks()) {
        SCOPED_TRACE(book.Title);
        for (const char* index : {"", "ByPrice", "ByMaker"}) {
            const std::optional<TBuffer> found = FindThrough(cursor, index, book);
            ASSERT_TRUE(found) << "index '" << index << "'";
            EXPECT_EQ(TitleOf(cursor, *found), book.Title) << "index '" << index << "'";
        }
        const TBuffer record = *FindThrough(cursor, "", book);
        // An empty BLOB is expected to read back as null: the Cover of "Inverted Jenny" was
        // written as an empty vector and must come back as nullopt.
        const auto noneWhenEmpty = [](const OldValue& value) {
            return value && value->empty() ? std::nullopt : value;
        };
        EXPECT_EQ(BlobOf(cursor, record, kNotes), noneWhenEmpty(book.Notes));
        EXPECT_EQ(BlobOf(cursor, record, kCover), noneWhenEmpty(book.Cover));
    }
    // The deleted record must have no key. Only the title matters for this search, so the other
    // values are fillers.
    EXPECT_FALSE(FindThrough(cursor, "", {"Gone", 1.0, 1, "x", std::nullopt, std::nullopt}));
}

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// not scanned. It serves the log lines that end in a varying time.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// ---- every old version ------------------------------------------------------------------------

struct VersionCase {
    std::uint8_t version;
    bool scrambled;
    bool inMemory;
};

class CursorUpgradeVersions : public UpgradeFixture,
                              public ::testing::WithParamInterface<VersionCase> {};

// Runs one old version from writing to reading back; the exact log and progress lists below follow
// from the size of the books table.
TEST_P(CursorUpgradeVersions, UpgradedTableOpensWithEveryRecordIndexAndBlob) {
    const VersionCase c = GetParam();
    if (c.inMemory) Start(true);
    const OldTable table = BooksTable(c.version, c.scrambled);
    Write(table);
    // Taken before the upgrade, as the old data and index files are later compared with their kept
    // copies.
    const std::map<std::string, Bytes> before = TableFiles();
    // With the password already in the session the upgrade need not ask; the asking has its own
    // test below.
    if (c.scrambled) tables_->Session().AddPassword(kPassword);

    const Recorded recorded = Upgrade();

    const std::string name = DataName();
    const std::string version = " upgraded to latest table version 2.00";
    ASSERT_EQ(recorded.log.size(), 8u);
    EXPECT_TRUE(
        StartsWith(recorded.log[0], "Upgrade of table " + name + " to version 2.00 started at "));
    EXPECT_EQ(recorded.log[1], "Field definitions of " + name + version);
    // The deleted record is counted here, so the line says 4 although the upgraded table holds 3.
    EXPECT_EQ(recorded.log[2], "4 records of " + name + version);
    EXPECT_EQ(recorded.log[3],
              (c.version == 3 ? "Index header of " : "Index definitions of ") + name + version);
    EXPECT_EQ(recorded.log[4], "BLOB header of " + name + version);
    EXPECT_TRUE(StartsWith(recorded.log[5], "Repair of table " + name + " started at "));
    EXPECT_TRUE(StartsWith(recorded.log[6], "Repair of table " + name + " completed at "));
    EXPECT_TRUE(
        StartsWith(recorded.log[7], "Upgrade of table " + name + " to version 2.00 completed at "));

    std::vector<std::pair<std::string, std::int32_t>> progress;
    // Integer division cuts the percentages down: seven fields give 14, 28, 42, 57, 71, 85 and
    // 100.
    for (int field = 1; field <= 7; ++field)
        progress.emplace_back("Upgrading field definitions for " + name, field * 100 / 7);
    // Four records, the deleted one included, give steps of 25.
    for (int percent : {25, 50, 75, 100})
        progress.emplace_back("Upgrading records for " + name, percent);
    // Version 3 reports no index definition steps, in line with its log line, which speaks of the
    // index header.
    if (c.version != 3) {
        progress.emplace_back("Upgrading index definitions for " + name, 50);
        progress.emplace_back("Upgrading index definitions for " + name, 100);
    }
    for (int percent : {25, 50, 75, 100}) progress.emplace_back("Repairing table " + name, percent);
    EXPECT_EQ(recorded.progress, progress);

    const std::map<std::string, Bytes> after = TableFiles();
    // The old data file must survive unchanged as .DUP, and for versions 0 to 2 the old index file
    // as .IUP.
    EXPECT_EQ(after.at(".DUP"), before.at(".DAT"));
    if (c.version == 3) {
        EXPECT_FALSE(after.contains(".IUP"));
    } else {
        EXPECT_EQ(after.at(".IUP"), before.at(".IDX"));
    }
    // The exact set of names also shows that no copy of the BLOB file and no stray file is left in
    // the folder.
    if (!c.inMemory) {
        std::set<std::string> expected = {name_ + ".DAT", name_ + ".IDX", name_ + ".BLB",
                                          name_ + ".DUP"};
        if (c.version != 3) expected.insert(name_ + ".IUP");
        EXPECT_EQ(FolderNames(), expected);
        EXPECT_EQ(PrivateFileCount(), 0u);
    }

    auto cursor = OpenTable();
    EXPECT_EQ(cursor->GetVersionName(), "2.00");
    // The upgrade must keep a scrambled table encrypted and a plain one plain.
    EXPECT_EQ(cursor->GetEncrypted(), c.scrambled);
    ExpectReadable(*cursor);
}

INSTANTIATE_TEST_SUITE_P(
    OldFormats, CursorUpgradeVersions,
    ::testing::Values(VersionCase{0, false, false}, VersionCase{1, false, false},
                      VersionCase{1, true, false}, VersionCase{2, false, false},
                      VersionCase{2, true, false}, VersionCase{3, false, false},
                      VersionCase{3, true, false}, VersionCase{2, true, true}),
    [](const ::testing::TestParamInfo<VersionCase>& info) {
        // Test names may hold only letters and digits and must differ; the last case becomes
        // "Version2ScrambledInMemory".
        return "Version" + std::to_string(info.param.version) +
               (info.param.scrambled ? "Scrambled" : "Plain") +
               (info.param.inMemory ? "InMemory" : "OnDisk");
    });

// ---- BLOB ids ---------------------------------------------------------------------------------

TEST_F(UpgradeFixture, TwoBlobFieldsOfThreeRecordsGetIdsOneToSix) {
    OldTable table;
    table.Version = 2;
    table.Fields = {{"Name", fldString, 0, 10, 0, false, "", "", "", ""},
                    {"Front", fldBlob, fldstGraphic, 0, 0, false, "", "", "", ""},
                    {"Back", fldBlob, fldstGraphic, 0, 0, false, "", "", "", ""}};
    // The names N1 to N3 sort in the order they are written, so walking the upgraded table meets
    // the records in the order of r.
    for (std::int32_t r = 1; r <= 3; ++r)
        table.Records.push_back(
            {false,
             0,
             r,
             {Text("N" + std::to_string(r), 11), Blob(700, static_cast<std::uint8_t>(r)),
              Blob(20, static_cast<std::uint8_t>(r + 50))}});
    table.Indexes = {{"", 12, false, false, true, {1}, 8192, 0}};
    const WrittenTable written = Write(table);
    Upgrade();

    auto cursor = OpenTable();
    EXPECT_EQ(cursor->GetRecordSize(), written.OldRecordSize + 8);
    // Three records with two BLOBs each use six ids.
    EXPECT_EQ(cursor->ReadClosedHeader().LastBlobId, 6);
    TBuffer record(cursor->GetRecordSize());
    std::int32_t r = 0;
    for (cursor->First(); cursor->Next(record.data()) == 0;) {
        ++r;
        SCOPED_TRACE(r);
        // Ids go record by record, and within a record field by field: the second record has 3 in
        // Front and 4 in Back.
        EXPECT_EQ(cursor->GetBlobID(2, record.data(), false), 2 * r - 1);
        EXPECT_EQ(cursor->GetBlobID(3, record.data(), false), 2 * r);
        // Fields count from one and Values from zero, so field 2 is compared with Values[1].
        EXPECT_EQ(BlobOf(*cursor, record, 2), *table.Records[std::size_t(r - 1)].Values[1]);
        EXPECT_EQ(BlobOf(*cursor, record, 3), *table.Records[std::size_t(r - 1)].Values[2]);
    }
    // Without this check a walk that ended early would pass unnoticed.
    EXPECT_EQ(r, 3);
}

// Old headers mark a table without a primary index by an empty primary slot only; the repair
// makes it a table in physical order.
TEST_F(UpgradeFixture, TableWithoutPrimaryIndexKeepsItsSecondaryOne) {
    OldTable table;
    table.Version = 1;
    table.LastAutoInc = 3;
    table.Fields = {{"Name", fldString, 0, 10, 0, false, "", "", "", ""},
                    {"Qty", fldSmallInt, 0, 0, 0, false, "", "", "", ""}};
    // Names run against the quantities: N3 has 1, N2 has 2 and N1 has 3. Order by name therefore
    // gives 3, 2, 1, which physical order would not.
    for (std::int16_t r = 1; r <= 3; ++r)
        table.Records.push_back(
            {false, 0, r, {Text("N" + std::to_string(4 - r), 11), Le<std::int16_t>(r)}});
    table.Indexes = {{"", 0, false, false, false, {}, 0, 0},
                     {"ByName", 16, false, false, false, {1}, 8192, 12288}};
    Write(table);
    const Recorded recorded = Upgrade();
    // One line fewer than for the books table: there is no BLOB field and no BLOB header line, so
    // the repair starts at position 4.
    ASSERT_EQ(recorded.log.size(), 7u);
    EXPECT_TRUE(StartsWith(recorded.log[4], "Repair of table " + DataName() + " started at "));
    EXPECT_TRUE(StartsWith(recorded.log[5], "Repair of table " + DataName() + " completed at "));

    auto cursor = OpenTable();
    EXPECT_FALSE(cursor->HasPrimaryIndex());
    const std::vector<std::string> faults = editing_testing::CheckTableConsistency(*cursor);
    EXPECT_TRUE(faults.empty()) << faults.front();
    cursor->SetIndexName("ByName");
    TBuffer record(cursor->GetRecordSize());
    std::vector<std::int16_t> quantities;
    for (cursor->First(); cursor->Next(record.data()) == 0;) {
        bool isNull = true;
        std::uint8_t value[2] = {};
        cursor->GetField(2, record.data(), isNull, value);
        quantities.push_back(GetI16(value, 0));
    }
    EXPECT_EQ(quantities, (std::vector<std::int16_t>{3, 2, 1}));
}

// ---- tables that are not upgraded -------------------------------------------------------------

TEST_F(UpgradeFixture, CurrentTableIsLoggedAndLeftByteForByte) {
    // The first upgrade brings the table to the current version; the second one is under test.
    Write(BooksTable(1, false));
    Upgrade();
    const std::map<std::string, Bytes> before = TableFiles();

    const Recorded again = Upgrade();
    EXPECT_EQ(again.log,
              std::vector<std::string>{DataName() + " is already at the highest table version of "
                                                    "2.00, upgrade aborted"});
    EXPECT_TRUE(again.progress.empty());
    EXPECT_EQ(TableFiles(), before);
}

TEST_F(UpgradeFixture, ScrambledOldTableAsksForItsPassword) {
    Write(BooksTable(2, true));
    const std::map<std::string, Bytes> before = TableFiles();

    int asked = 0;
    auto cursor = NewCursor();
    // With no password event set, the upgrade fails at once.
    EXPECT_EQ(CodeOf([&] { cursor->UpgradeTable(); }), errPasswordRequired);
    // An event that returns false gives up, so it is asked once and the same error follows.
    cursor->SetPasswordEvent([&] {
        ++asked;
        return false;
    });
    EXPECT_EQ(CodeOf([&] { cursor->UpgradeTable(); }), errPasswordRequired);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(TableFiles(), before);
    EXPECT_EQ(PrivateFileCount(), 0u);

    // The counter goes on from 1: the second question adds a wrong password, the third the right
    // one. Returning true makes the upgrade try again, hence three questions in all.
    cursor->SetPasswordEvent([&] {
        ++asked;
        tables_->Session().AddPassword(asked == 2 ? "wrong" : kPassword);
        return true;
    });
    Recorded recorded;
    ASSERT_NO_THROW(Upgrade(*cursor, recorded));
    EXPECT_EQ(asked, 3);
    // The password is now in the session, so this new cursor opens the scrambled table without an
    // event.
    auto reader = OpenTable();
    ExpectReadable(*reader);
}

// Each refusal must come before the first log line and leave every file with its old bytes.
TEST_F(UpgradeFixture, GuardsRefuseBeforeAnyFileChanges) {
    Write(BooksTable(1, false));
    const std::map<std::string, Bytes> before = TableFiles();
    struct GuardCase {
        const char* name;
        std::function<void(TDataCursor&)> setup;
        int code;
    };
    // Declared outside the loop because the last case opens it and it must hold the data file
    // while the upgrade runs. It stays open until the test ends, so a case added after that one
    // would also find the file in use.
    TFileHandler user;
    const GuardCase cases[] = {
        {"not exclusive", [](TDataCursor& c) { c.SetExclusive(false); }, errMustBeExclusive},
        {"read-only", [](TDataCursor& c) { c.SetReadOnly(true); }, errAccessDenied},
        {"data file in use",
         [&](TDataCursor&) {
             user.SetFileName(FilePath(".DAT"));
             user.Open();
         },
         errAccessDenied},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto cursor = NewCursor();
        c.setup(*cursor);
        Recorded recorded;
        EXPECT_EQ(CodeOf([&] { Upgrade(*cursor, recorded); }), c.code);
        EXPECT_TRUE(recorded.log.empty());
        EXPECT_EQ(TableFiles(), before);
        // The callbacks must be cleared on a refusal too, since they refer to recorded, which ends
        // with this pass of the loop.
        EXPECT_FALSE(cursor->Events().UpgradeProgress);
        EXPECT_FALSE(cursor->Events().UpgradeLog);
    }
}

// ---- callbacks --------------------------------------------------------------------------------

TEST_F(UpgradeFixture, CallbacksAreClearedAtTheEnd) {
    Write(BooksTable(1, false));
    auto cursor = NewCursor();
    Recorded recorded;
    Upgrade(*cursor, recorded);
    EXPECT_FALSE(cursor->Events().UpgradeProgress);
    EXPECT_FALSE(cursor->Events().UpgradeLog);
    // The upgrade runs a repair of its own, so the repair callbacks must not be left set either.
    EXPECT_FALSE(cursor->Events().RepairProgress);
    EXPECT_FALSE(cursor->Events().RepairLog);
    EXPECT_FALSE(cursor->IsOpen());
}

// Both callbacks are optional, for the upgrade as for the repair inside it.
TEST_F(UpgradeFixture, RunsWithoutCallbacks) {
    Write(BooksTable(2, false));
    auto cursor = NewCursor();
    ASSERT_NO_THROW(cursor->UpgradeTable());
    auto reader = OpenTable();
    ExpectReadable(*reader);
}

}  // namespace
}  // namespace koralind::engine::upgrade_testing

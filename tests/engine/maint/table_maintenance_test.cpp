// Whole-table operations of the cursor: creation and its guards, delete, rename, backup, empty,
// optimise and copy.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/blob/blob_buffer.h"
#include "engine/cursor/data_cursor.h"
#include "engine/io/file_list.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "engine/table/data_table.h"
#include "tests/engine/table/data_table_fixture.h"
#include "tests/engine/table/table_definition_builders.h"

namespace koralind::engine::maintenance_testing {
namespace {

using test::CodeOf;
using test::DeclaredField;
using test::DeclaredIndex;

using test::QuickSession;
using test::ScratchFolder;
using test::ShortStructuralLocks;
namespace fs = std::filesystem;

constexpr const char* kTable = "ITEMS";

// A record as the tests see it.
struct Item {
    std::int32_t Id = 0;
    std::string Name;
    std::int32_t Qty = 0;
    std::string Note;  // the BLOB
    // Compares all four members, so one vector comparison checks ids, names, quantities, BLOB
    // contents and the order of the records together.
    bool operator==(const Item&) const = default;
};

// Id (auto-increment, primary), Name (secondary "ByName"), Qty, Note (BLOB).
TTableDefinitionRequest ItemTable() {
    TTableDefinitionRequest definition;
    definition.Fields = {DeclaredField(1, "Id", fldInteger),
                         DeclaredField(2, "Name", fldString, 20),
                         DeclaredField(3, "Qty", fldInteger), DeclaredField(4, "Note", fldBlob)};
    // Fields are numbered from 1 but the vector is indexed from 0, so this is field 1. Being
    // auto-increment, it is filled by the engine, which is why Add sets only fields 2 to 4.
    definition.Fields[0].SubType = fldstAutoInc;
    definition.Indexes = {DeclaredIndex("", {1}, true), DeclaredIndex("ByName", {2}, false)};
    return definition;
}

// Works on a cursor the caller has already prepared, unlike Create, which makes its own. Overwrite
// stays at its default, and the guard test relies on that being refused with errTableExists for an
// existing table.
void CreateItems(TDataCursor& cursor) {
    TTableDefinitionRequest definition = ItemTable();
    cursor.CreateTable(definition);
}

// Each test gets its own scratch folder and session. Cursor hands out closed cursors, Create and
// Add fill a table through them, and the two Items overloads read the result back as plain values
// for comparison. Operations that need a closed table therefore get a fresh cursor, and the check
// afterwards opens another one.
class TableMaintenanceTest : public ::testing::Test {
protected:
    void SetUp() override { directory_ = session().OpenDirectory("local", folder_.Path()); }
    void TearDown() override {
        // Cursors are locals of the test body and hence already gone when this runs; they were
        // built on the directory, so it must be closed after them. Other directories that a test
        // opens are closed by that test.
        session().CloseDirectory(directory_);
        // The file list belongs to the process, not to the fixture. Without this, in-memory tables
        // of one test would still be listed in the next, and the count of memory files in
        // OptimiseInMemoryKeepsNoBackup would be off.
        ProcessFileList().Clear();
    }

    TDataSession& session() { return local_.session; }

    // Returns the cursor closed, because creating, deleting, renaming, backing up and optimising
    // are refused on an open one. Exclusive is the default since creating, optimising, emptying
    // and sorting demand it; pass false for a cursor that only reads or shares the table.
    std::unique_ptr<TDataCursor> Cursor(const std::string& name = kTable, bool exclusive = true,
                                        TDataDirectory* directory = nullptr) {
        auto cursor = std::make_unique<TDataCursor>(directory ? *directory : *directory_);
        cursor->SetTableName(name);
        cursor->SetExclusive(exclusive);
        // Must be set before opening, and must agree with the directory: a memory directory needs
        // memory files, while the default directory is the scratch folder on disk.
        cursor->SetInMemory(directory != nullptr && directory->IsMemory());
        return cursor;
    }

    // Takes the definition by value, so a test can pass the same one again, or change its own copy
    // afterwards, whatever CreateTable does to its argument.
    void Create(TTableDefinitionRequest definition, const std::string& name = kTable,
                TDataDirectory* directory = nullptr) {
        Cursor(name, true, directory)->CreateTable(definition);
    }

    // Builds the record in a local buffer, inserts it and returns the id the engine gave it. The
    // id can be read from the buffer only after InsertRecord, as nothing here sets it.
    static std::int32_t Add(TDataCursor& cursor, const std::string& name, std::int32_t qty,
                            const std::string& note) {
        std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
        cursor.InitRecord(record.data());
        std::string text = name;
        // SetField gets a bare pointer without a length, so the text is padded well past the
        // declared 20 characters. The resize would also cut a name longer than 24.
        text.resize(24, '\0');
        cursor.SetField(2, record.data(), false,
                        reinterpret_cast<const std::uint8_t*>(text.data()));
        std::uint8_t value[4];
        std::memcpy(value, &qty, 4);
        cursor.SetField(3, record.data(), false, value);
        // With an empty note the BLOB is never opened, so the field stays as InitRecord left it
        // and Read gives back an empty Note.
        if (!note.empty()) {
            EXPECT_EQ(cursor.OpenBlob(4, record.data(), true, true, TBlobBuffer::kOpenForWriting),
                      0);
            EXPECT_EQ(cursor.WriteBlob(4, record.data(), true,
                                       static_cast<std::int32_t>(note.size()), note.data(), 0),
                      0);
        }
        cursor.InsertRecord(record.data(), false);
        return TDataCursor::GetRecordID(record.data());
    }

    // Turns the record in the buffer into an Item. The buffer must be the one just filled by Next
    // on the same cursor, since the BLOB is reached through it.
    static Item Read(TDataCursor& cursor, std::vector<std::uint8_t>& record) {
        Item item;
        item.Id = TDataCursor::GetRecordID(record.data());
        bool isNull = false;
        // Zero-filled and longer than the 20-character name, so the bytes can be read as a
        // terminated C string below. The same buffer then serves for Qty.
        std::vector<std::uint8_t> value(32, 0);
        cursor.GetField(2, record.data(), isNull, value.data());
        item.Name = isNull ? "" : reinterpret_cast<const char*>(value.data());
        cursor.GetField(3, record.data(), isNull, value.data());
        std::memcpy(&item.Qty, value.data(), 4);
        std::int32_t size = 0;
        // A result other than 0 leaves Note empty. Once the open has succeeded, the BLOB is closed
        // again in the same block, so none stays open while the caller moves to the next record.
        if (cursor.OpenBlob(4, record.data(), false, true, TBlobBuffer::kOpenForReading) == 0) {
            cursor.GetBlobSize(4, record.data(), true, size);
            item.Note.resize(static_cast<std::size_t>(size));
            std::int32_t read = 0;
            if (size > 0) cursor.ReadBlob(4, record.data(), true, read, size, item.Note.data(), 0);
            cursor.CloseBlob(4, record.data(), true);
        }
        return item;
    }

    // Every record in the order of the index (255: physical order).
    std::vector<Item> Items(TDataCursor& cursor, int index) {
        // Changes the cursor's active index and leaves it at the end of the table, so a caller
        // that goes on using the cursor must position it anew.
        cursor.SetIndexNumber(index);
        std::vector<Item> items;
        std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
        // First only sets the position ahead of the first record; the first call of Next then
        // delivers it, so no record is skipped. An empty table ends the loop at once and gives an
        // empty vector.
        cursor.First();
        while (cursor.Next(record.data()) == 0) items.push_back(Read(cursor, record));
        return items;
    }

    std::vector<Item> Items(const std::string& name = kTable, int index = 255,
                            TDataDirectory* directory = nullptr) {
        // Opens its own shared cursor and closes it by going out of scope, so what is compared was
        // read from the stored table, not from the state of the cursor under test.
        auto cursor = Cursor(name, false, directory);
        cursor->Open();
        return Items(*cursor, index);
    }

    // A table of six items, the second and the last deleted: ids 1, 3, 4, 5 remain and the
    // counter stands at 6.
    void CreateItemsWithGaps(TDataDirectory* directory = nullptr) {
        // Ids follow the insertion order: pear 1, fig 2, apple 3, plum 4, cherry 5, kiwi 6.
        // Records at even i get a note of 700 + i characters, so cherry (i = 4) has quantity 40
        // and 704 times 'e', while fig, plum and kiwi have none.
        Create(ItemTable(), kTable, directory);
        auto cursor = Cursor(kTable, true, directory);
        cursor->Open();
        const char* names[] = {"pear", "fig", "apple", "plum", "cherry", "kiwi"};
        for (int i = 0; i < 6; ++i)
            Add(*cursor, names[i], i * 10, i % 2 == 0 ? std::string(700 + i, 'a' + i) : "");
        std::vector<std::uint8_t> record(cursor->GetRecordSize(), 0);
        // One deletion leaves a gap in the middle, the other takes the highest id. The second is
        // what makes the counter test meaningful: the counter must stay at 6 although the largest
        // remaining id is 5.
        for (std::int32_t id : {2, 6}) {
            cursor->SetIndexNumber(0);
            // The scan starts over for each id and stops right after the deletion, so it never
            // continues from a position whose record has just been removed.
            cursor->First();
            while (cursor->Next(record.data()) == 0) {
                if (TDataCursor::GetRecordID(record.data()) == id) {
                    cursor->DeleteRecord(record.data(), false);
                    break;
                }
            }
        }
    }

    std::string PathOf(const std::string& file) const { return folder_ / file; }

    // Members are destroyed in reverse order, so the session goes before the folder holding its
    // files, and the lock setting declared first outlives both. Keep this order when adding
    // members.
    ShortStructuralLocks shortLocks_;
    ScratchFolder folder_;
    QuickSession local_;
    TDataDirectory* directory_ = nullptr;
};

// What CreateItemsWithGaps leaves behind. The order of this list means nothing: each use sorts a
// copy, by name or by id, before comparing.
const std::vector<Item> kRemainingByName = {
    {5, "cherry", 40, std::string(704, 'e')},
    {3, "apple", 20, std::string(702, 'c')},
    {1, "pear", 0, std::string(700, 'a')},
    {4, "plum", 30, ""},
};

// Gives apple, cherry, pear, plum, with ids 3, 5, 1, 4. Since this differs from the id order, a
// table that was not reordered fails the comparison.
std::vector<Item> SortedByName() {
    std::vector<Item> items = kRemainingByName;
    std::sort(items.begin(), items.end(),
              [](const Item& a, const Item& b) { return a.Name < b.Name; });
    return items;
}

// ---- guards -------------------------------------------------------------------------------

TEST_F(TableMaintenanceTest, EveryGuardRefusesWithItsCode) {
    // The table must exist beforehand, since most cases open it or act on it. It stays empty, so
    // the checks after the loop can tell whether a refused operation changed anything.
    Create(ItemTable());
    // prepare runs outside CodeOf and has to succeed; only the error raised by operation is
    // compared with code.
    struct Case {
        const char* name;
        std::function<void(TDataCursor&)> prepare;
        std::function<void(TDataCursor&)> operation;
        std::uint16_t code;
    };
    const Case cases[] = {
        {"create, not exclusive", [](TDataCursor& c) { c.SetExclusive(false); },
         [](TDataCursor& c) {
             TTableDefinitionRequest definition = ItemTable();
             // With Overwrite set, the existing table is no reason to refuse, so the code can come
             // only from the missing exclusive flag. The read-only case does the same.
             definition.Overwrite = true;
             c.CreateTable(definition);
         },
         errMustBeExclusive},
        {"create, read-only", [](TDataCursor& c) { c.SetReadOnly(true); },
         [](TDataCursor& c) {
             TTableDefinitionRequest definition = ItemTable();
             definition.Overwrite = true;
             c.CreateTable(definition);
         },
         errAccessDenied},
        {"create over an existing table", [](TDataCursor&) {},
         [](TDataCursor& c) { CreateItems(c); }, errTableExists},
        {"create, field number not its position", [](TDataCursor& c) { c.SetTableName("Other"); },
         [](TDataCursor& c) {
             TTableDefinitionRequest definition = ItemTable();
             definition.Fields[1].FieldNumber = 7;
             definition.Fields[2].FieldNumber = 2;
             // Drops "ByName", which refers to field 2, and keeps the primary index on field 1,
             // whose number still matches its position. The wrong numbers are then all that is
             // left to refuse.
             definition.Indexes.pop_back();
             c.CreateTable(definition);
         },
         errInvalidFieldDefinition},
        {"create on an open cursor", [](TDataCursor& c) { c.Open(); },
         [](TDataCursor& c) { CreateItems(c); }, errTableInUse},
        {"delete on an open cursor", [](TDataCursor& c) { c.Open(); },
         [](TDataCursor& c) { c.DeleteTable(); }, errTableInUse},
        {"rename on an open cursor", [](TDataCursor& c) { c.Open(); },
         [](TDataCursor& c) { c.RenameTable("Moved"); }, errTableInUse},
        {"backup on an open cursor", [](TDataCursor& c) { c.Open(); },
         [](TDataCursor& c) { c.BackupTableFiles(); }, errTableInUse},
        {"setter of an open-time flag", [](TDataCursor& c) { c.Open(); },
         [](TDataCursor& c) { c.SetReadOnly(true); }, errTableInUse},
        {"optimise on an open cursor", [](TDataCursor& c) { c.Open(); },
         [](TDataCursor& c) { c.OptimizeTable("", false); }, errTableInUse},
        {"optimise, not exclusive", [](TDataCursor& c) { c.SetExclusive(false); },
         [](TDataCursor& c) { c.OptimizeTable("", false); }, errMustBeExclusive},
        {"optimise, read-only", [](TDataCursor& c) { c.SetReadOnly(true); },
         [](TDataCursor& c) { c.OptimizeTable("", false); }, errAccessDenied},
        {"empty, not exclusive",
         [](TDataCursor& c) {
             // Emptying works on an open cursor, unlike optimising, so the flags are set first and
             // the table opened after; the setters are refused once it is open.
             c.SetExclusive(false);
             c.Open();
         },
         [](TDataCursor& c) { c.EmptyTable(); }, errMustBeExclusive},
        {"empty, read-only",
         [](TDataCursor& c) {
             c.SetReadOnly(true);
             c.Open();
         },
         [](TDataCursor& c) { c.EmptyTable(); }, errAccessDenied},
        {"sort, not exclusive", [](TDataCursor& c) { c.SetExclusive(false); },
         [](TDataCursor& c) { c.SortRecords(TSortRequest{}); }, errMustBeExclusive},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new cursor per case keeps flags set by one case from deciding the outcome of the next.
        auto cursor = Cursor();
        test.prepare(*cursor);
        EXPECT_EQ(CodeOf([&] { test.operation(*cursor); }), test.code);
        cursor->Close();
    }
    EXPECT_EQ(Items().size(), 0u);
    EXPECT_FALSE(fs::exists(PathOf("Other.DAT")));
}

// The user cursor is shared and in the same process, so the refusal does not depend on a second
// process. Once it closes, the same rename succeeds and takes the BLOB file along.
TEST_F(TableMaintenanceTest, ATableInUseInThisProcessIsNeitherDeletedNorRenamed) {
    Create(ItemTable());
    auto user = Cursor(kTable, false);
    user->Open();
    EXPECT_EQ(CodeOf([&] { Cursor()->DeleteTable(); }), errAccessDenied);
    EXPECT_EQ(CodeOf([&] { Cursor()->RenameTable("Moved"); }), errAccessDenied);
    user->Close();
    Cursor()->RenameTable("Moved");
    EXPECT_TRUE(fs::exists(PathOf("Moved.DAT")));
    EXPECT_TRUE(fs::exists(PathOf("Moved.BLB")));
    EXPECT_FALSE(fs::exists(PathOf("ITEMS.DAT")));
    Cursor("Moved")->DeleteTable();
    EXPECT_FALSE(fs::exists(PathOf("Moved.DAT")));
    EXPECT_FALSE(fs::exists(PathOf("Moved.IDX")));
}

// Creating an encrypted table needs its password in the session for a while. The count must be
// back at 0 both after success and after a creation that fails with errTableExists.
TEST_F(TableMaintenanceTest, APasswordLentForCreationLeavesTheSessionOnEveryPath) {
    TTableDefinitionRequest definition = ItemTable();
    definition.Encrypted = true;
    // The blanks are deliberate: the header read below holds "hidden", so the password is trimmed
    // before it is stored.
    definition.Password = " hidden ";
    Create(definition);
    EXPECT_EQ(session().PasswordCount(), 0u);
    EXPECT_EQ(CodeOf([&] { Create(definition); }), errTableExists);
    EXPECT_EQ(session().PasswordCount(), 0u);

    auto closed = Cursor();
    EXPECT_EQ(CodeOf([&] { closed->ReadClosedHeader(); }), errPasswordRequired);
    closed->SetPasswordEvent([this] {
        session().AddPassword("hidden");
        return true;
    });
    // These cursors have no password event and the session holds no password yet, so they are
    // refused. They must come before the next read, whose event adds the password to the session
    // and so lets the last check pass without an event.
    EXPECT_EQ(CodeOf([&] { Cursor()->GetPassword(); }), errPasswordRequired);
    EXPECT_EQ(CodeOf([&] { Cursor()->GetDescription(); }), errPasswordRequired);
    const TDataHeader header = closed->ReadClosedHeader();
    EXPECT_TRUE(header.Encrypted);
    EXPECT_EQ(header.Password, "hidden");
    EXPECT_EQ(header.FieldCount, 4);
    EXPECT_EQ(Cursor()->GetPassword(), "hidden");
}

// ---- backup, empty, own fields ----------------------------------------------------------------

TEST_F(TableMaintenanceTest, BackupTwiceKeepsOnlyTheNewestBackupFiles) {
    // Backing up moves the files away, so a second table can be created under the same name
    // without Overwrite. An empty data file takes 127 bytes plus 768 per field, so the backup
    // shrinks from 3199 bytes with four fields to 2431 with three.
    Create(ItemTable());
    Cursor()->BackupTableFiles();
    const auto firstSize = fs::file_size(PathOf("ITEMS.DBK"));
    TTableDefinitionRequest smaller = ItemTable();
    smaller.Fields.pop_back();
    Create(smaller);
    Cursor()->BackupTableFiles();
    EXPECT_LT(fs::file_size(PathOf("ITEMS.DBK")), firstSize);
    EXPECT_TRUE(fs::exists(PathOf("ITEMS.IBK")));
    EXPECT_TRUE(fs::exists(PathOf("ITEMS.BBK")));  // of the first table: the second has none
    EXPECT_FALSE(fs::exists(PathOf("ITEMS.DAT")));
}

// The cursor stays open across EmptyTable, with "ByName" active. Adding a record and reading it
// back through index 1 shows that the indexes were emptied with the records and still accept keys.
TEST_F(TableMaintenanceTest, EmptyingRemovesEveryRecordAndKeepsTheCursorUsable) {
    CreateItemsWithGaps();
    auto cursor = Cursor();
    cursor->Open();
    cursor->SetIndexName("ByName");
    cursor->EmptyTable();
    EXPECT_TRUE(cursor->Bof());
    EXPECT_EQ(cursor->GetRecordCount(), 0);
    Add(*cursor, "lime", 1, "green");
    EXPECT_EQ(Items(*cursor, 1).size(), 1u);
}

// A field takes one flag byte plus its stored size: 5 for the integer, and 12 for the text of 10,
// which stores 11. The table's record has 9 + 22 + 5 + 9 = 45 bytes, so Total lands at 45, Label
// at 50, and the whole record has 62.
TEST_F(TableMaintenanceTest, OwnFieldsBeyondTheTableGetPlacesAfterItsRecord) {
    Create(ItemTable());
    auto cursor = Cursor();
    cursor->SetResultTable(true);
    cursor->Open();
    const std::uint16_t tableSize = cursor->GetRecordSize();
    std::vector<TFieldDescriptor> fields(cursor->Table()->TableFields().begin(),
                                         cursor->Table()->TableFields().end());
    fields.push_back(DeclaredField(5, "Total", fldInteger));
    fields.back().Calculated = true;
    fields.push_back(DeclaredField(6, "Label", fldString, 10));
    cursor->DefineFields(fields);
    EXPECT_TRUE(cursor->HasCalculatedFields());
    EXPECT_EQ(cursor->GetFieldCount(), 6);
    EXPECT_EQ(cursor->GetOwnFieldDesc(5).Offset, tableSize);
    EXPECT_EQ(cursor->GetOwnFieldDesc(6).Offset, tableSize + 5);
    EXPECT_EQ(cursor->GetRecordSize(), tableSize + 5 + 12);
    EXPECT_EQ(cursor->GetOwnFieldDesc(2).QualifiedName, "ITEMS.Name");
    EXPECT_EQ(cursor->GetOwnFieldDesc(2).Offset, fields[1].Offset);
}

// ---- optimise -------------------------------------------------------------------------------

TEST_F(TableMaintenanceTest, OptimiseRewritesInIndexOrderKeepingIdsBlobsAndCounter) {
    // Of the six stored records two are deleted. The second argument is false, so the old files
    // stay as backups; true would leave none.
    CreateItemsWithGaps();
    std::vector<std::pair<std::int32_t, std::int32_t>> progress;
    auto cursor = Cursor();
    cursor->SetOptimizeProgressEvent(
        [&](std::int32_t n, std::int32_t percent) { progress.emplace_back(n, percent); });
    cursor->OptimizeTable("ByName", false);

    EXPECT_EQ(Items(), SortedByName());  // physical order is now name order
    EXPECT_EQ(Items(kTable, 0).size(), 4u);
    // The percentage is taken of all six physical records, deleted ones included, and rounded
    // down: 1 of 6 gives 16, 4 of 6 gives 66. With only four records written it never reaches 100.
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected = {
        {1, 16}, {2, 33}, {3, 50}, {4, 66}};
    EXPECT_EQ(progress, expected);

    auto reopened = Cursor();
    reopened->Open();
    EXPECT_EQ(reopened->Table()->PhysicalRecordCount(), 4);
    EXPECT_EQ(reopened->GetLastAutoIncValue(), 6);
    EXPECT_EQ(Add(*reopened, "quince", 7, ""), 7);  // id 6 belonged to a deleted record
    reopened->Close();

    for (const char* backup : {"ITEMS.DBK", "ITEMS.IBK", "ITEMS.BBK"})
        EXPECT_TRUE(fs::exists(PathOf(backup))) << backup;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder_.Path()))
        files.push_back(entry.path().filename());
    EXPECT_EQ(files.size(), 6u);  // the table and its backups, no temporary table left
}

// The scratch folder had no backups before, so any that are found would come from this call. The
// records end up in id order: 1, 3, 4, 5.
TEST_F(TableMaintenanceTest, OptimiseWithoutBackupLeavesNoneAndKeepsOlderOnes) {
    CreateItemsWithGaps();
    Cursor()->OptimizeTable("", true);
    EXPECT_FALSE(fs::exists(PathOf("ITEMS.DBK")));
    EXPECT_FALSE(fs::exists(PathOf("ITEMS.IBK")));
    EXPECT_FALSE(fs::exists(PathOf("ITEMS.BBK")));
    std::vector<Item> byId = kRemainingByName;
    std::sort(byId.begin(), byId.end(), [](const Item& a, const Item& b) { return a.Id < b.Id; });
    EXPECT_EQ(Items(), byId);
}

// The progress event fires during the rewrite, so raising at the second record stops it with the
// new table partly written. The error must reach the caller unchanged, and the original three
// files must be all that remains.
TEST_F(TableMaintenanceTest, AFailureWhileWritingLeavesTheOldTableWhole) {
    CreateItemsWithGaps();
    const std::vector<Item> before = Items(kTable, 0);
    auto cursor = Cursor();
    cursor->SetOptimizeProgressEvent([](std::int32_t n, std::int32_t) {
        if (n == 2) RaiseEngineError(errTableFull, "injected");
    });
    EXPECT_EQ(CodeOf([&] { cursor->OptimizeTable("ByName", false); }), errTableFull);
    EXPECT_FALSE(cursor->IsOpen());
    EXPECT_EQ(Items(kTable, 0), before);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder_.Path()))
        files.push_back(entry.path().filename());
    EXPECT_EQ(files.size(), 3u);  // neither backups nor the temporary table
}

TEST_F(TableMaintenanceTest, AFailureWhilePuttingTheNewFilesInPlaceLeavesATableWhole) {
    CreateItemsWithGaps();
    const std::vector<Item> before = Items(kTable, 0);
    fs::create_directory(PathOf("ITEMS.BBK"));  // an old backup that cannot be replaced
    // The entry inside matters: a non-empty directory can be neither removed nor replaced by
    // renaming a file onto it, so the BLOB file cannot become a backup and the swap fails partway.
    fs::create_directory(PathOf("ITEMS.BBK") + "/inside");
    EXPECT_NE(CodeOf([&] { Cursor()->OptimizeTable("ByName", false); }), 0);
    EXPECT_EQ(Items(kTable, 0), before);
    EXPECT_TRUE(fs::exists(PathOf("ITEMS.DAT")));
    EXPECT_FALSE(fs::exists(PathOf("ITEMS.DBK")));
    // The iterator does not descend, so the directory in the way counts once: three table files
    // and "ITEMS.BBK" make 4.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder_.Path()))
        files.push_back(entry.path().filename());
    EXPECT_EQ(files.size(), 4u) << "the table and the directory in the way";
}

// A rename cannot cross file systems, so new files built in the private folder have to reach the
// table's folder another way. mkdtemp replaces the X characters in the string itself, after which
// pattern is the folder's real name.
TEST_F(TableMaintenanceTest, OptimiseThroughAPrivateFolderOnAnotherFileSystem) {
    std::string pattern = "/dev/shm/koralind-private-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) GTEST_SKIP() << "no /dev/shm";
    struct stat shm {};
    struct stat scratch {};
    ::stat(pattern.c_str(), &shm);
    ::stat(folder_.Path().c_str(), &scratch);
    const bool across = shm.st_dev != scratch.st_dev;
    session().SetPrivateDir(pattern);
    CreateItemsWithGaps();
    Cursor()->OptimizeTable("ByName", false);
    EXPECT_EQ(Items(), SortedByName());
    EXPECT_TRUE(fs::is_empty(pattern));
    fs::remove_all(pattern);
    // The checks above have run in either case. Skipping only reports that both folders shared a
    // device, so the move between file systems was not exercised.
    if (!across) GTEST_SKIP() << "/dev/shm is on the scratch folder's file system";
}

TEST_F(TableMaintenanceTest, OptimiseInMemoryKeepsNoBackup) {
    TDataDirectory* memory = session().OpenDirectory("MEMORY", "");
    CreateItemsWithGaps(memory);
    // Backups are not suppressed by the argument, yet a memory table must keep none: the whole
    // process list holds just its data, index and BLOB files.
    Cursor(kTable, true, memory)->OptimizeTable("ByName", false);
    EXPECT_EQ(Items(kTable, 255, memory), SortedByName());
    EXPECT_FALSE(ProcessFileList().FileExists("ITEMS.DBK", true));
    std::vector<std::string> names;
    ProcessFileList().ListFiles(true, "*", names);
    EXPECT_EQ(names.size(), 3u);
    session().CloseDirectory(memory);
}

// ---- copy -----------------------------------------------------------------------------------

TEST_F(TableMaintenanceTest, CopyBesideTheTableWithIndexesAndProgress) {
    // Shared access is enough for the source of a copy, and the copy runs on an open cursor,
    // unlike the optimisation.
    CreateItemsWithGaps();
    auto source = Cursor(kTable, false);
    source->Open();
    std::vector<std::pair<std::int32_t, std::int32_t>> progress;
    source->SetCopyProgressEvent(
        [&](std::int32_t r, std::int32_t percent) { progress.emplace_back(r, percent); });
    source->CopyTable("Copy", true, false, source->InMemory());
    // An assertion, not an expectation, because back() and [1] need the entries to exist. Here
    // progress comes for all six physical records, so the last call reports 100, although only
    // four records arrive in the copy.
    ASSERT_EQ(progress.size(), 6u);
    EXPECT_EQ(progress.back(), std::make_pair(6, 100));
    EXPECT_EQ(progress[1], std::make_pair(2, 33));

    EXPECT_EQ(CodeOf([&] { source->CopyTable("Copy", true, false, source->InMemory()); }),
              errTableExists);
    // The third argument permits replacing the existing copy, which the call before was refused.
    source->CopyTable("Copy", true, true, source->InMemory());
    source->Close();

    EXPECT_EQ(Items("Copy", 1), SortedByName());
    auto copy = Cursor("Copy", false);
    copy->Open();
    EXPECT_TRUE(copy->HasPrimaryIndex());
    EXPECT_EQ(copy->GetIndexCount(), 1);
    EXPECT_EQ(copy->Table()->PhysicalRecordCount(), 4);
}

// A name with a folder sends the copy there and not beside the source. The source's physical order
// is its insertion order, hence the comparison by id.
TEST_F(TableMaintenanceTest, CopyToAnotherFolderWithoutIndexes) {
    CreateItemsWithGaps();
    ScratchFolder other;
    auto source = Cursor(kTable, false);
    source->Open();
    source->CopyTable(other / "Flat", false, false, source->InMemory());
    source->Close();
    EXPECT_FALSE(fs::exists(PathOf("Flat.DAT")));
    ASSERT_TRUE(fs::exists(other / "Flat.DAT"));

    TDataDirectory* there = session().OpenDirectory("other", other.Path());
    std::vector<Item> physical = kRemainingByName;
    std::sort(physical.begin(), physical.end(),
              [](const Item& a, const Item& b) { return a.Id < b.Id; });
    EXPECT_EQ(Items("Flat", 255, there), physical);
    {
        // The exclusive cursor lives only in this block, so it is gone before Items opens the
        // table shared and before the directory is closed.
        auto copy = Cursor("Flat", true, there);
        copy->Open();
        EXPECT_FALSE(copy->HasPrimaryIndex());
        EXPECT_EQ(copy->GetIndexCount(), 0);
        Add(*copy, "pear", 0, "");  // the same name again: nothing is unique now
    }
    EXPECT_EQ(Items("Flat", 255, there).size(), 5u);
    session().CloseDirectory(there);
}

// Permission to overwrite must not let the source destroy itself, so that call gets
// errAccessDenied; without the permission the ordinary errTableExists applies.
TEST_F(TableMaintenanceTest, CopyOntoItselfIsRefusedAndLosesNothing) {
    CreateItemsWithGaps();
    auto source = Cursor(kTable, false);
    source->Open();
    EXPECT_EQ(CodeOf([&] { source->CopyTable(kTable, true, true, source->InMemory()); }),
              errAccessDenied);
    EXPECT_EQ(CodeOf([&] { source->CopyTable(kTable, true, false, source->InMemory()); }),
              errTableExists);
    source->Close();
    EXPECT_EQ(Items(kTable, 1), SortedByName());
}

TEST_F(TableMaintenanceTest, OptimiseAScrambledTableWithThePasswordGivenOnOpen) {
    TTableDefinitionRequest definition = ItemTable();
    definition.Encrypted = true;
    definition.Password = "hidden";
    Create(definition);
    session().AddPassword("hidden");
    {
        auto cursor = Cursor();
        cursor->Open();
        Add(*cursor, "fig", 1, "sweet");
        Add(*cursor, "date", 2, "");
    }
    // Takes away the password used for filling the table, so the optimisation has to ask through
    // the event. The single password counted at the end is the one the event added.
    session().RemoveAllPasswords();
    auto cursor = Cursor();
    cursor->SetPasswordEvent([this] {
        session().AddPassword("hidden");
        return true;
    });
    cursor->OptimizeTable("ByName", true);
    const std::vector<Item> expected = {{2, "date", 2, ""}, {1, "fig", 1, "sweet"}};
    EXPECT_EQ(Items(), expected);
    EXPECT_EQ(session().PasswordCount(), 1u);  // the one the callback gave
    EXPECT_TRUE(Cursor()->ReadClosedHeader().Encrypted);
}

// Both tables get the same names in the same order. "Result" has no indexes and is physically
// sorted; for the indexed table the request returns without an error and leaves the records as
// inserted.
TEST_F(TableMaintenanceTest, SortingIsHandedOverOnlyForATableWithoutIndexes) {
    TTableDefinitionRequest definition = ItemTable();
    definition.Indexes = {TIndexDefinition{}};
    definition.AllowNoPrimaryIndex = true;
    Create(definition, "Result");
    Create(ItemTable());
    for (const char* name : {"Result", kTable}) {
        SCOPED_TRACE(name);
        auto cursor = Cursor(name);
        cursor->Open();
        for (const char* fruit : {"fig", "apple", "kiwi"}) Add(*cursor, fruit, 0, "");
        TSortRequest request;
        request.Fields = {cursor->GetTableFieldDesc(2)};
        cursor->SortRecords(request);
    }
    std::vector<std::string> sorted;
    for (const Item& item : Items("Result")) sorted.push_back(item.Name);
    EXPECT_EQ(sorted, (std::vector<std::string>{"apple", "fig", "kiwi"}));
    std::vector<std::string> unsorted;
    for (const Item& item : Items()) unsorted.push_back(item.Name);
    EXPECT_EQ(unsorted, (std::vector<std::string>{"fig", "apple", "kiwi"}));
}

// ---- created files, byte for byte -------------------------------------------------------------

// Bytes from hex pairs; blanks and "|" are only for the reader.
std::string Hex(std::string_view text) {
    // Digits are taken two at a time, so separators may stand only between pairs: "68 00" gives
    // two bytes, but "6 800" would be read wrongly.
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' || text[i] == '|') continue;
        bytes.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
        ++i;
    }
    return bytes;
}

// Built from a count because a literal made of zero bytes would end at its first one when
// converted to a string.
std::string Zeros(std::size_t count) {
    return std::string(count, '\0');
}

// One field of every type, a primary index and two secondary indexes.
TTableDefinitionRequest EveryTypeTable() {
    // The values differ from the defaults where the file tests look for them: block size, user
    // versions, description, and two decimals on Price, which is field 8 and so Fields[7].
    TTableDefinitionRequest definition;
    definition.UserMajorVersion = 3;
    definition.UserMinorVersion = 7;
    definition.Description = "Shelf";
    definition.BlobBlockSize = 1024;
    definition.Fields = {
        DeclaredField(1, "Id", fldInteger),         DeclaredField(2, "Name", fldString, 10),
        DeclaredField(3, "Born", fldDate),          DeclaredField(4, "Cover", fldBlob),
        DeclaredField(5, "Active", fldBoolean),     DeclaredField(6, "Small", fldSmallInt),
        DeclaredField(7, "Ratio", fldFloat),        DeclaredField(8, "Price", fldBCD),
        DeclaredField(9, "Code", fldBytes, 6),      DeclaredField(10, "At", fldTime),
        DeclaredField(11, "Stamp", fldTimestamp),   DeclaredField(12, "Count", fldWord),
        DeclaredField(13, "Raw4", fldRaw4),         DeclaredField(14, "Raw10", fldRaw10),
        DeclaredField(15, "Raw", fldRawDeclared, 4)};
    definition.Fields[0].SubType = fldstAutoInc;
    definition.Fields[7].Decimals = 2;
    definition.Indexes = {DeclaredIndex("", {1}, true), DeclaredIndex("ByName", {2}, false),
                          DeclaredIndex("ByPrice", {8, 3}, true)};
    return definition;
}

TEST_F(TableMaintenanceTest, CreatedDataFileIsByteExact) {
    Create(EveryTypeTable());
    std::string data = test::ReadWholeFile(PathOf("ITEMS.DAT"));
    constexpr std::size_t kHeader = 127;
    constexpr std::size_t kDescriptor = 768;
    ASSERT_EQ(data.size(), kHeader + 15 * kDescriptor);
    // This is the one part of the header that changes from run to run. The fields before it add up
    // to 27 bytes, and the time takes 8.
    data.replace(27, 8, Zeros(8));  // the time of the header write

    // The modified flag (offset 111) is the writer's in-memory flag at the time of the write.
    // Record: 9 bytes of status, number and id, then flag + value per stored field (the id
    // field has none): 12 4+1 8+1 2+1 2+1 8+1 8+1 6+1 4+1 8+1 2+1 4+1 10+1 4+1 = 95.
    const std::string header =
        Hex("01000000 | 00040000 | 04 | 00000000 | 01000000 | 00000000 | 6800 | 0F00 | 0100") +
        Zeros(8) + Hex("05 5368656C66") + Zeros(45) + Hex("00") + Zeros(16) +
        Hex("0000 | 0000 | 0300 | 0700 | 01 | 00000000 | 4051000000000000 | 000000");
    ASSERT_EQ(header.size(), kHeader);
    EXPECT_EQ(data.substr(0, kHeader), header);

    // Price: field 8 at offset 9 + 12 + 5 + 9 + 3 + 3 + 9 = 50.
    const std::string price = Hex("0800 | 05 5072696365") + Zeros(25) + Zeros(51) +
                              Hex("08 | 00 | 00 | 02 | 08 | 02 | 3200 | 00 | 00") + Zeros(3 * 51) +
                              Hex("00 | 00000000 | 00 | 00 | 00") + Zeros(100) + Zeros(413);
    ASSERT_EQ(price.size(), kDescriptor);
    EXPECT_EQ(data.substr(kHeader + 7 * kDescriptor, kDescriptor), price);

    // The id field shows the record's own id at offset 5 and has no place of its own.
    const std::string id = data.substr(kHeader, kDescriptor);
    EXPECT_EQ(id.substr(84, 8), Hex("06 | 1D | 00 | 00 | 04 | 00 | 0500"));
}

// An empty table's index file is the header page alone. The next free page is therefore 4096,
// equal to the file size, stored as 00100000.
TEST_F(TableMaintenanceTest, CreatedIndexFileIsByteExact) {
    Create(EveryTypeTable());
    const std::string index = test::ReadWholeFile(PathOf("ITEMS.IDX"));
    ASSERT_EQ(index.size(), 4096u);
    // Counter, reserved, version, next free page 4096, two secondary indexes.
    EXPECT_EQ(index.substr(0, 14), Hex("01000000 | 00000000 | 04 | 00100000 | 02"));
    // No records, a primary index, and the writer's modified mark of the header it wrote.
    EXPECT_EQ(index.substr(3974, 6), Hex("00000000 | 00 | 01"));
    EXPECT_EQ(index.substr(3980), Zeros(116));
}

}  // namespace
}  // namespace koralind::engine::maintenance_testing

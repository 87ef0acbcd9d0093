// Restructuring a table: which way each kind of change takes (seen in which files change), the
// data afterwards, the data-lost callback, stopped runs, backups and the header options.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/blob/blob_buffer.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/record_layout.h"
#include "engine/io/file_list.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "tests/engine/table/data_table_fixture.h"
#include "tests/engine/table/table_definition_builders.h"

namespace koralind::engine::restructure_testing {
namespace {

using test::CodeOf;
using test::DeclaredField;
using test::DeclaredIndex;

using test::QuickSession;
using test::ScratchFolder;
using test::ShortStructuralLocks;
namespace fs = std::filesystem;

// The table's name and the stem of its file names: Files() appends the extensions below to it.
constexpr const char* kTable = "ITEMS";
// Stands for a null value in the text form of a record. ValueText also gives it for a BLOB of size
// 0, so the tests don't tell an empty BLOB from a null one.
constexpr const char* kNull = "<null>";
// The three table files, then their backups in the same order: .DBK is the copy of .DAT, .IBK of
// .IDX and .BBK of .BLB.
const std::vector<std::string> kAllExtensions = {".DAT", ".IDX", ".BLB", ".DBK", ".IBK", ".BBK"};

// A record as the tests see it: its logical id and each field's value as text by field name.
struct Row {
    std::int32_t Id = 0;
    // Keyed by name and not by number, so a value can be looked up the same way after the fields
    // were reordered. A renamed field does change the key.
    std::map<std::string, std::string> Values;
    bool operator==(const Row&) const = default;
};

// One call of the data-lost callback.
struct Loss {
    TDataLossCause Cause = dlUnknown;
    // The name of what caused the loss: the field for a deletion, a failed conversion or a failed
    // validity check, the index for a key violation. The unnamed primary index appears as
    // "Primary".
    std::string Context;
    bool operator==(const Loss&) const = default;
};

// Id (auto-increment, primary), Name (secondary "ByName"), Qty, Note (BLOB).
TTableDefinitionRequest ItemTable() {
    // The starting point of nearly all tests: they restructure by taking a fresh copy of this
    // request and altering it. Fields are numbered from 1 but sit in the vector from 0, so Qty is
    // number 3 and Fields[2].
    TTableDefinitionRequest definition;
    definition.Fields = {DeclaredField(1, "Id", fldInteger),
                         DeclaredField(2, "Name", fldString, 20),
                         DeclaredField(3, "Qty", fldInteger), DeclaredField(4, "Note", fldBlob)};
    definition.Fields[0].SubType = fldstAutoInc;
    definition.Indexes = {DeclaredIndex("", {1}, true), DeclaredIndex("ByName", {2}, false)};
    // A restructure with this value leaves the counter where it is; after five inserts it stays at
    // 5 even though the request names no number.
    definition.LastAutoIncValue = kKeepLastAutoInc;
    return definition;
}

class RestructureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A private directory apart from the table's own folder, so that PrivateDirHoldsTables can
        // look for temporary tables left behind without meeting ITEMS.DAT itself.
        fs::create_directory(folder_ / "work");
        session().SetPrivateDir(folder_ / "work");
        directory_ = session().OpenDirectory("local", folder_.Path());
    }
    void TearDown() override {
        session().CloseDirectory(directory_);
        // The file list is shared by the whole process, so it is emptied here to keep one test's
        // entries from reaching the next.
        ProcessFileList().Clear();
    }

    TDataSession& session() { return local_.session; }

    // Returns the cursor unopened. Exclusive is the default because RestructureTable refuses a
    // shared cursor with errMustBeExclusive; tests that only read pass false. Whoever calls this
    // must let go of an exclusive cursor before opening another one on the table.
    std::unique_ptr<TDataCursor> Cursor(bool exclusive = true) {
        auto cursor = std::make_unique<TDataCursor>(*directory_);
        cursor->SetTableName(kTable);
        cursor->SetExclusive(exclusive);
        return cursor;
    }

    void Create(TTableDefinitionRequest definition = ItemTable()) {
        // Lets a test call Create several times: the new table replaces the one from the round
        // before.
        definition.Overwrite = true;
        Cursor()->CreateTable(definition);
    }

    // Adds items (name, qty, note; an empty note leaves the BLOB null).
    struct NewItem {
        std::string Name;
        std::int32_t Qty = 0;
        std::string Note;
    };
    // Writes through the fixed field numbers 2, 3 and 4, so it fits only tables that still have
    // the layout of ItemTable: a string, a 4-byte integer and a BLOB in these places. Id is never
    // set, as inserting assigns it.
    void Add(const std::vector<NewItem>& items) {
        auto cursor = Cursor();
        cursor->Open();
        for (const NewItem& item : items) {
            std::vector<std::uint8_t> record(cursor->GetRecordSize(), 0);
            cursor->InitRecord(record.data());
            std::string text = item.Name;
            // SetField gets a bare pointer without a length. Padding with zeros to 24 bytes leaves
            // room for the 20-character field and a terminator, whatever the length of the name.
            text.resize(24, '\0');
            cursor->SetField(2, record.data(), false,
                             reinterpret_cast<const std::uint8_t*>(text.data()));
            std::uint8_t value[4];
            std::memcpy(value, &item.Qty, 4);
            cursor->SetField(3, record.data(), false, value);
            if (!item.Note.empty()) {
                // A failed ASSERT returns from this helper only; the test that called it runs on
                // with the failure recorded. The macro also requires the helper to return void.
                ASSERT_EQ(
                    cursor->OpenBlob(4, record.data(), true, true, TBlobBuffer::kOpenForWriting),
                    0);
                ASSERT_EQ(cursor->WriteBlob(4, record.data(), true,
                                            static_cast<std::int32_t>(item.Note.size()),
                                            item.Note.data(), 0),
                          0);
            }
            cursor->InsertRecord(record.data(), false);
        }
    }

    // Five items, the third deleted: ids 1, 2, 4, 5 remain.
    void CreateItems() {
        Create();
        // The values are chosen for the orders they give. By name the remaining items are cherry,
        // fig, pear, plum, which is ids 5, 2, 1, 4. By Qty they are 1, 5, 2, 4, with 10 and 20
        // both held twice, so a unique index on Qty meets exactly two duplicates.
        Add({{"pear", 10, std::string(900, 'p')},
             {"fig", 20, ""},
             {"apple", 30, "gone"},
             {"plum", 20, "short note"},
             {"cherry", 10, std::string(1500, 'c')}});
        // In a freshly filled table the record number equals the id, so this removes "apple". The
        // gap lets the tests see whether deleted records are carried over and whether ids are kept
        // or counted anew.
        DeletePhysical(3);
    }

    void DeletePhysical(std::int32_t number) {
        auto cursor = Cursor();
        cursor->Open();
        // Must come before SetRecNo, so that the number means the place in the data file and not a
        // place in the order of an index.
        cursor->SetIndexNumber(TDataCursor::kPhysicalOrder);
        cursor->SetRecNo(number);
        std::vector<std::uint8_t> record(cursor->GetRecordSize(), 0);
        // The record is read first because DeleteRecord works from the buffer it is given.
        ASSERT_EQ(cursor->GetCurrentRecord(record.data(), false), 0);
        cursor->DeleteRecord(record.data(), false);
    }

    static std::string ValueText(TDataCursor& cursor, const TFieldDescriptor& field,
                                 std::vector<std::uint8_t>& record) {
        bool isNull = false;
        // Zeroed and far longer than the string fields used here, so the text read back as a C
        // string below always ends inside the buffer.
        std::vector<std::uint8_t> value(256, 0);
        cursor.GetField(field.FieldNumber, record.data(), isNull, value.data());
        if (field.FieldType == fldBlob) {
            std::int32_t size = 0;
            std::string text;
            // A BLOB that can't be opened yields a marker text. The function returns a string, so
            // it can't use ASSERT; the marker makes the caller's comparison fail instead.
            if (cursor.OpenBlob(field.FieldNumber, record.data(), false, true,
                                TBlobBuffer::kOpenForReading) != 0)
                return "<blob?>";
            cursor.GetBlobSize(field.FieldNumber, record.data(), true, size);
            text.resize(static_cast<std::size_t>(size));
            std::int32_t read = 0;
            // A size of 0 skips the read and becomes kNull below.
            if (size > 0)
                cursor.ReadBlob(field.FieldNumber, record.data(), true, read, size, text.data(), 0);
            cursor.CloseBlob(field.FieldNumber, record.data(), true);
            return size == 0 ? kNull : text;
        }
        if (isNull) return kNull;
        if (field.FieldType == fldString) return reinterpret_cast<const char*>(value.data());
        // Whatever is neither BLOB nor string is taken as a 4-byte integer; a field of another
        // width would need its own branch. As a number and a string with the same digits give the
        // same text, tests that convert a field also check its FieldType.
        std::int32_t number = 0;
        std::memcpy(&number, value.data(), 4);
        return std::to_string(number);
    }

    // Every record in the order of the index (255: physical order), with all fields.
    std::vector<Row> Rows(int index = TDataCursor::kPhysicalOrder) {
        // Opens the table anew on each call, so the rows come from the table as it stands after
        // the restructure and not from a cursor that was open before it. No other exclusive cursor
        // may be open at that moment.
        auto cursor = Cursor(false);
        cursor->Open();
        cursor->SetIndexNumber(index);
        std::vector<Row> rows;
        std::vector<std::uint8_t> record(cursor->GetRecordSize(), 0);
        // First places the cursor before the first record, and the first Next then delivers it.
        // The loop ends at the first nonzero result, so an empty table gives no rows.
        cursor->First();
        while (cursor->Next(record.data()) == 0) {
            Row row;
            row.Id = TDataCursor::GetRecordID(record.data());
            for (std::uint16_t number = 1; number <= cursor->GetFieldCount(); ++number) {
                const TFieldDescriptor field = cursor->GetFieldDesc(number);
                row.Values[field.FieldName] = ValueText(*cursor, field, record);
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    std::vector<std::int32_t> Ids(int index) {
        std::vector<std::int32_t> ids;
        for (const Row& row : Rows(index)) ids.push_back(row.Id);
        return ids;
    }

    // The content of each of the table's files and backups that exists.
    std::map<std::string, std::string> Files() const {
        // A file that doesn't exist has no entry. Comparing two of these maps therefore finds
        // changed content as well as a backup that appeared or a file that vanished.
        std::map<std::string, std::string> files;
        for (const std::string& extension : kAllExtensions) {
            const std::string path = folder_ / (std::string(kTable) + extension);
            if (fs::exists(path)) files[extension] = test::ReadWholeFile(path);
        }
        return files;
    }

    // Cuts off the header and field descriptors, whose length depends on the number of fields. The
    // count must be the one the file was written with, otherwise the cut falls in the wrong place;
    // a file shorter than the offset makes substr throw.
    static std::string RecordsOf(const std::string& dataFile, std::size_t fieldCount) {
        return dataFile.substr(static_cast<std::size_t>(DataAreaOffset(fieldCount)));
    }

    // Restructures with the callback recording each loss and answering with the action.
    using Answer = std::function<void(const Loss&, bool& goOn, bool& stopAsking)>;
    // Takes the request by value, so the caller's copy stays usable for a second run whatever
    // RestructureTable does with its own. Without an answer no callback is set and the returned
    // list is empty, even if data was lost.
    std::vector<Loss> Restructure(TTableDefinitionRequest definition, bool noBackup = false,
                                  Answer answer = nullptr) {
        std::vector<Loss> losses;
        auto cursor = Cursor();
        if (answer) {
            cursor->SetDataLostEvent([&](TDataLossCause cause, const std::string& context,
                                         bool& goOn, bool& stopAsking) {
                // Recorded before the answer runs, so the loss at which a run is stopped is part
                // of the list too.
                losses.push_back({cause, context});
                answer(losses.back(), goOn, stopAsking);
            });
        }
        // Needs a closed table: the new cursor is exclusive and is not opened first, since
        // RestructureTable refuses an open one with errTableInUse.
        cursor->RestructureTable(definition, noBackup);
        return losses;
    }

    // Touches neither flag, so the run goes on only because goOn is already true when the callback
    // is called.
    static void GoOn(const Loss&, bool&, bool&) {}
    static void Stop(const Loss&, bool& goOn, bool&) { goOn = false; }

    // Looks only for data files, as a temporary table can't do without one. A missing folder
    // counts as holding none.
    bool PrivateDirHoldsTables() const {
        const fs::path folder(folder_ / "work");
        if (!fs::exists(folder)) return false;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == ".DAT") return true;
        }
        return false;
    }

    // Members are destroyed in reverse order, so the session goes before the folder that holds its
    // tables.
    ShortStructuralLocks shortLocks_;
    ScratchFolder folder_;
    QuickSession local_;
    TDataDirectory* directory_ = nullptr;
};

// ---- the three ways, seen in the files they change ---------------------------------------------

TEST_F(RestructureTest, RenamingAFieldOnAKeyedTableWritesOnlyTheDataHeader) {
    CreateItems();
    const std::vector<Row> before = Rows();
    const auto files = Files();
    TTableDefinitionRequest definition = ItemTable();
    // Renames a field and an index and adds a description. None of these touches how records or
    // keys are stored, so the descriptors in the header are all that needs writing.
    definition.Fields[1].FieldName = "Title";
    definition.Fields[1].Description = "what the item is called";
    definition.Indexes[1].Name = "ByTitle";
    Restructure(definition);

    const auto after = Files();
    // The file as a whole must differ while the part behind the header is equal byte for byte.
    // Both sides are cut with 4 fields, as the rename doesn't change the count.
    EXPECT_NE(after.at(".DAT"), files.at(".DAT"));
    EXPECT_EQ(RecordsOf(after.at(".DAT"), 4), RecordsOf(files.at(".DAT"), 4));
    EXPECT_EQ(after.at(".BLB"), files.at(".BLB"));
    EXPECT_EQ(after.size(), files.size()) << "no backup of a descriptors-only change";
    auto cursor = Cursor(false);
    cursor->Open();
    EXPECT_EQ(cursor->FindFieldDesc("Title").FieldNumber, 2);
    EXPECT_EQ(cursor->GetFieldDesc(2).Description, "what the item is called");
    EXPECT_EQ(cursor->GetIndexDesc(1).Name, "ByTitle");
    cursor->Close();
    std::vector<Row> renamed = before;
    // Builds the expected rows from the old ones by moving each value from "Name" to "Title"; ids
    // and the remaining values have to be the same.
    for (Row& row : renamed) {
        row.Values["Title"] = row.Values["Name"];
        row.Values.erase("Name");
    }
    EXPECT_EQ(Rows(), renamed);
}

TEST_F(RestructureTest, UnchangedDefinitionLeavesTheIndexFileAlone) {
    CreateItems();
    const auto files = Files();
    Restructure(ItemTable());
    // The index file is compared whole but the data file only behind its header, which leaves open
    // whether the header is written again.
    EXPECT_EQ(Files().at(".IDX"), files.at(".IDX"));
    EXPECT_EQ(RecordsOf(Files().at(".DAT"), 4), RecordsOf(files.at(".DAT"), 4));
}

TEST_F(RestructureTest, AddingAnIndexRebuildsOnlyTheIndexFileAndKeepsAFieldRename) {
    CreateItems();
    const auto files = Files();
    TTableDefinitionRequest definition = ItemTable();
    // Two changes of different weight in one request: the index needs a rebuild, the rename only
    // the header. The rebuild is the way taken, and the rename must not get lost on it.
    definition.Indexes.push_back(DeclaredIndex("ByQty", {3}, false));
    definition.Fields[2].FieldName = "Quantity";
    Restructure(definition);

    const auto after = Files();
    EXPECT_NE(after.at(".IDX"), files.at(".IDX"));
    EXPECT_EQ(RecordsOf(after.at(".DAT"), 4), RecordsOf(files.at(".DAT"), 4));
    EXPECT_EQ(after.at(".BLB"), files.at(".BLB"));
    EXPECT_EQ(after.at(".IBK"), files.at(".IDX")) << "the index file before the rebuild";
    // The backup covers just the file being rebuilt: .IBK exists, .DBK doesn't, because the
    // records stay in place.
    EXPECT_EQ(after.count(".DBK"), 0u);
    EXPECT_EQ(Ids(2), (std::vector<std::int32_t>{1, 5, 2, 4}));  // by Qty, then id
    EXPECT_EQ(Ids(1), (std::vector<std::int32_t>{5, 2, 1, 4}));  // ByName still whole
    EXPECT_EQ(Ids(0), (std::vector<std::int32_t>{1, 2, 4, 5}));
    EXPECT_EQ(Rows().front().Values.at("Quantity"), "10");
}

TEST_F(RestructureTest, IndexRebuildWithoutBackupLeavesNoCopy) {
    CreateItems();
    TTableDefinitionRequest definition = ItemTable();
    // Declared just as before, so the direction set next is the only difference. By falling name
    // the items are plum, pear, fig, cherry, which gives ids 4, 1, 2, 5.
    definition.Indexes[1] = DeclaredIndex("ByName", {2}, false);
    definition.Indexes[1].Descending = true;
    Restructure(definition, true);
    EXPECT_EQ(Files().count(".IBK"), 0u);
    EXPECT_EQ(Ids(1), (std::vector<std::int32_t>{4, 1, 2, 5}));
}

TEST_F(RestructureTest, DroppingAndChangingIndexesRebuildsTheChangedOnes) {
    Create();
    Add({{"b", 3, ""}, {"a", 1, ""}, {"c", 2, ""}});
    TTableDefinitionRequest two = ItemTable();
    // Gives the second restructure something to work from: the table now has ByName at position 1
    // and a unique ByQty at position 2.
    two.Indexes.push_back(DeclaredIndex("ByQty", {3}, true));
    Restructure(two);
    TTableDefinitionRequest changed = ItemTable();
    // Drops ByName, moves the primary key from Id to Qty and turns ByQty into a descending index
    // that allows duplicates. ByQty also moves from position 2 to 1.
    changed.Indexes = {DeclaredIndex("", {3}, true), DeclaredIndex("ByQty", {3}, false)};
    changed.Indexes[1].Descending = true;
    Restructure(changed, true);

    auto cursor = Cursor(false);
    cursor->Open();
    // Only secondary indexes are counted; the primary one at number 0 is not.
    EXPECT_EQ(cursor->GetIndexCount(), 1);
    cursor->Close();
    // With Qty 3, 1, 2 for ids 1, 2, 3, the rising order is 2, 3, 1 and the falling one 1, 3, 2.
    EXPECT_EQ(Ids(0), (std::vector<std::int32_t>{2, 3, 1}));
    EXPECT_EQ(Ids(1), (std::vector<std::int32_t>{1, 3, 2}));
}

TEST_F(RestructureTest, KeyFieldDirectionAloneRebuildsTheIndex) {
    Create();
    Add({{"b", 3, ""}, {"a", 1, ""}, {"c", 2, ""}});
    TTableDefinitionRequest definition = ItemTable();
    // The direction of a single key field, while the Descending flag of the index and its field
    // numbers stay as they were. The order c, b, a gives ids 3, 1, 2.
    definition.Indexes[1].FieldDescending = {true};
    Restructure(definition);
    EXPECT_EQ(Ids(1), (std::vector<std::int32_t>{3, 1, 2}));
}

TEST_F(RestructureTest, ResizingAFieldRewritesEveryRecordKeepingIdsAndBlobs) {
    CreateItems();
    const auto files = Files();
    TTableDefinitionRequest definition = ItemTable();
    // The stored length of the field changes, so records can no longer stay where they are and the
    // whole table is rewritten. Names are cut to three characters: "pear" becomes "pea".
    definition.Fields[1].Size = 3;
    std::vector<std::int32_t> progress;
    auto cursor = Cursor();
    cursor->SetRestructureProgressEvent([&](std::int32_t current, std::int32_t percent) {
        // Packs both arguments into one number: 1020 is record 1 at 20 percent.
        progress.push_back(current * 1000 + percent);
    });
    cursor->RestructureTable(definition, false);
    // Gives up the exclusive cursor before the files are read and the table is opened again.
    cursor.reset();

    // Five calls although four records are carried: the deleted third one still counts as a step,
    // so each step is 20 percent.
    EXPECT_EQ(progress, (std::vector<std::int32_t>{1020, 2040, 3060, 4080, 5100}));
    const auto after = Files();
    EXPECT_EQ(after.at(".DBK"), files.at(".DAT"));
    EXPECT_EQ(after.at(".IBK"), files.at(".IDX"));
    EXPECT_EQ(after.at(".BBK"), files.at(".BLB"));
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<Row> expected = {
        {1, {{"Id", "1"}, {"Name", "pea"}, {"Qty", "10"}, {"Note", std::string(900, 'p')}}},
        {2, {{"Id", "2"}, {"Name", "fig"}, {"Qty", "20"}, {"Note", kNull}}},
        {4, {{"Id", "4"}, {"Name", "plu"}, {"Qty", "20"}, {"Note", "short note"}}},
        {5, {{"Id", "5"}, {"Name", "che"}, {"Qty", "10"}, {"Note", std::string(1500, 'c')}}}};
    EXPECT_EQ(rows, expected);
    // Cutting the names keeps their order: che, fig, pea, plu are ids 5, 2, 1, 4.
    EXPECT_EQ(Ids(1), (std::vector<std::int32_t>{5, 2, 1, 4}));
    auto reopened = Cursor(false);
    reopened->Open();
    EXPECT_EQ(reopened->GetLastAutoIncValue(), 5);
    EXPECT_EQ(reopened->GetPhysicalRecordCount(), 4) << "the deleted record is not carried";
}

TEST_F(RestructureTest, ReorderingAndAddingFieldsCarriesValuesByNumber) {
    CreateItems();
    TTableDefinitionRequest definition = ItemTable();
    // The number in a request tells which old field the values come from. The table has no field
    // 9, so Shelf has no source and its records get the default "A1".
    TFieldDescriptor added = DeclaredField(9, "Shelf", fldString, 5);
    added.DefaultValue = "A1";
    // The fields arrive with the numbers 1, 3, 9, 2, 4 and are stored as 1 to 5 in this order.
    // Name goes from 2 to 4, and the key of ByName, still given as 2 in the request, has to become
    // 4 with it.
    definition.Fields = {definition.Fields[0], definition.Fields[2], added, definition.Fields[1],
                         definition.Fields[3]};
    Restructure(definition, true);

    EXPECT_EQ(Files().count(".DBK"), 0u);
    auto cursor = Cursor(false);
    cursor->Open();
    EXPECT_EQ(cursor->FindFieldDesc("Qty").FieldNumber, 2);
    EXPECT_EQ(cursor->FindFieldDesc("Name").FieldNumber, 4);
    EXPECT_EQ(cursor->GetIndexDesc(1).FieldNumbers[0], 4) << "the index follows its field";
    cursor->Close();
    const Row first = Rows().front();
    EXPECT_EQ(first.Values.at("Shelf"), "A1");
    EXPECT_EQ(first.Values.at("Name"), "pear");
    EXPECT_EQ(first.Values.at("Qty"), "10");
    EXPECT_EQ(Ids(1), (std::vector<std::int32_t>{5, 2, 1, 4}));
}

TEST_F(RestructureTest, TableWithoutAutoIncrementFieldKeepsLogicalIds) {
    TTableDefinitionRequest plain = ItemTable();
    plain.Fields[0].SubType = fldstNone;
    // An empty key list stands for having no primary index, which the request must allow
    // explicitly.
    plain.Indexes = {DeclaredIndex("", {}, true), DeclaredIndex("ByName", {2}, false)};
    plain.AllowNoPrimaryIndex = true;
    Create(plain);
    Add({{"a", 1, ""}, {"b", 2, ""}, {"c", 3, ""}});
    DeletePhysical(2);
    plain.Fields[1].Size = 8;
    Restructure(plain, true);
    // The record that was third now stands second in the file but keeps id 3. Without an
    // auto-increment field nothing in the record's own fields could bring the id back.
    EXPECT_EQ(Ids(TDataCursor::kPhysicalOrder), (std::vector<std::int32_t>{1, 3}));
}

TEST_F(RestructureTest, InMemoryTableIsRewrittenWithoutBackups) {
    TDataDirectory* memory = session().OpenDirectory("mem", "MEMORY");
    auto cursor = std::make_unique<TDataCursor>(*memory);
    cursor->SetTableName(kTable);
    cursor->SetExclusive(true);
    cursor->SetInMemory(true);
    TTableDefinitionRequest definition = ItemTable();
    cursor->CreateTable(definition);
    cursor->Open();
    std::vector<std::uint8_t> record(cursor->GetRecordSize(), 0);
    cursor->InitRecord(record.data());
    const std::int32_t qty = 1234;
    cursor->SetField(3, record.data(), false, reinterpret_cast<const std::uint8_t*>(&qty));
    cursor->InsertRecord(record.data(), false);
    // Closed because an open cursor can't restructure. Here one cursor serves for creating,
    // filling, restructuring and reading.
    cursor->Close();
    definition = ItemTable();
    definition.Fields[2].FieldType = fldString;
    definition.Fields[2].Size = 6;
    // Backups are asked for, yet the checks below expect none in the file list.
    cursor->RestructureTable(definition, false);
    cursor->Open();
    // Checked on its own, since the text "1234" would look the same if the field were still an
    // integer.
    EXPECT_EQ(cursor->GetFieldDesc(3).FieldType, fldString);
    std::vector<std::uint8_t> stored(cursor->GetRecordSize(), 0);
    cursor->First();
    ASSERT_EQ(cursor->Next(stored.data()), 0);
    EXPECT_EQ(ValueText(*cursor, cursor->GetFieldDesc(3), stored), "1234");
    cursor->Close();
    EXPECT_FALSE(ProcessFileList().FileExists("ITEMS.DBK", true));
    EXPECT_FALSE(ProcessFileList().FileExists("ITEMS.IBK", true));
    // TearDown closes only directory_, so this second directory is closed by the test itself.
    session().CloseDirectory(memory);
}

// ---- data lost ---------------------------------------------------------------------------------

TEST_F(RestructureTest, DroppingAFieldAsksOncePerRecordUntilToldToStopAsking) {
    Create();
    Add({{"one", 1, ""}});
    TTableDefinitionRequest definition = ItemTable();
    definition.Fields.erase(definition.Fields.begin() + 2);
    EXPECT_EQ(Restructure(definition, true, GoOn), (std::vector<Loss>{{dlFieldDeletion, "Qty"}}));
    EXPECT_EQ(Rows().front().Values.count("Qty"), 0u);

    Create();
    Add({{"one", 1, ""}, {"two", 2, ""}, {"three", 3, ""}});
    TTableDefinitionRequest fewer = definition;
    fewer.Fields.erase(fewer.Fields.begin() + 1);
    // ByName is keyed on the field that goes, so it has to go too.
    fewer.Indexes.pop_back();
    const auto silenced = [](const Loss&, bool&, bool& stopAsking) { stopAsking = true; };
    // Three records each lose two fields, but the first answer silences the questions for the
    // whole run. goOn was left alone, so the run finishes and the three records arrive.
    EXPECT_EQ(Restructure(fewer, true, silenced), (std::vector<Loss>{{dlFieldDeletion, "Name"}}));
    EXPECT_EQ(Ids(TDataCursor::kPhysicalOrder), (std::vector<std::int32_t>{1, 2, 3}));
}

TEST_F(RestructureTest, WithoutCallbackEveryLossIsAccepted) {
    CreateItems();
    TTableDefinitionRequest definition = ItemTable();
    // Drops the BLOB field. With no callback there is nobody to ask, and the run goes on as if
    // each loss had been accepted.
    definition.Fields.erase(definition.Fields.begin() + 3);
    Restructure(definition, true);
    EXPECT_EQ(Rows().size(), 4u);
}

TEST_F(RestructureTest, ValuesAreConvertedAndAFailedConversionIsReported) {
    Create();
    Add({{"12", 42, ""}, {"abc", 7, ""}});
    TTableDefinitionRequest definition = ItemTable();
    // Name turns from text to number and Qty from number to text. "12" converts, "abc" doesn't:
    // that value becomes null and is reported, but its record stays. Both numbers fit as text, so
    // Qty reports nothing.
    definition.Fields[1].FieldType = fldInteger;
    definition.Fields[1].Size = 0;
    definition.Indexes.pop_back();
    definition.Fields[2].FieldType = fldString;
    definition.Fields[2].Size = 10;
    EXPECT_EQ(Restructure(definition, true, GoOn),
              (std::vector<Loss>{{dlFieldConversion, "Name"}}));
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Values.at("Name"), "12");
    EXPECT_EQ(rows[0].Values.at("Qty"), "42");
    EXPECT_EQ(rows[1].Values.at("Name"), kNull);
    EXPECT_EQ(rows[1].Values.at("Qty"), "7");
    auto cursor = Cursor(false);
    cursor->Open();
    EXPECT_EQ(cursor->GetFieldDesc(3).FieldType, fldString);
}

TEST_F(RestructureTest, RecordsTheNewTableRefusesAreReportedAndLeftOut) {
    Create();
    Add({{"a", 5, ""}, {"b", 5, ""}, {"c", 0, ""}, {"d", 6, ""}});
    TTableDefinitionRequest definition = ItemTable();
    definition.Fields[2].MinValue = "1";
    // The new size forces a full rewrite, so the records meet the new rules while being inserted
    // into the new table.
    definition.Fields[1].Size = 10;
    definition.Indexes.push_back(DeclaredIndex("ByQty", {3}, true));
    // The second record repeats the 5 of the first and violates ByQty; the third has 0, below the
    // minimum of 1, and fails the check on Qty. The losses come in record order, and ids 1 and 4
    // are left.
    EXPECT_EQ(Restructure(definition, true, GoOn),
              (std::vector<Loss>{{dlKeyViolation, "ByQty"}, {dlValidityCheckFail, "Qty"}}));
    EXPECT_EQ(Ids(TDataCursor::kPhysicalOrder), (std::vector<std::int32_t>{1, 4}));
}

TEST_F(RestructureTest, UniqueIndexOverDuplicatesDeletesTheLaterOnesWhenAllowed) {
    CreateItems();
    TTableDefinitionRequest definition = ItemTable();
    // Only an index is added, so the index file is rebuilt and the records aren't rewritten.
    // Duplicates must then be deleted from the existing data file: id 5 repeats the 10 of id 1, id
    // 4 the 20 of id 2.
    definition.Indexes.push_back(DeclaredIndex("ByQty", {3}, true));
    const auto files = Files();
    EXPECT_EQ(Restructure(definition, true, GoOn),
              (std::vector<Loss>{{dlKeyViolation, "ByQty"}, {dlKeyViolation, "ByQty"}}));
    EXPECT_EQ(RecordsOf(Files().at(".DAT"), 4).size(), RecordsOf(files.at(".DAT"), 4).size())
        << "records are deleted in place";
    EXPECT_EQ(Ids(2), (std::vector<std::int32_t>{1, 2}));
    // A deleted record has to leave the other indexes as well. ByName keeps just fig and pear, ids
    // 2 and 1.
    EXPECT_EQ(Ids(1), (std::vector<std::int32_t>{2, 1}));
    EXPECT_EQ(Ids(0), (std::vector<std::int32_t>{1, 2}));
    const std::vector<Row> rows = Rows();
    EXPECT_EQ(rows.front().Values.at("Note"), std::string(900, 'p'));
    // The table stays sound: a new record reuses a freed slot and reaches every index.
    Add({{"kiwi", 99, "new"}});
    EXPECT_EQ(Ids(2).size(), 3u);
    EXPECT_EQ(Ids(1).size(), 3u);
}

TEST_F(RestructureTest, PrimaryKeyChangeOverDuplicatesReportsThePrimaryIndex) {
    CreateItems();
    TTableDefinitionRequest definition = ItemTable();
    definition.Indexes[0] = DeclaredIndex("", {3}, true);
    // The primary index has no name of its own, so the callback gets "Primary" as context. The
    // duplicates are the same two as with a unique secondary index on Qty.
    EXPECT_EQ(Restructure(definition, true, GoOn),
              (std::vector<Loss>{{dlKeyViolation, "Primary"}, {dlKeyViolation, "Primary"}}));
    EXPECT_EQ(Ids(0), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(Ids(1), (std::vector<std::int32_t>{2, 1}));
}

// ---- stopped runs ------------------------------------------------------------------------------

struct StopCase {
    const char* name;
    std::function<void(TTableDefinitionRequest&)> change;
    int stopAt;  // the loss (from 1) the callback stops at
};

TEST_F(RestructureTest, StoppedRunLeavesEveryFileAsItWasAndNoBackup) {
    // The cases cover both the rewrite and the index rebuild, stopped at the first loss and after
    // earlier ones were accepted. In the later stops a deletion has already been agreed to, and it
    // too must leave no trace in the files.
    const StopCase cases[] = {
        {"rewrite, dropped field, first loss",
         [](TTableDefinitionRequest& d) { d.Fields.erase(d.Fields.begin() + 2); }, 1},
        {"rewrite, dropped field, third loss",
         [](TTableDefinitionRequest& d) { d.Fields.erase(d.Fields.begin() + 2); }, 3},
        {"rewrite, unique index in new layout",
         [](TTableDefinitionRequest& d) {
             d.Fields[1].Size = 30;
             d.Indexes.push_back(DeclaredIndex("ByQty", {3}, true));
         },
         2},
        {"index rebuild, first duplicate",
         [](TTableDefinitionRequest& d) { d.Indexes.push_back(DeclaredIndex("ByQty", {3}, true)); },
         1},
        {"index rebuild, second duplicate",
         [](TTableDefinitionRequest& d) { d.Indexes.push_back(DeclaredIndex("ByQty", {3}, true)); },
         2},
        {"primary index change",
         [](TTableDefinitionRequest& d) { d.Indexes[0] = DeclaredIndex("", {3}, true); }, 2},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new table, so one case's outcome can't affect the next.
        CreateItems();
        const auto files = Files();
        TTableDefinitionRequest definition = ItemTable();
        c.change(definition);
        int asked = 0;
        // Counts the question and agrees while the count is below stopAt. With stopAt 2 the first
        // call gives 1 < 2 and goes on, the second 2 < 2 and stops.
        const auto answer = [&](const Loss&, bool& goOn, bool&) { goOn = ++asked < c.stopAt; };
        Restructure(definition, false, answer);
        // Also shows that no further question follows the refusal, as asked would then be larger.
        EXPECT_EQ(asked, c.stopAt);
        EXPECT_EQ(Files(), files);
        EXPECT_FALSE(PrivateDirHoldsTables());
        // Goes beyond the byte comparison: the table can be opened again and its name index still
        // gives the full order.
        EXPECT_EQ(Ids(1), (std::vector<std::int32_t>{5, 2, 1, 4}));
    }
}

TEST_F(RestructureTest, StoppedRunOnAScrambledTableWritesNothingEither) {
    TTableDefinitionRequest scrambled = ItemTable();
    scrambled.Encrypted = true;
    scrambled.Password = "secret";
    Create(scrambled);
    // The session needs the password before Add can open the table.
    session().AddPassword("secret");
    // Both items have Qty 10, so the unique index meets one duplicate. Dropping the field raises
    // its question at the first record. Either way Stop ends the run after one loss.
    Add({{"pear", 10, "note"}, {"fig", 10, ""}});
    const auto files = Files();
    const std::function<void(TTableDefinitionRequest&)> changes[] = {
        [](TTableDefinitionRequest& d) { d.Fields.erase(d.Fields.begin() + 2); },
        [](TTableDefinitionRequest& d) { d.Indexes.push_back(DeclaredIndex("ByQty", {3}, true)); },
    };
    for (const auto& change : changes) {
        TTableDefinitionRequest definition = scrambled;
        definition.LastAutoIncValue = kKeepLastAutoInc;
        change(definition);
        EXPECT_EQ(Restructure(definition, false, Stop).size(), 1u);
        EXPECT_EQ(Files(), files);
    }
}

// ---- options and checks ------------------------------------------------------------------------

TEST_F(RestructureTest, LastAutoIncrementValueIsKeptSetOrRefused) {
    CreateItems();
    const auto files = Files();
    TTableDefinitionRequest refused = ItemTable();
    // A negative value other than the keep marker is refused before the files are touched.
    refused.LastAutoIncValue = -2;
    EXPECT_EQ(CodeOf([&] { Restructure(refused); }), errFieldLimits);
    EXPECT_EQ(Files(), files);

    TTableDefinitionRequest kept = ItemTable();
    kept.Description = "fruit";
    kept.UserMajorVersion = 3;
    Restructure(kept);
    // Never opened: the header values can be asked of a closed cursor. That is why it may live on
    // while the next restructure needs the table for itself, and it then reports the new counter.
    auto cursor = Cursor(false);
    EXPECT_EQ(cursor->GetLastAutoIncValue(), 5);
    EXPECT_EQ(cursor->GetDescription(), "fruit");
    EXPECT_EQ(cursor->GetUserMajorVersion(), 3);

    TTableDefinitionRequest set = ItemTable();
    set.LastAutoIncValue = 100;
    // The other request changed only header values; this one also resizes a field, so the new
    // counter is set on the way through a full rewrite.
    set.Fields[1].Size = 12;
    Restructure(set);
    EXPECT_EQ(cursor->GetLastAutoIncValue(), 100);
    Add({{"next", 1, ""}});
    // The next record gets the set value plus one, 101.
    EXPECT_EQ(Ids(0).back(), 101);
}

TEST_F(RestructureTest, RefusedBeforeAnythingChanges) {
    CreateItems();
    const auto files = Files();
    // Three refusals, each for a different reason: a shared cursor, an index on a BLOB field and a
    // cursor that is already open. A single comparison at the end covers them together.
    auto shared = Cursor(false);
    EXPECT_EQ(CodeOf([&] {
                  TTableDefinitionRequest definition = ItemTable();
                  shared->RestructureTable(definition, true);
              }),
              errMustBeExclusive);
    TTableDefinitionRequest badIndex = ItemTable();
    badIndex.Indexes.push_back(DeclaredIndex("ByNote", {4}, false));
    EXPECT_EQ(CodeOf([&] { Restructure(badIndex); }), errInvalidIndexFieldType);
    auto open = Cursor();
    open->Open();
    EXPECT_EQ(CodeOf([&] {
                  TTableDefinitionRequest definition = ItemTable();
                  open->RestructureTable(definition, true);
              }),
              errTableInUse);
    // The table is closed before its files are read for the comparison.
    open->Close();
    EXPECT_EQ(Files(), files);
}

TEST_F(RestructureTest, ScrambledTableIsRewrittenWithItsNewPassword) {
    TTableDefinitionRequest definition = ItemTable();
    definition.Encrypted = true;
    definition.Password = "secret";
    Create(definition);
    // The old password must be known to the session, as the restructure still has to read the
    // existing records. The new one comes with the request alone.
    session().AddPassword("secret");
    Add({{"pear", 1, "note"}});
    definition = ItemTable();
    definition.Encrypted = true;
    definition.Password = "other";
    // Changes the stored length so that the records are rewritten; "pear" just fits into 4
    // characters.
    definition.Fields[1].Size = 4;
    Restructure(definition, true);
    EXPECT_FALSE(session().HasPassword("other")) << "lent for the restructure only";
    // The session has to be given the new password now, or Rows could not open the table.
    session().AddPassword("other");
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Values.at("Name"), "pear");
    EXPECT_EQ(rows[0].Values.at("Note"), "note");
    EXPECT_EQ(Cursor(false)->GetPassword(), "other");
}

// ---- comparisons -------------------------------------------------------------------------------

TEST(RestructureComparisonTest, FieldDefinitionChangedComparesTheStoredForm) {
    TFieldDescriptor base = DeclaredField(2, "Name", fldString, 20);
    // One more than the 20 characters of the field. It is set by hand, as the comparison looks at
    // the stored size.
    base.StoredSize = 21;
    base.DefaultValue = "abc";
    struct Case {
        const char* name;
        std::function<void(TFieldDescriptor&)> change;
        bool changed;
    };
    // Name and description don't count as a change, and default values are compared without regard
    // to case. The other properties listed do count, even when the type and size stay the same.
    const Case cases[] = {
        {"name", [](TFieldDescriptor& f) { f.FieldName = "Title"; }, false},
        {"description", [](TFieldDescriptor& f) { f.Description = "x"; }, false},
        {"default in another case", [](TFieldDescriptor& f) { f.DefaultValue = "ABC"; }, false},
        {"default", [](TFieldDescriptor& f) { f.DefaultValue = "abd"; }, true},
        {"minimum", [](TFieldDescriptor& f) { f.MinValue = "a"; }, true},
        {"number", [](TFieldDescriptor& f) { f.FieldNumber = 3; }, true},
        {"stored size", [](TFieldDescriptor& f) { f.StoredSize = 11; }, true},
        {"required", [](TFieldDescriptor& f) { f.Required = true; }, true},
        {"case conversion", [](TFieldDescriptor& f) { f.CaseConversion = ccUpperCase; }, true},
        {"subtype", [](TFieldDescriptor& f) { f.SubType = fldstMemo; }, true},
    };
    for (const Case& c : cases) {
        // A fresh copy per case, so only one property differs from base at a time.
        TFieldDescriptor changed = base;
        c.change(changed);
        EXPECT_EQ(TDataCursor::FieldDefinitionChanged(base, changed), c.changed) << c.name;
    }
}

TEST_F(RestructureTest, IndexDefinitionChangedLooksAtKeyFieldsAndRefusesAMissingOne) {
    CreateItems();
    auto cursor = Cursor();
    cursor->Open();
    TTableDefinitionRequest definition = ItemTable();
    // The request is put through the table check first, as its index and fields are then compared
    // with descriptors read from the stored table.
    CheckTableDefinition(definition, kTable);
    const TIndexDescriptor byName = cursor->GetIndexDesc(1);
    EXPECT_FALSE(cursor->IndexDefinitionChanged(byName, definition.Indexes[1], definition.Fields));
    TTableDefinitionRequest wider = definition;
    wider.Fields[1].Size = 30;
    wider.Fields[1].StoredSize = 31;
    // The key length is made equal on purpose: the difference must then be found in the size of
    // the key field, 30 against 20, and not in the length of the whole key.
    wider.Indexes[1].KeyLength = byName.KeyLength;
    EXPECT_TRUE(cursor->IndexDefinitionChanged(byName, wider.Indexes[1], wider.Fields));
    // Name, the key field of ByName, is missing from this list. The comparison can't be made
    // without it and throws errInvalidField.
    std::vector<TFieldDescriptor> withoutName = {definition.Fields[0], definition.Fields[2]};
    EXPECT_EQ(
        CodeOf([&] { cursor->IndexDefinitionChanged(byName, definition.Indexes[1], withoutName); }),
        errInvalidField);
}

TEST(RestructureComparisonTest, RenumberFieldsFollowsTheFieldsWithTheKeys) {
    TTableDefinitionRequest definition;
    // The numbers 3, 1, 7 become 1, 2, 3 by position, and the keys must follow from the old
    // numbers in one step. {1} becomes {2} and {3, 7} becomes {1, 3}. Replacing one number after
    // another in place would turn 3 into 1 and then that 1 into 2.
    definition.Fields = {DeclaredField(3, "C", fldInteger), DeclaredField(1, "A", fldInteger),
                         DeclaredField(7, "New", fldInteger)};
    definition.Indexes = {DeclaredIndex("", {1}, true), DeclaredIndex("ByC", {3, 7}, false)};
    TDataCursor::RenumberFields(definition);
    EXPECT_EQ(definition.Fields[0].FieldNumber, 1);
    EXPECT_EQ(definition.Fields[1].FieldNumber, 2);
    EXPECT_EQ(definition.Fields[2].FieldNumber, 3);
    EXPECT_EQ(definition.Indexes[0].FieldNumbers, (std::vector<std::uint16_t>{2}));
    EXPECT_EQ(definition.Indexes[1].FieldNumbers, (std::vector<std::uint16_t>{1, 3}));
}

}  // namespace
}  // namespace koralind::engine::restructure_testing

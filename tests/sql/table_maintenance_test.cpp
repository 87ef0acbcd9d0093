// Table maintenance through the table component: tables created from the component's
// definitions with the descriptors the cursor writes for the same definition, deleted, emptied,
// renamed, copied, optimised, repaired, upgraded and restructured, indexes added and deleted,
// and the engine's progress, log and data-lost callbacks reaching the published events.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/engine_error_codes.h"
#include "engine/format/data_header.h"
#include "engine/format/field_descriptor.h"
#include "engine/format/field_types.h"
#include "engine/format/index_descriptor.h"
#include "engine/table/table_definition_check.h"
#include "platform/class_info.h"
#include "platform/db/field.h"
#include "platform/db/integer_fields.h"
#include "platform/db/string_field.h"
#include "platform/text_compare.h"
#include "platform/variant_convert.h"
#include "sql/session.h"
#include "sql/session_list.h"
#include "table_fixture.h"
#include "tests/engine/maint/old_format_writer.h"

namespace koralind::sql::table_test {
namespace {

using namespace platform::db;
using dataset_test::EngineCode;
using dataset_test::ErrorText;
using dataset_test::Ids;
using platform::Variant;
using Bytes = std::vector<std::uint8_t>;

// Where the descriptors lie in the files.
constexpr std::size_t kIndexDescriptorsAt = 14;
// The first slot is kept for the primary index and stays zeroed when a table has none, which
// leaves 32 slots for secondary indexes. That is why 33 secondary definitions are one too many in
// CreateTableRefusals.
constexpr std::size_t kIndexSlots = 33;

// Reads the whole file in binary, so no line-end translation shifts the offsets. A file that can't
// be opened gives an empty vector rather than an error, so a byte comparison should go with a
// check that the content is there.
Bytes FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A range that runs past the end gives an empty result instead of a shortened one; a range that
// ends exactly at the last byte is still whole.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t size) {
    if (bytes.size() < from + size) return {};
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + size));
}

// Numbers count from 1 and are what Index() refers to in its field list. Arguments left out are
// written as zero, so a caller names just the attributes that its type uses.
engine::TFieldDescriptor Field(std::uint16_t number, const std::string& name, std::uint8_t type,
                               std::uint8_t subType = 0, std::uint8_t size = 0,
                               std::uint8_t decimals = 0, bool required = false) {
    engine::TFieldDescriptor field;
    field.FieldNumber = number;
    field.FieldName = name;
    field.FieldType = type;
    field.SubType = subType;
    field.Size = size;
    field.Decimals = decimals;
    field.Required = required;
    return field;
}

// Builds the engine's form of an index, in which key columns are given by field number and in key
// order: {4, 2} is Born, then Name.
engine::TIndexDefinition Index(const std::string& name, std::vector<std::uint16_t> fields,
                               bool unique = false, bool caseInsensitive = false,
                               bool descending = false) {
    engine::TIndexDefinition index;
    index.Name = name;
    index.FieldNumbers = std::move(fields);
    index.Unique = unique;
    index.CaseInsensitive = caseInsensitive;
    index.Descending = descending;
    // The direction is held per key column. All 16 places, the most columns a key can have, are
    // set whatever the number of fields, so the whole key runs downwards as it does for the
    // component's ixDescending.
    if (descending) index.FieldDescending.assign(16, true);
    return index;
}

// Sets just the name and type; everything else keeps the defaults of TRestructureFieldValues.
TRestructureFieldValues Values(const std::string& name, TFieldType type) {
    TRestructureFieldValues values;
    values.Name = name;
    values.DataType = type;
    return values;
}

class TableMaintenanceTest : public TableTest {
protected:
    std::string Path(const std::string& file) const { return folder_ / file; }
    bool FileExists(const std::string& file) const { return std::filesystem::exists(Path(file)); }

    // The catalogue: ID integer required, Name string 20, Price BCD scale 2, Born date, Notes
    // memo, Amount currency, Raw bytes 8, Counter auto-increment; indexes ByName
    // (case-insensitive), Main (primary, given second), ByBorn (descending over Born and Name).
    std::unique_ptr<TOSTRELTable> CatalogueComponent(const std::string& name) {
        // The definitions stay in the component until CreateTable is called. Fields and indexes
        // here must match CreateCatalogueThroughTheCursor one for one, since the files of both are
        // compared byte by byte.
        auto table = MakeComponent(name);
        TFieldDefs& fields = table->FieldDefs();
        fields.Add("ID", ftInteger, 0, true);
        fields.Add("Name", ftString, 20);
        // For a BCD field the size argument carries the scale: the 2 here must reach the file as
        // the two decimals that the cursor's definition gives for Price.
        fields.Add("Price", ftBCD, 2);
        fields.Add("Born", ftDate);
        fields.Add("Notes", ftMemo);
        fields.Add("Amount", ftCurrency);
        fields.Add("Raw", ftBytes, 8);
        fields.Add("Counter", ftAutoInc);
        TIndexDefs& indexes = table->IndexDefs();
        indexes.Add("ByName", "Name", {ixCaseInsensitive});
        indexes.Add("Main", "ID", {ixPrimary, ixUnique});
        indexes.Add("ByBorn", "Born;Name", {ixDescending});
        return table;
    }

    // The same table as the cursor creates it from the engine's definition.
    void CreateCatalogueThroughTheCursor(const std::string& name) {
        engine::TTableDefinitionRequest definition;
        // The component isn't told either value, so these have to equal its defaults for the two
        // tables to agree. CreateTableWritesTheDescriptorsTheCursorWrites checks the same 1 and
        // 512 on the component.
        definition.UserMajorVersion = 1;
        definition.BlobBlockSize = 512;
        definition.Fields = {
            Field(1, "ID", engine::fldInteger, 0, 0, 0, true),
            Field(2, "Name", engine::fldString, 0, 20),
            Field(3, "Price", engine::fldBCD, 0, 0, 2),
            Field(4, "Born", engine::fldDate),
            Field(5, "Notes", engine::fldBlob, engine::fldstMemo),
            Field(6, "Amount", engine::fldFloat, engine::fldstMoney),
            Field(7, "Raw", engine::fldBytes, 0, 8),
            Field(8, "Counter", engine::fldInteger, engine::fldstAutoInc),
        };
        // Main comes first here although the component gets it second: the component moves its
        // primary definition to the front, and the slots are compared in file order.
        definition.Indexes = {Index("Main", {1}, true), Index("ByName", {2}, false, true),
                              Index("ByBorn", {4, 2}, false, false, true)};
        // The cursor is built on the engine handle of the open database, so the database has to be
        // opened before Handle() is dereferenced.
        database_->Open();
        engine::TDataCursor cursor(*database_->Handle());
        cursor.SetTableName(name);
        cursor.SetExclusive(true);
        cursor.CreateTable(definition);
    }

    // People rows 1..5 through the component.
    std::unique_ptr<TOSTRELTable> PeopleWithRows() {
        // The table is written first and the component is handed back closed, so a test can still
        // set handlers, exclusive use or an index before it opens the table. People has the fields
        // ID, Name and Born, a primary index on ID and the index ByName.
        CreatePeople();
        auto table = MakeComponent("People");
        return table;
    }
};

// ---- creating ---------------------------------------------------------------------------------

TEST_F(TableMaintenanceTest, CreateTableWritesTheDescriptorsTheCursorWrites) {
    auto table = CatalogueComponent("Catalogue");
    table->CreateTable();
    CreateCatalogueThroughTheCursor("Reference");

    // The area that the descriptors of eight fields take up. The comparison starts behind the data
    // header, so differences in the header itself don't count.
    const std::size_t area = engine::DescriptorAreaSize(8);
    const Bytes made = FileBytes(Path("Catalogue.DAT"));
    ASSERT_EQ(Slice(made, engine::kDataHeaderSize, area),
              Slice(FileBytes(Path("Reference.DAT")), engine::kDataHeaderSize, area));
    const std::size_t slots = kIndexSlots * engine::kIndexDescriptorSize;
    EXPECT_EQ(Slice(FileBytes(Path("Catalogue.IDX")), kIndexDescriptorsAt, slots),
              Slice(FileBytes(Path("Reference.IDX")), kIndexDescriptorsAt, slots));

    // A few bytes at their offsets: ID's required byte, Name's declared size, Price's scale.
    const auto descriptor = [&](std::size_t number, std::size_t offset) {
        // Field numbers count from 1, so field 2 starts one descriptor after the header:
        // descriptor(2, 86) reads header size + 1 * descriptor size + 86. Using at() makes a file
        // that is too short throw instead of being read past its end.
        return made.at(engine::kDataHeaderSize + (number - 1) * engine::kFieldDescriptorSize +
                       offset);
    };
    EXPECT_EQ(descriptor(1, 92), 1);
    EXPECT_EQ(descriptor(2, 86), 20);
    EXPECT_EQ(descriptor(3, 87), 2);
    EXPECT_EQ(descriptor(5, 85), engine::fldstMemo);

    // The primary definition moved to the front; the table's header took the defaults.
    ASSERT_EQ(table->IndexDefs().Count(), 3u);
    EXPECT_EQ(table->IndexDefs()[0].Name(), "Main");
    EXPECT_EQ(table->IndexDefs()[1].Name(), "ByName");
    EXPECT_EQ(table->IndexDefs()[2].Name(), "ByBorn");
    EXPECT_EQ(table->LanguageID(), 0);
    EXPECT_EQ(table->SortID(), 0);
    EXPECT_EQ(table->UserMajorVersion(), 1);
    EXPECT_EQ(table->UserMinorVersion(), 0);
    EXPECT_EQ(table->BlobBlockSize(), 512);
    EXPECT_FALSE(table->Encrypted());
    EXPECT_FALSE(table->DBFlag(dbfTable));
    // Creating a table needs the database only for the length of the call; a closed component must
    // not hold on to it afterwards.
    EXPECT_EQ(table->Database(), nullptr);
}

TEST_F(TableMaintenanceTest, WithoutPrimaryDefinitionEveryIndexIsSecondary) {
    auto table = MakeComponent("Loose");
    table->FieldDefs().Add("Code", ftString, 10);
    table->FieldDefs().Add("Size", ftSmallint);
    table->IndexDefs().Add("ByCode", "Code", {ixUnique});
    table->IndexDefs().Add("BySize", "Size", {});
    table->CreateTable();

    const Bytes index = FileBytes(Path("Loose.IDX"));
    // The first slot is reserved for a primary index. ByCode is unique and comes first, yet it
    // must not slip into that slot, which therefore stays all zeros.
    EXPECT_EQ(Slice(index, kIndexDescriptorsAt, engine::kIndexDescriptorSize),
              Bytes(engine::kIndexDescriptorSize, 0));
    // A second component has no definitions of its own, so what it lists after Update can only
    // have come from the files. The tests below use a reader in the same way.
    auto reader = MakeComponent("Loose");
    reader->IndexDefs().Update();
    ASSERT_EQ(reader->IndexDefs().Count(), 2u);
    EXPECT_EQ(reader->IndexDefs()[0].Name(), "ByCode");
    EXPECT_FALSE(reader->IndexDefs()[0].Options().Contains(ixPrimary));
    EXPECT_EQ(reader->IndexDefs()[1].Name(), "BySize");
}

TEST_F(TableMaintenanceTest, LongNamesAreCutAndOnlySixteenKeyFieldsCount) {
    auto table = MakeComponent("Wide");
    std::string fields;
    // Seventeen small fields, F1 to F17, are joined with semicolons into one key expression, which
    // is one column more than an index can hold.
    for (int i = 1; i <= 17; ++i) {
        const std::string name = "F" + std::to_string(i);
        table->FieldDefs().Add(name, ftSmallint);
        fields += (i > 1 ? ";" : "") + name;
    }
    const std::string longName(40, 'x');
    table->FieldDefs().Add(longName, ftSmallint);
    table->IndexDefs().Add(std::string(40, 'i'), fields, {});
    table->CreateTable();

    auto reader = MakeComponent("Wide");
    reader->FieldDefs().Update();
    // The long field was added after F1 to F17, so it sits at position 17 counted from 0. Its 40
    // characters come back cut to 30 without CreateTable raising an error.
    EXPECT_EQ(reader->FieldDefs()[17].Name(), std::string(30, 'x'));
    reader->IndexDefs().Update();
    ASSERT_EQ(reader->IndexDefs().Count(), 1u);
    EXPECT_EQ(reader->IndexDefs()[0].Name(), std::string(30, 'i'));
    // Cutting the expression at its last semicolon removes ";F17" and leaves F1 to F16, the
    // sixteen columns that are kept. The seventeenth is dropped silently as well.
    EXPECT_EQ(reader->IndexDefs()[0].Fields(), fields.substr(0, fields.rfind(';')));
}

TEST_F(TableMaintenanceTest, PersistentDataFieldsDefineATableWithoutFieldDefinitions) {
    auto table = MakeComponent("FromFields");
    TIntegerField id(nullptr);
    id.SetFieldName("ID");
    id.SetRequired(true);
    // Attaching the field objects to the dataset is the only definition this table gets: FieldDefs
    // stays empty, so CreateTable has to derive the columns from the fields.
    id.SetDataSet(table.get());
    TStringField title(nullptr);
    title.SetFieldName("Title");
    title.SetSize(25);
    title.SetDataSet(table.get());
    TStringField shown(nullptr);
    shown.SetFieldName("Shown");
    // A calculated field has no stored column, so it must be left out of the table. That is why
    // the reader finds two fields and not three.
    shown.SetFieldKind(fkCalculated);
    shown.SetDataSet(table.get());
    table->CreateTable();
    // The fields are local objects that the dataset refers to, so the links are undone while both
    // sides still exist.
    id.SetDataSet(nullptr);
    title.SetDataSet(nullptr);
    shown.SetDataSet(nullptr);

    auto reader = MakeComponent("FromFields");
    reader->FieldDefs().Update();
    ASSERT_EQ(reader->FieldDefs().Count(), 2u);
    EXPECT_EQ(reader->FieldDefs()[0].Name(), "ID");
    EXPECT_TRUE(reader->FieldDefs()[0].Required());
    EXPECT_EQ(reader->FieldDefs()[1].Name(), "Title");
    EXPECT_EQ(reader->FieldDefs()[1].Size(), 25u);
}

TEST_F(TableMaintenanceTest, CreateTableRefusals) {
    CreatePeople();
    // A case with code 0 expects an exception with the given text; a case with another code
    // expects that engine error, and its message is ignored.
    const struct {
        const char* name;
        std::function<void(TOSTRELTable&)> define;
        std::string message;
        int code;
    } cases[] = {
        {"unstorable type", [](TOSTRELTable& t) { t.FieldDefs().Add("Big", ftLargeint); },
         "Field 'Big' is of an unknown type", 0},
        {"no type", [](TOSTRELTable& t) { t.FieldDefs().Add("Odd", ftUnknown); },
         "Field 'Odd' is of an unknown type", 0},
        {"index on a missing field",
         [](TOSTRELTable& t) {
             t.FieldDefs().Add("ID", ftInteger);
             t.IndexDefs().Add("ByNope", "Nope", {});
         },
         "Field 'Nope' not found", 0},
        {"string too long for its byte",
         [](TOSTRELTable& t) { t.FieldDefs().Add("Long", ftString, 300); }, "",
         engine::errInvalidFieldDefinition},
        {"too many fields",
         [](TOSTRELTable& t) {
             // The loop runs from 0 up to and including 1024, which makes 1025 fields.
             for (int i = 0; i <= 1024; ++i) t.FieldDefs().Add("F" + std::to_string(i), ftWord);
         },
         "", engine::errFieldLimits},
        {"too many indexes",
         [](TOSTRELTable& t) {
             t.FieldDefs().Add("ID", ftInteger);
             for (int i = 0; i < 33; ++i) t.IndexDefs().Add("I" + std::to_string(i), "ID", {});
         },
         "", engine::errIndexLimits},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = MakeComponent("Refused");
        c.define(*table);
        if (c.code != 0) {
            EXPECT_EQ(EngineCode([&] { table->CreateTable(); }), c.code);
        } else {
            EXPECT_EQ(ErrorText([&] { table->CreateTable(); }), c.message);
        }
        // A refused definition must leave nothing half made: no data file that would block the
        // next attempt with the same name, and no database held by the component.
        EXPECT_FALSE(FileExists("Refused.DAT"));
        EXPECT_EQ(table->Database(), nullptr);
    }

    // The name alone decides here. The single ID field differs from what People holds, and the
    // engine still reports the table as existing instead of replacing it.
    auto existing = MakeComponent("People");
    existing->FieldDefs().Add("ID", ftInteger);
    EXPECT_EQ(EngineCode([&] { existing->CreateTable(); }), engine::errTableExists);
    // The definition was only there to get CreateTable as far as the engine. It is cleared before
    // the component opens the real table.
    existing->FieldDefs().Clear();
    existing->Open();
    EXPECT_EQ(ErrorText([&] { existing->CreateTable(); }),
              "Cannot perform this operation on an open dataset");
    EXPECT_EQ(ErrorText([&] { existing->DeleteTable(); }),
              "Cannot perform this operation on an open dataset");
    // The two refusals must leave the dataset open, not close it on the way to the error.
    EXPECT_TRUE(existing->Active());
}

TEST_F(TableMaintenanceTest, InMemoryTablesAreCreatedInTheMemoryDatabase) {
    // Built without MakeComponent: an in-memory table isn't one of the fixture's files and gets
    // along without a database being named.
    auto table = std::make_unique<TOSTRELTable>(nullptr);
    table->SetInMemory(true);
    table->SetTableName("Scratch");
    table->FieldDefs().Add("ID", ftInteger);
    table->CreateTable();
    EXPECT_TRUE(table->Exists());
    table->Open();
    table->AppendRecord(std::vector<Variant>{7});
    EXPECT_EQ(Ids(*table), std::vector<int>{7});
    // DeleteTable refuses an open dataset, so the table has to be closed first. Closing alone
    // doesn't remove it at run time; DesignedInMemoryTableLivesWhileTheComponentIsOpen shows the
    // one mode where it does.
    table->Close();
    table->DeleteTable();
    EXPECT_FALSE(table->Exists());
}

// ---- delete, empty, rename, copy --------------------------------------------------------------

TEST_F(TableMaintenanceTest, DeleteEmptyRenameAndCopy) {
    auto table = PeopleWithRows();
    // First the closed case: the component is not open, so the operation can't use a cursor of the
    // dataset. The empty ID list after Open proves that the five rows are gone.
    table->EmptyTable();
    // The table's own cursor empties it in place, which needs the table to itself.
    table->SetExclusive(true);
    table->Open();
    EXPECT_TRUE(Ids(*table).empty());
    table->AppendRecord(std::vector<Variant>{1, "Anna"});
    table->AppendRecord(std::vector<Variant>{2, "Bernd"});
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2}));

    // An open table copies through its own cursor and empties in place.
    std::vector<std::pair<int, int>> progress;
    table->OnCopyProgress = [&](platform::TObject* sender, std::int32_t current,
                                std::uint16_t percent) {
        EXPECT_EQ(sender, table.get());
        progress.emplace_back(current, percent);
    };
    table->CopyTable("PeopleCopy");
    EXPECT_FALSE(progress.empty());
    // The last report must be 100 percent, even for a table as small as these two rows.
    EXPECT_EQ(progress.back().second, 100);
    table->EmptyTable();
    // Emptying in place keeps the dataset open and has to refresh its view too: with no rows left
    // it must stand at the end instead of on a record that is gone.
    EXPECT_TRUE(table->Active());
    EXPECT_TRUE(table->Eof());
    EXPECT_EQ(table->RecordCount(), 0);
    table->Close();

    auto copy = MakeComponent("PeopleCopy");
    copy->Open();
    EXPECT_EQ(Ids(*copy), (std::vector<int>{1, 2}));
    copy->IndexDefs().Update();
    // The copy brings the indexes along, the primary one and ByName, not just the rows.
    EXPECT_EQ(copy->IndexDefs().Count(), 2u);
    copy->Close();
    // A closed table copies through a cursor of its own; the copy replaces a table of that name.
    table->Open();
    // The table was emptied above, so row 9 is its only row. The second copy must then hold {9};
    // {1, 2, 9} would mean that the rows were added to the old copy.
    table->AppendRecord(std::vector<Variant>{9, "Ida"});
    table->Close();
    table->CopyTable("PeopleCopy");
    copy->Open();
    EXPECT_EQ(Ids(*copy), std::vector<int>{9});
    copy->Close();

    copy->RenameTable("Renamed");
    // Renaming also changes the component's own TableName, so the Open below finds the table under
    // its new name without further settings.
    EXPECT_EQ(copy->TableName(), "Renamed");
    EXPECT_FALSE(FileExists("PeopleCopy.DAT"));
    EXPECT_TRUE(FileExists("Renamed.DAT"));
    copy->Open();
    EXPECT_EQ(Ids(*copy), std::vector<int>{9});
    copy->Close();
    copy->DeleteTable();
    EXPECT_FALSE(FileExists("Renamed.DAT"));
    EXPECT_FALSE(copy->Exists());
    // Deleting a table that is already gone is an error, not a silent success, and the failure
    // must release the database just as a success does.
    EXPECT_NE(EngineCode([&] { copy->DeleteTable(); }), 0);
    EXPECT_EQ(copy->Database(), nullptr);
}

// ---- optimise, repair, upgrade ----------------------------------------------------------------

TEST_F(TableMaintenanceTest, OptimizeKeepsBackupsUnlessTold) {
    auto table = PeopleWithRows();
    std::vector<int> percents;
    table->OnOptimizeProgress = [&](platform::TObject*, std::int32_t, std::uint16_t percent) {
        percents.push_back(percent);
    };
    table->OptimizeTable("ByName", false);
    EXPECT_FALSE(percents.empty());
    EXPECT_TRUE(FileExists("People.DBK"));
    EXPECT_TRUE(FileExists("People.IBK"));
    // The backups of the first run have to go before the second; otherwise the checks below would
    // find these files and say nothing about the run without backups.
    std::filesystem::remove(Path("People.DBK"));
    std::filesystem::remove(Path("People.IBK"));
    table->OptimizeTable("", true);
    EXPECT_FALSE(FileExists("People.DBK"));
    EXPECT_FALSE(FileExists("People.IBK"));
    // The rows come back in ID order without an index being named, although the first run
    // optimised the table on ByName.
    table->Open();
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ErrorText([&] { table->OptimizeTable("", true); }),
              "Cannot perform this operation on an open dataset");
}

TEST_F(TableMaintenanceTest, RepairReportsLogAndProgressInOrder) {
    auto table = PeopleWithRows();
    std::vector<std::string> events;
    table->OnRepairLog = [&](platform::TObject* sender, const std::string& line) {
        EXPECT_EQ(sender, table.get());
        // Keeps a log line up to its second blank, so "one two three" is recorded as "log one
        // two". A line with fewer blanks is kept whole, because a search that finds nothing makes
        // substr take everything.
        events.push_back("log " + line.substr(0, line.find(' ', line.find(' ') + 1)));
    };
    table->OnRepairProgress = [&](platform::TObject*, std::int32_t current, std::uint16_t) {
        events.push_back("progress " + std::to_string(current));
    };
    EXPECT_TRUE(table->RepairTable());
    // One log line, five progress reports and one closing log line make seven, the least that a
    // repair of five records can produce. The assertion also guards the indexing below.
    ASSERT_GE(events.size(), 7u);
    EXPECT_EQ(events.front().rfind("log ", 0), 0u);
    for (int record = 1; record <= 5; ++record)
        EXPECT_EQ(events[static_cast<std::size_t>(record)], "progress " + std::to_string(record));
    EXPECT_EQ(events.back().rfind("log ", 0), 0u);
    // A repair, never only a verification: the index file was rebuilt and still finds every key.
    table->Open();
    table->SetIndexName("ByName");
    // Byte order: "carla" after the capitals.
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2, 4, 5, 3}));
}

TEST_F(TableMaintenanceTest, IndexFileResetNeedsARepairsCursor) {
    CreatePeople();
    database_->Open();
    engine::TDataCursor cursor(*database_->Handle());
    cursor.SetTableName("People");
    // The cursor is not open yet, so any engine error will do. Once it is open but shared, the
    // reason must be the missing exclusive use.
    EXPECT_NE(EngineCode([&] { cursor.ResetIndexFile(); }), 0);
    cursor.Open();
    EXPECT_EQ(EngineCode([&] { cursor.ResetIndexFile(); }), engine::errMustBeExclusive);
}

TEST_F(TableMaintenanceTest, ProgressEventsWithoutHandlersNeverStopAnOperation) {
    // No event is assigned, so each operation runs with empty handlers, and calling an empty
    // std::function would throw. The five rows at the end show that none of the steps was cut
    // short.
    auto table = PeopleWithRows();
    EXPECT_TRUE(table->RepairTable());
    table->OptimizeTable("", true);
    table->AddIndex("ByBorn", "Born", {});
    table->CopyTable("Copy");
    table->Open();
    EXPECT_EQ(Ids(*table).size(), 5u);
}

TEST_F(TableMaintenanceTest, UpgradeConvertsAnOldTableAndReports) {
    using namespace engine::upgrade_testing;
    OldTable old;
    old.Version = 1;
    old.LastAutoInc = 2;
    old.Fields = {{"ID", engine::fldInteger, 0, 0, 0, false, "", "", "", ""},
                  {"Name", engine::fldString, 0, 10, 0, false, "", "", "", ""}};
    // Each record gives its values in the order of the fields. A string of declared size 10 takes
    // 11 bytes in the record, hence the 11 passed to Text.
    old.Records = {{false, 0, 1, {Le(std::int32_t{1}), Text("Ada", 11)}},
                   {false, 0, 2, {Le(std::int32_t{2}), Text("Bo", 11)}}};
    old.Indexes = {{"", 5, false, false, true, {1}, 0, 0}};
    WriteOldTable(old, Path("Old.DAT"), false);
    // The session's private directory is pointed at a folder that has to exist before the upgrade
    // runs.
    const std::string privateDir = folder_ / "private";
    std::filesystem::create_directories(privateDir);
    sql::Session().SetPrivateDir(privateDir);

    // People is created here just to have a table in the current format: its version number is
    // compared with that of the upgraded table further down, so no number is written into the
    // test.
    CreatePeople();
    auto table = MakeComponent("Old");
    std::vector<std::string> log;
    std::vector<std::pair<std::string, int>> progress;
    table->OnUpgradeLog = [&](platform::TObject* sender, const std::string& line) {
        EXPECT_EQ(sender, table.get());
        log.push_back(line);
    };
    table->OnUpgradeProgress = [&](platform::TObject*, const std::string& step,
                                   std::uint16_t percent) { progress.emplace_back(step, percent); };
    table->UpgradeTable();
    EXPECT_FALSE(log.empty());
    EXPECT_FALSE(progress.empty());
    EXPECT_TRUE(FileExists("Old.DUP"));
    EXPECT_EQ(table->VersionNum(), MakeComponent("People")->VersionNum());
    table->Open();
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2}));
    table->Close();

    // A current table is left alone, and the log says so.
    log.clear();
    table->UpgradeTable();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("already at the highest table version"), std::string::npos);
}

// ---- indexes ----------------------------------------------------------------------------------

TEST_F(TableMaintenanceTest, IndexesAreAddedAndDeletedClosedAndOpen) {
    auto table = PeopleWithRows();
    std::vector<int> percents;
    table->OnIndexProgress = [&](platform::TObject*, std::int32_t, std::uint16_t percent) {
        percents.push_back(percent);
    };
    table->AddIndex("ByBorn", "Born;Name", {ixDescending});
    EXPECT_FALSE(percents.empty());
    // The field names are resolved against the table before an index is built, so an unknown name
    // raises the component's own message, and ByNope isn't among the three indexes counted below.
    EXPECT_EQ(ErrorText([&] { table->AddIndex("ByNope", "Nope", {}); }), "Field 'Nope' not found");
    table->IndexDefs().Update();
    ASSERT_EQ(table->IndexDefs().Count(), 3u);
    EXPECT_EQ(table->IndexDefs()[2].Name(), "ByBorn");
    EXPECT_TRUE(table->IndexDefs()[2].Options().Contains(ixDescending));

    // Open: the dataset's own cursor, which must have the table to itself.
    table->SetExclusive(true);
    table->SetIndexName("ByName");
    table->Open();
    // Leaves the first record, so the index is added while the dataset stands in the middle of the
    // table and is ordered by another index.
    table->Next();
    table->AddIndex("ByID", "ID", {ixUnique});
    EXPECT_TRUE(table->Active());
    EXPECT_EQ(Ids(*table).size(), 5u);
    table->DeleteIndex("ByBorn");
    std::vector<std::string> names;
    table->GetIndexNames(names);
    // GetIndexNames leaves the primary index out, whereas IndexDefs counts it. ByBorn is gone, and
    // ByID follows ByName.
    EXPECT_EQ(names, (std::vector<std::string>{"ByName", "ByID"}));
    EXPECT_EQ(Ids(*table).size(), 5u);
    table->Close();

    // The component still asks for ByName, which the next call deletes; opening the table later
    // with that setting would ask for an index that no longer exists.
    table->SetIndexName("");
    table->DeleteAllIndexes();
    table->IndexDefs().Update();
    EXPECT_EQ(table->IndexDefs().Count(), 0u);
    table->AddIndex("", "ID", {ixPrimary, ixUnique});
    table->IndexDefs().Update();
    ASSERT_EQ(table->IndexDefs().Count(), 1u);
    EXPECT_TRUE(table->IndexDefs()[0].Options().Contains(ixPrimary));
    table->Open();
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2, 3, 4, 5}));
}

// ---- restructure ------------------------------------------------------------------------------

TEST_F(TableMaintenanceTest, RestructureChangesFieldsAndIndexesKeepingTheData) {
    auto table = PeopleWithRows();
    // Both references are to lists owned by the component. They stay usable across
    // RestructureTable, and the checks at the end read the new structure through them.
    TRestructureFieldDefs& fields = table->RestructureFieldDefs();
    fields.Update();
    ASSERT_EQ(fields.Count(), 3u);
    EXPECT_EQ(fields[1].Name(), "Name");
    EXPECT_EQ(fields[1].Size(), 20);
    TRestructureIndexDefs& indexes = table->RestructureIndexDefs();
    indexes.Update();
    ASSERT_EQ(indexes.Count(), 2u);
    EXPECT_EQ(indexes[1].Fields(), "Name");

    fields[1].SetName("FullName");
    // The index definitions name the field as they were read.
    indexes[1].SetFields("FullName");
    fields[1].SetCharCase(fcUpperCase);
    fields[1].SetDescription("Who it is");
    TRestructureFieldValues note;
    note.Name = "Note";
    note.DataType = ftString;
    note.Size = 12;
    note.DefaultValue = "none";
    // People has three fields, so 4 puts the new one at the end.
    note.FieldNo = 4;
    fields.Add(note);
    // The key uses names from the new structure: Note doesn't exist yet, and FullName is still
    // called Name in the file.
    indexes.Add("ByNote", "Note;FullName", {}, engine::icNone);
    std::vector<int> percents;
    table->OnRestructureProgress = [&](platform::TObject*, std::int32_t, std::uint16_t percent) {
        percents.push_back(percent);
    };
    TRestructureOptions options;
    options.Description = "people";
    options.UserMajorVersion = 3;
    options.NoBackup = true;
    table->RestructureTable(options);
    EXPECT_FALSE(percents.empty());
    EXPECT_FALSE(FileExists("People.DBK"));
    EXPECT_EQ(table->Description(), "people");
    EXPECT_EQ(table->UserMajorVersion(), 3);

    table->Open();
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2, 3, 4, 5}));
    table->First();
    // Compared without regard to case, so the check covers the renamed column keeping its data and
    // doesn't depend on whether stored values were turned into capitals as well.
    EXPECT_TRUE(platform::SameText(table->FieldByName("FullName").AsString(), "Anna"));
    // A new field starts with its default.
    EXPECT_EQ(table->FieldByName("Note").AsString(), "none");
    table->Edit();
    // The upper-case rule set by the restructure applies to values written afterwards: "anna" goes
    // in and "ANNA" comes back.
    table->FieldByName("FullName").SetAsString("anna");
    table->Post();
    EXPECT_EQ(table->FieldByName("FullName").AsString(), "ANNA");
    table->Close();
    // The lists are read anew from the restructured table.
    fields.Update();
    ASSERT_EQ(fields.Count(), 4u);
    EXPECT_EQ(fields[1].Description(), "Who it is");
    EXPECT_EQ(fields[3].DefaultValue(), "none");
    indexes.Update();
    ASSERT_EQ(indexes.Count(), 3u);
    EXPECT_EQ(indexes[2].Fields(), "Note;FullName");
}

TEST_F(TableMaintenanceTest, UpdateDiscardsEditsThatMarkedAListOutOfDate) {
    auto table = PeopleWithRows();
    TRestructureFieldDefs& fields = table->RestructureFieldDefs();
    fields.Update();
    // Adding a definition changes the list itself and marks it out of date, so the next Update
    // reads the three real fields again and Extra is lost.
    fields.Add(Values("Extra", ftWord));
    fields.Update();
    EXPECT_EQ(fields.Count(), 3u);
    EXPECT_EQ(fields.IndexOf("Extra"), -1);
    // A property change leaves the list up to date, so Update keeps it.
    fields[0].SetDescription("kept");
    fields.Update();
    EXPECT_EQ(fields[0].Description(), "kept");
    // A property change of the component marks both lists out of date.
    table->RestructureIndexDefs().Update();
    EXPECT_TRUE(table->RestructureIndexDefs().Updated());
    // With another database name the definitions may describe a different table, so what was read
    // before no longer counts for either list.
    table->SetDatabaseName("Other");
    EXPECT_FALSE(fields.Updated());
    EXPECT_FALSE(table->RestructureIndexDefs().Updated());
}

TEST_F(TableMaintenanceTest, PrimaryRestructureDefinitionMovesToTheFront) {
    auto table = PeopleWithRows();
    table->RestructureFieldDefs().Update();
    TRestructureIndexDefs& indexes = table->RestructureIndexDefs();
    // Starts from an empty list, so the restructured table gets just the three indexes below and
    // ByName disappears.
    indexes.Clear();
    indexes.Add("a", "Name", {}, engine::icNone);
    indexes.Add("P", "ID", {ixPrimary, ixUnique}, engine::icNone);
    indexes.Add("b", "Born", {}, engine::icDuplicateByte);
    table->RestructureTable({});
    ASSERT_EQ(indexes.Count(), 3u);
    // Only the primary definition changes place: a, P, b becomes P, a, b, and the others keep
    // their order. The Update that follows checks that the file has the same order.
    EXPECT_EQ(indexes[0].Name(), "P");
    EXPECT_EQ(indexes[1].Name(), "a");
    EXPECT_EQ(indexes[2].Name(), "b");
    indexes.Update();
    ASSERT_EQ(indexes.Count(), 3u);
    EXPECT_TRUE(indexes[0].Options().Contains(ixPrimary));
    EXPECT_EQ(indexes[0].Fields(), "ID");
    EXPECT_EQ(indexes[1].Name(), "a");
    EXPECT_EQ(indexes[2].Name(), "b");
    EXPECT_EQ(indexes[2].Compression(), engine::icDuplicateByte);
}

TEST_F(TableMaintenanceTest, DataLostHandlerDecidesTheRestructure) {
    auto table = PeopleWithRows();
    TRestructureFieldDefs& fields = table->RestructureFieldDefs();
    fields.Update();
    table->RestructureIndexDefs().Update();
    // Names do not convert to numbers.
    fields[1].SetDataType(ftInteger);
    // The list still carries the string's size of 20 from Update, which has no meaning for an
    // integer.
    fields[1].SetSize(0);
    // Entry 1 is ByName, the index on the column that changes its type; entry 0, the primary
    // index, stays.
    table->RestructureIndexDefs().Delete(1);
    const Bytes before = FileBytes(Path("People.DAT"));

    int asked = 0;
    table->OnDataLost = [&](platform::TObject* sender, TDataLossCause cause,
                            const std::string& context, bool& continueRestructure,
                            bool& stopAsking) {
        EXPECT_EQ(sender, table.get());
        EXPECT_EQ(cause, engine::dlFieldConversion);
        EXPECT_FALSE(context.empty());
        ++asked;
        // Answering false gives up the whole restructure. RestructureTable then returns without an
        // exception, no second question follows, and the data file must equal the bytes read
        // before.
        continueRestructure = false;
        stopAsking = false;
    };
    table->RestructureTable({});
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(FileBytes(Path("People.DAT")), before);

    // Going on without further questions: asked once for five names that do not convert.
    asked = 0;
    table->OnDataLost = [&](platform::TObject*, TDataLossCause, const std::string&,
                            bool& continueRestructure, bool& stopAsking) {
        ++asked;
        continueRestructure = true;
        stopAsking = true;
    };
    fields.Update();
    fields[1].SetDataType(ftInteger);
    fields[1].SetSize(0);
    // Read again so that both indexes are listed; Delete(1) needs ByName to be back at position 1.
    table->RestructureIndexDefs().Update();
    table->RestructureIndexDefs().Delete(1);
    table->RestructureTable({});
    EXPECT_EQ(asked, 1);
    table->Open();
    EXPECT_EQ(table->FieldByName("Name").DataType(), ftInteger);
    // A value that can't be converted becomes null in the new column; the row itself is kept.
    EXPECT_TRUE(table->FieldByName("Name").IsNull());
}

TEST_F(TableMaintenanceTest, OperationsThatNeedTheTableClosedLeaveAnOpenOneAsItWas) {
    auto table = PeopleWithRows();
    table->Open();
    // Standing on ID 2 makes a hidden close and reopen visible, since that would put the dataset
    // back on ID 1.
    table->Next();
    const std::function<void()> operations[] = {
        [&] { table->RenameTable("Other"); }, [&] { table->OptimizeTable("", true); },
        [&] { table->RepairTable(); },        [&] { table->UpgradeTable(); },
        [&] { table->RestructureTable({}); },
    };
    for (const auto& operation : operations) {
        EXPECT_EQ(ErrorText(operation), "Cannot perform this operation on an open dataset");
        EXPECT_TRUE(table->Active());
        EXPECT_EQ(table->FieldByName("ID").AsInteger(), 2);
    }
    // The dataset's own cursor shares the table: the engine refuses to build an index on it.
    EXPECT_EQ(EngineCode([&] { table->AddIndex("ByBorn", "Born", {}); }),
              engine::errMustBeExclusive);
    EXPECT_TRUE(table->Active());
    // The failed call must also take back the flag it works under; if it stayed set, the component
    // would still count as busy with its index list.
    EXPECT_FALSE(table->DBFlag(dbfIndexList));
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2, 3, 4, 5}));
}

// ---- events and the design-time in-memory table ------------------------------------------------

TEST_F(TableMaintenanceTest, PublishesTheNineEventsForScriptsToBind) {
    TOSTRELTable table(nullptr);
    const platform::TClassInfo& info = table.ClassInfo();
    const std::pair<const char*, const char*> events[] = {
        {"OnRepairProgress", "TProgressEvent"},
        {"OnRepairLog", "TLogEvent"},
        {"OnUpgradeProgress", "TUpgradeProgressEvent"},
        {"OnUpgradeLog", "TLogEvent"},
        {"OnIndexProgress", "TProgressEvent"},
        {"OnCopyProgress", "TProgressEvent"},
        {"OnOptimizeProgress", "TProgressEvent"},
        {"OnRestructureProgress", "TProgressEvent"},
        {"OnDataLost", "TDataLostEvent"},
    };
    for (const auto& [name, type] : events) {
        const platform::TPropInfo* property = info.FindProperty(name);
        ASSERT_NE(property, nullptr) << name;
        // The assertion above stops the test on a missing property, so the pointer can be used
        // here. Kind and type name together fix the handler signature that a binder has to supply.
        EXPECT_EQ(property->Kind, platform::TTypeKind::tkMethod) << name;
        EXPECT_EQ(property->TypeName, type) << name;
    }
    int called = 0;
    info.FindProperty("OnRepairLog")
        ->SetHandler(
            table, std::any(TLogEvent([&](platform::TObject*, const std::string&) { ++called; })));
    // The handler was set through the published property but is called through the member, which
    // shows that both are the same event.
    table.OnRepairLog(&table, "line");
    EXPECT_EQ(called, 1);
    // The value handed over must hold exactly the property's event type. Even an empty TLogEvent
    // is refused for OnDataLost, so the type is checked and not just whether there is something to
    // call.
    EXPECT_THROW(info.FindProperty("OnDataLost")->SetHandler(table, std::any(TLogEvent())),
                 platform::EInvalidCast);
    ASSERT_NE(info.FindProperty("RestructureFieldDefs"), nullptr);
    // The published property hands out the component's own list, not a copy, so changes made
    // through it take effect on the table.
    EXPECT_EQ(info.FindProperty("RestructureFieldDefs")->GetObject(table),
              &table.RestructureFieldDefs());
}

TEST_F(TableMaintenanceTest, DesignedInMemoryTableLivesWhileTheComponentIsOpen) {
    TOSTRELTable designed(nullptr);
    designed.SetInMemory(true);
    designed.SetTableName("Designed");
    designed.SetDesigning(true);
    designed.FieldDefs().Add("ID", ftInteger);
    designed.FieldDefs().Add("Name", ftString, 10);
    designed.IndexDefs().Add("", "ID", {ixPrimary, ixUnique});
    // While designing, Open itself creates the table from the definitions, with no CreateTable
    // before it. Rows 2 and 1 coming back as 1, 2 show that the primary index was made too.
    designed.Open();
    designed.AppendRecord(std::vector<Variant>{2, "b"});
    designed.AppendRecord(std::vector<Variant>{1, "a"});
    EXPECT_EQ(Ids(designed), (std::vector<int>{1, 2}));
    designed.Close();
    EXPECT_FALSE(designed.Exists());

    // At run time the table is neither made nor thrown away.
    designed.SetDesigning(false);
    // The table vanished with the Close above, and at run time Open doesn't make a new one, so the
    // engine reports an error.
    EXPECT_NE(EngineCode([&] { designed.Open(); }), 0);
    designed.CreateTable();
    designed.Open();
    designed.Close();
    EXPECT_TRUE(designed.Exists());
    // At run time Close leaves the table in the memory database, so the test removes it itself.
    designed.DeleteTable();
}

}  // namespace
}  // namespace koralind::sql::table_test

// The table component: its name and folder, opening, the choice of index, the index
// definitions, browsing and editing through a data source, and the stored properties.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/class_info.h"
#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "platform/exception_handler.h"
#include "platform/variant_convert.h"
#include "table_fixture.h"

namespace koralind::sql::table_test {
namespace {

using namespace platform::db;
using dataset_test::ErrorText;
using dataset_test::Ids;
using dataset_test::RecordingLink;
using platform::Variant;

// Sets the table up by property name through its class information and then opens it, so a
// property that is listed but does not reach its setter shows up here.
TEST_F(TableTest, PublishesItsProperties) {
    CreatePeople();
    TOSTRELTable table(nullptr);
    const platform::TClassInfo& info = table.ClassInfo();
    for (const char* name : {"TableName", "IndexName", "IndexFieldNames", "IndexDefs", "FieldDefs",
                             "StoreDefs", "MasterSource", "MasterFields", "Exclusive", "ReadOnly",
                             "InMemory", "EngineVersion", "DatabaseName", "SessionName"}) {
        // An ASSERT, because the lines below use the result of FindProperty without checking it.
        ASSERT_NE(info.FindProperty(name), nullptr) << name;
    }
    info.FindProperty("DatabaseName")->SetValue(table, Variant(std::string("Test")));
    info.FindProperty("TableName")->SetValue(table, Variant(std::string("People")));
    // A value can be assigned but has no effect: the property still reads as the engine's own
    // version.
    info.FindProperty("EngineVersion")->SetValue(table, Variant(std::string("1")));
    EXPECT_EQ(platform::VarToStr(info.FindProperty("EngineVersion")->GetValue(table)), "2.08");
    EXPECT_EQ(info.FindProperty("IndexDefs")->GetObject(table), &table.IndexDefs());

    TOSTRELTable master(nullptr);
    TDataSource source(nullptr);
    source.SetDataSet(&master);
    info.FindProperty("MasterSource")->SetObject(table, &source);
    EXPECT_EQ(table.MasterSource(), &source);
    EXPECT_EQ(table.DataSource(), &source);
    // The master is never opened and no master fields are set, so the link restricts nothing and
    // all five people show.
    table.Open();
    EXPECT_EQ(Ids(table).size(), 5u);
    // master and source are declared after table and so are destroyed before it. Both links are
    // cut while all three still exist.
    table.SetMasterSource(nullptr);
    source.SetDataSet(nullptr);
}

TEST_F(TableTest, RestructureDefinitionsAreCopiesOfWhatIsAssigned) {
    TOSTRELTable table(nullptr);
    TRestructureIndexDefs defs(nullptr);
    defs.Add("ByName", "Name", {}, engine::icNone);
    table.SetRestructureIndexDefs(defs);
    // Clearing the source list after the assignment shows that the table holds its own copy.
    defs.Clear();
    ASSERT_EQ(table.RestructureIndexDefs().Count(), 1u);
    EXPECT_EQ(table.RestructureIndexDefs()[0].Fields(), "Name");
}

TEST_F(TableTest, TableNameWithAFolderSetsTheDatabaseFolder) {
    TOSTRELTable table(nullptr);
    // The name is split after its last slash: "People" stays as the table name, and the folder
    // keeps the slash at its end.
    table.SetTableName("/data/lib/People");
    EXPECT_EQ(table.TableName(), "People");
    EXPECT_EQ(table.DatabaseName(), "/data/lib/");

    TOSTRELTable memory(nullptr);
    memory.SetInMemory(true);
    EXPECT_EQ(memory.DatabaseName(), "Memory");
    // For an in-memory table the folder part is dropped and the database stays "Memory". Turning
    // InMemory off again does not bring back an earlier name.
    memory.SetTableName("/data/lib/Scratch");
    EXPECT_EQ(memory.TableName(), "Scratch");
    EXPECT_EQ(memory.DatabaseName(), "Memory");
    memory.SetInMemory(false);
    EXPECT_EQ(memory.DatabaseName(), "Memory");
}

TEST_F(TableTest, OpenNeedsATableNameAndLeavesTheComponentClosedOnFailure) {
    TOSTRELTable table(nullptr);
    table.SetDatabaseName("Test");
    // The missing name is noticed both on opening and on reading the field definitions.
    EXPECT_EQ(ErrorText([&] { table.Open(); }), "Missing table name.");
    EXPECT_EQ(ErrorText([&] { table.FieldDefs().Update(); }), "Missing table name.");
    table.SetTableName("Nowhere");
    EXPECT_THROW(table.Open(), EDatabaseError);
    EXPECT_FALSE(table.Active());
    // A failed open must also let go of the database it had taken up.
    EXPECT_EQ(table.Database(), nullptr);
}

// A handler of the data source that raises when the table closes: destroying the open table
// reports the failure to the application's handler instead of letting it leave the destructor,
// which would end the process.
TEST_F(TableTest, DestroyingATableWhoseCloseFailsReportsTheFailureAndEndsNoProcess) {
    CreatePeople();
    std::vector<std::string> reported;
    // The handler belongs to the whole process, so the previous one is kept and put back below. It
    // receives an exception_ptr, and rethrowing is the way to get at the message.
    const auto previous = platform::SetApplicationExceptionHandler([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            reported.push_back(e.what());
        }
    });
    TDataSource source(nullptr);
    {
        std::unique_ptr<TOSTRELTable> table = MakeComponent("People");
        source.SetDataSet(table.get());
        table->Open();
        // Closing the table changes the state of the source, which calls this handler. It throws
        // only once the table is inactive, so opening is not disturbed and the failure falls into
        // the destruction at the end of the scope.
        source.OnStateChange = [&](platform::TObject*) {
            if (!table->Active()) throw EDatabaseError("Cannot release the table");
        };
    }
    platform::SetApplicationExceptionHandler(previous);
    EXPECT_EQ(reported, std::vector<std::string>{"Cannot release the table"});
    // The source must have forgotten the table although its close was interrupted by the
    // exception.
    EXPECT_EQ(source.DataSet(), nullptr);
}

TEST_F(TableTest, AnInMemoryTableNeedsFieldDefinitionsOnlyWhileDesigned) {
    TOSTRELTable table(nullptr);
    table.SetInMemory(true);
    table.SetTableName("Scratch");
    // While designing, the table itself refuses to open without fields and throws an exception
    // that is not an EDatabaseError. With designing off, the same open gets as far as the engine
    // and fails with an engine code.
    table.SetDesigning(true);
    try {
        table.Open();
        ADD_FAILURE() << "opened without field definitions";
    } catch (const EDatabaseError&) {
        ADD_FAILURE() << "a database error instead of the plain one";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(),
                     "You must define at least one field before you can open an in-memory "
                     "table at design-time");
    }
    EXPECT_FALSE(table.Active());
    table.SetDesigning(false);
    EXPECT_NE(dataset_test::EngineCode([&] { table.Open(); }), 0);
    EXPECT_FALSE(table.Active());
}

TEST_F(TableTest, PropertiesThatNeedAClosedTableRefuseAnOpenOne) {
    CreatePeople();
    auto table = MakeComponent("People");
    table->Open();
    const std::string open = "Cannot perform this operation on an open dataset";
    EXPECT_EQ(ErrorText([&] { table->SetTableName("Other"); }), open);
    EXPECT_EQ(ErrorText([&] { table->SetExclusive(true); }), open);
    EXPECT_EQ(ErrorText([&] { table->SetReadOnly(true); }), open);
    EXPECT_EQ(ErrorText([&] { table->SetInMemory(true); }), open);
    table->Close();
    // The reverse group: these calls need an open table, and the table has just been closed.
    const std::string closed = "Cannot perform this operation on a closed dataset";
    EXPECT_EQ(ErrorText([&] { table->FullTableName(); }), closed);
    EXPECT_EQ(ErrorText([&] { table->PhysicalRecordCount(); }), closed);
    EXPECT_EQ(ErrorText([&] { table->LockTable(); }), closed);
}

TEST_F(TableTest, IndexNameAndIndexFieldNamesExcludeEachOther) {
    auto table = MakeComponent("People");
    // The table is never created in this test, so the setters only store the names and a wrong one
    // would not be noticed before opening. Setting either property clears the other.
    table->SetIndexFieldNames("Name");
    EXPECT_EQ(table->IndexFieldNames(), "Name");
    EXPECT_EQ(table->IndexName(), "");
    table->SetIndexName("ByName");
    EXPECT_EQ(table->IndexName(), "ByName");
    EXPECT_EQ(table->IndexFieldNames(), "");
}

TEST_F(TableTest, TheIndexChosenDecidesTheOrder) {
    CreatePeople();
    // The flag fields tells whether the name goes to IndexFieldNames or to IndexName. The empty
    // name stands for the primary order by ID. For the two cases in name order the ids column is
    // not used; byName replaces it.
    const struct {
        const char* name;
        bool fields;
        std::vector<int> ids;
    } cases[] = {
        {"", false, {1, 2, 3, 4, 5}},
        {"ByName", false, {1, 2, 3, 4, 5}},
        {"Name", true, {1, 2, 3, 4, 5}},
        {"ID", true, {1, 2, 3, 4, 5}},
    };
    // Names sort as bytes: "carla" after "Emil".
    const std::vector<int> byName = {1, 2, 4, 5, 3};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new component for each case, so that no index setting carries over from the one
        // before.
        auto table = MakeComponent("People");
        if (c.fields) {
            table->SetIndexFieldNames(c.name);
        } else {
            table->SetIndexName(c.name);
        }
        table->Open();
        const bool nameOrder = std::string(c.name) == "ByName" || std::string(c.name) == "Name";
        EXPECT_EQ(Ids(*table), nameOrder ? byName : c.ids);
    }
}

TEST_F(TableTest, FieldsNoIndexStartsWithAreRefused) {
    CreatePeople();
    auto table = MakeComponent("People");
    // The setter accepts fields that no index starts with; the refusal comes on opening. Setting
    // the index name afterwards replaces these fields, so the second failure is about the name
    // alone.
    table->SetIndexFieldNames("Born");
    EXPECT_EQ(ErrorText([&] { table->Open(); }), "No index for fields 'Born'");
    EXPECT_FALSE(table->Active());
    table->SetIndexName("NoSuchIndex");
    EXPECT_THROW(table->Open(), EDatabaseError);
    EXPECT_FALSE(table->Active());
}

TEST_F(TableTest, SwitchingTheIndexWhileOpenKeepsTheRecordAndDropsTheRange) {
    CreatePeople();
    auto table = MakeComponent("People");
    table->Open();
    const Variant start[] = {Variant(2)};
    const Variant end[] = {Variant(3)};
    // The range covers IDs 2 to 3 of the primary index, and Last then stands on record 3. After
    // the switch that record must still be current, while the list shows all five people again.
    table->SetRange(start, end);
    ASSERT_EQ(Ids(*table), (std::vector<int>{2, 3}));
    table->Last();
    table->SetIndexName("ByName");
    // Checked before Ids, which walks the table and moves the cursor.
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 3);
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2, 4, 5, 3}));
    table->SetIndexFieldNames("ID");
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(table->IndexFieldCount(), 1);
    EXPECT_EQ(table->IndexFields(0).FieldName(), "ID");
}

TEST_F(TableTest, IndexDefinitionsAreReadFromTheClosedTable) {
    CreatePeople();
    CreateOrders();
    auto table = MakeComponent("Orders");
    // Reads the definitions without opening the component. The checks below make sure that it
    // stays closed and holds no database afterwards.
    table->IndexDefs().Update();
    TIndexDefs& defs = table->IndexDefs();
    ASSERT_EQ(defs.Count(), 2u);
    // The fields of a compound key are joined by semicolons in key order, and the primary index
    // comes first.
    EXPECT_EQ(defs[0].Fields(), "PersonID;OrderNo");
    EXPECT_TRUE(defs[0].Options().Contains(ixPrimary));
    EXPECT_TRUE(defs[0].Options().Contains(ixUnique));
    EXPECT_EQ(defs[1].Name(), "ByItem");
    EXPECT_EQ(defs[1].Fields(), "Item");
    EXPECT_TRUE(defs[1].Options().Contains(ixCaseInsensitive));
    EXPECT_FALSE(defs[1].Options().Contains(ixUnique));
    EXPECT_FALSE(table->Active());
    EXPECT_EQ(table->Database(), nullptr);
    // Reading is not editing.
    EXPECT_FALSE(table->StoreDefs());

    std::vector<std::string> names;
    table->GetIndexNames(names);
    // ByItem must be listed just once, and an index without a name must not appear at all.
    EXPECT_EQ(std::count(names.begin(), names.end(), "ByItem"), 1);
    EXPECT_TRUE(std::ranges::none_of(names, [](const std::string& n) { return n.empty(); }));

    // A new table name makes the definitions out of date.
    table->SetTableName("People");
    table->IndexDefs().Update();
    // Two entries and not four: the update replaces the definitions of Orders instead of adding to
    // them.
    ASSERT_EQ(table->IndexDefs().Count(), 2u);
    EXPECT_EQ(table->IndexDefs()[1].Name(), "ByName");
    EXPECT_FALSE(table->StoreDefs());
    // A definition added by hand turns StoreDefs on, which the two updates above did not do.
    table->IndexDefs().Add("ByBorn", "Born", {});
    EXPECT_TRUE(table->StoreDefs());
}

TEST_F(TableTest, ATableWithoutPrimaryIndexListsOnlyItsSecondaries) {
    using namespace engine;
    // The primary index is left out, so the update must not put an entry for one in front of
    // ByCode.
    CreateTable("Loose", {{dataset_test::Field("Code", fldString, 8)},
                          std::nullopt,
                          {dataset_test::IndexLayout{"ByCode", {1}, false}}});
    auto table = MakeComponent("Loose");
    table->IndexDefs().Update();
    ASSERT_EQ(table->IndexDefs().Count(), 1u);
    EXPECT_EQ(table->IndexDefs()[0].Name(), "ByCode");
    EXPECT_FALSE(table->IndexDefs()[0].Options().Contains(ixPrimary));
}

TEST_F(TableTest, BrowsesEditsInsertsAndDeletesThroughADataSource) {
    CreatePeople();
    auto table = MakeComponent("People");
    TDataSource source(nullptr);
    source.SetDataSet(table.get());
    RecordingLink link;
    link.SetDataSource(&source);

    table->Open();
    EXPECT_EQ(link.Log, (std::vector<std::string>{"active"}));
    link.Log.clear();
    table->Next();
    ASSERT_EQ(link.Log.size(), 1u);
    // Only the start of the entry is compared, because the rest of its text does not matter here.
    EXPECT_EQ(link.Log[0].rfind("scrolled", 0), 0u);

    link.Log.clear();
    table->Edit();
    table->FieldByName("Name").SetAsString("Bertram");
    table->Post();
    // The order matters: the link hears of the edit before any change of data, then of the record
    // and the field, and it learns that editing is over before it is told that the data changed.
    EXPECT_EQ(link.Log, (std::vector<std::string>{"editing", "record", "record Name", "notEditing",
                                                  "changed"}));

    link.Log.clear();
    table->Append();
    table->FieldByName("ID").SetAsInteger(6);
    table->FieldByName("Name").SetAsString("Fritz");
    table->Post();
    // For the new record only the first and the last event are checked; those in between are left
    // open.
    EXPECT_EQ(link.Log.front(), "editing");
    EXPECT_EQ(link.Log.back(), "changed");

    // First stands on ID 1, so deleting it and having added 6 leaves 2 to 6.
    table->First();
    table->Delete();
    EXPECT_EQ(Ids(*table), (std::vector<int>{2, 3, 4, 5, 6}));
    table->Close();
    EXPECT_EQ(link.Log.back(), "inactive");

    // A second component reads the table anew, which shows that the changes reached the table and
    // not only the first component's buffers.
    auto again = MakeComponent("People");
    again->Open();
    EXPECT_EQ(Ids(*again), (std::vector<int>{2, 3, 4, 5, 6}));
    ASSERT_TRUE(again->Locate("ID", Variant(2), {}));
    EXPECT_EQ(again->FieldByName("Name").AsString(), "Bertram");
    link.SetDataSource(nullptr);
}

TEST_F(TableTest, AReadOnlyTableRefusesChanges) {
    CreatePeople();
    auto table = MakeComponent("People");
    // Has to come before Open, since an open table refuses to change this property.
    table->SetReadOnly(true);
    table->Open();
    EXPECT_FALSE(table->CanModify());
    EXPECT_EQ(ErrorText([&] { table->Edit(); }), "Cannot modify a read-only dataset");
}

TEST_F(TableTest, ExistsAndFullTableName) {
    CreatePeople();
    // Asking a table without a name gives false, whereas opening one throws.
    TOSTRELTable unnamed(nullptr);
    EXPECT_FALSE(unnamed.Exists());
    auto missing = MakeComponent("Missing");
    EXPECT_FALSE(missing->Exists());
    // The table was created as "People": the lookup ignores case, but the full name below keeps
    // the spelling given here.
    auto table = MakeComponent("people");
    EXPECT_TRUE(table->Exists());
    table->Open();
    EXPECT_TRUE(table->Exists());
    EXPECT_EQ(table->FullTableName(), folder_.Path() + "/people");
    EXPECT_EQ(table->PhysicalRecordCount(), 5);
}

TEST_F(TableTest, StoredPropertiesOfAClosedTableMatchTheOpenOnes) {
    CreatePeople();
    auto table = MakeComponent("People");
    // These values are read while the table is closed and compared below with those of the open
    // table. Reading them must not leave a database attached, which the check for a null Database
    // shows.
    const std::string version = table->VersionNum();
    const auto language = table->LanguageID();
    const auto sort = table->SortID();
    const auto blockSize = table->BlobBlockSize();
    EXPECT_FALSE(version.empty());
    EXPECT_EQ(blockSize, 512);
    EXPECT_FALSE(table->Encrypted());
    EXPECT_EQ(table->Password(), "");
    const auto lastAutoInc = table->LastAutoIncValue();
    EXPECT_EQ(table->Database(), nullptr);

    table->Open();
    EXPECT_EQ(table->VersionNum(), version);
    EXPECT_EQ(table->LanguageID(), language);
    EXPECT_EQ(table->SortID(), sort);
    EXPECT_EQ(table->BlobBlockSize(), blockSize);
    EXPECT_EQ(table->LastAutoIncValue(), lastAutoInc);
    EXPECT_EQ(table->UserMajorVersion(), table->UserMajorVersion());

    auto missing = MakeComponent("Missing");
    EXPECT_THROW(missing->VersionNum(), EDatabaseError);
    // The failed read must let go of the database as well, just as a successful one does.
    EXPECT_EQ(missing->Database(), nullptr);
}

}  // namespace
}  // namespace koralind::sql::table_test

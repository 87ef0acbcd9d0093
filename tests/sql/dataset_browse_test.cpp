// Opening a dataset over a table through its database, its field definitions, and browsing it
// as data-aware controls do.

#include <gtest/gtest.h>

#include "dataset_fixture.h"
#include "engine/format/field_types.h"
#include "platform/db/field_defs.h"
#include "sql/database.h"
#include "sql/field_def_names.h"
#include "sql/session.h"
#include "sql/session_list.h"

namespace koralind::sql::dataset_test {
namespace {

using namespace platform::db;
using namespace engine;

// The sixteen descriptors give only fifteen definitions: the dataset has no field type for "Raw",
// so the open passes over it instead of failing. The three subtypes matter as much as the types:
// fldInteger alone becomes ftInteger, with fldstAutoInc ftAutoInc, and fldFloat with fldstMoney
// becomes ftCurrency.
TEST_F(DataSetTest, FieldDefinitionsComeFromTheDescriptorsByTheTypeMap) {
    std::vector<TFieldDescriptor> fields = {
        Field("Name", fldString, 12),
        Field("Day", fldDate),
        Field("Notes", fldBlob, 0, fldstMemo),
        Field("Flag", fldBoolean),
        Field("Small", fldSmallInt),
        Field("Count", fldInteger),
        Field("Serial", fldInteger, 0, fldstAutoInc),
        Field("Ratio", fldFloat),
        Field("Price", fldFloat, 0, fldstMoney),
        Field("Amount", fldBCD, 2),
        Field("Code", fldBytes, 4),
        Field("At", fldTime),
        Field("Stamp", fldTimestamp),
        Field("Unsigned", fldWord),
        Field("Raw", fldRaw10),
        Field("Tail", fldRawDeclared, 6),
    };
    // Index 5 is "Count", the sixth field, which is why the loop below expects Required where
    // fieldNo is 6. The flag has to be set before CreateTable takes its copy of the vector.
    fields[5].Required = true;
    CreateTable("Types", {fields, std::nullopt, {}});
    auto table = MakeTable("Types");
    table->Open();

    // fieldNo counts the table's descriptors from 1 and is not the index of the definition. "Raw"
    // is the fifteenth descriptor and uses up its number, so "Tail" stands at index 14 of the
    // definitions but has field number 16.
    const struct {
        const char* name;
        TFieldType type;
        std::size_t size;
        std::int32_t fieldNo;
    } expected[] = {
        {"Name", ftString, 12, 1},    {"Day", ftDate, 0, 2},       {"Notes", ftMemo, 0, 3},
        {"Flag", ftBoolean, 0, 4},    {"Small", ftSmallint, 0, 5}, {"Count", ftInteger, 0, 6},
        {"Serial", ftAutoInc, 0, 7},  {"Ratio", ftFloat, 0, 8},    {"Price", ftCurrency, 0, 9},
        {"Amount", ftBCD, 2, 10},     {"Code", ftBytes, 4, 11},    {"At", ftTime, 0, 12},
        {"Stamp", ftDateTime, 0, 13}, {"Unsigned", ftWord, 0, 14}, {"Tail", ftVarBytes, 6, 16},
    };
    TFieldDefs& defs = table->FieldDefs();
    // Stops the test on a difference, since the loop reads expected[i] for each definition and one
    // too many would run past the array.
    ASSERT_EQ(defs.Count(), std::size(expected));
    for (std::size_t i = 0; i < defs.Count(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(defs[i].Name(), expected[i].name);
        EXPECT_EQ(defs[i].DataType(), expected[i].type);
        EXPECT_EQ(defs[i].Size(), expected[i].size);
        EXPECT_EQ(defs[i].FieldNo(), expected[i].fieldNo);
        EXPECT_EQ(defs[i].Required(), expected[i].fieldNo == 6);
        // The 2 given for "Amount" comes back as its Size, while Precision is 20 for the BCD field
        // and 0 for the others.
        EXPECT_EQ(defs[i].Precision(), expected[i].type == ftBCD ? 20 : 0);
        EXPECT_FALSE(defs[i].InternalCalcField());
    }
    EXPECT_EQ(table->FieldCount(), std::size(expected));
    // No definition means no field either: a column of this type is absent from the dataset, and
    // the search by name answers null without raising.
    EXPECT_EQ(table->FindField("Raw"), nullptr);
    table->Close();
    // The fields were made from the definitions by the open, none by hand, so the close takes them
    // away again.
    EXPECT_EQ(table->FieldCount(), 0u);
}

// A query may give two columns one name; the definitions keep them apart.
TEST(FieldDefNamesTest, ATakenNameGetsTheFirstFreeCounter) {
    TFieldDefs defs(nullptr);
    // Each name is added before the next one is asked for, because the function compares with the
    // definitions already present. Case is ignored in the comparison but kept in the result:
    // "name" meets "Name" and becomes "name_1"; for "NAME" the counter 1 is taken by "name_1", so
    // it becomes "NAME_2".
    for (const char* name : {"Name", "name", "NAME", "Other"}) {
        defs.Add(UniqueFieldDefName(defs, name), ftInteger);
    }
    // Takes the counter 3 by hand, so that the next "Name" finds 1, 2 and 3 in use and ends as
    // "Name_4". The counter is searched for, not derived from the number of equal names.
    defs.Add("Name_3", ftInteger);
    defs.Add(UniqueFieldDefName(defs, "Name"), ftInteger);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < defs.Count(); ++i) names.push_back(defs[i].Name());
    EXPECT_EQ(names,
              (std::vector<std::string>{"Name", "name_1", "NAME_2", "Other", "Name_3", "Name_4"}));
}

TEST_F(DataSetTest, PublishesItsProperties) {
    TestTable table(nullptr);
    const platform::TClassInfo& info = table.ClassInfo();
    for (const char* name :
         {"Active", "AutoCalcFields", "AutoDisplayLabels", "CopyOnAppend", "Filter", "Filtered",
          "FilterOptions", "OnFilterRecord", "DatabaseName", "SessionName"}) {
        EXPECT_NE(info.FindProperty(name), nullptr) << name;
    }
    // Writes by way of the class information and reads back by the plain accessors, which shows
    // that both reach the same value. The table stays closed throughout; an open one would refuse
    // a new DatabaseName.
    info.FindProperty("DatabaseName")->SetValue(table, platform::Variant("Test"));
    info.FindProperty("CopyOnAppend")->SetValue(table, platform::Variant(true));
    EXPECT_EQ(table.DatabaseName(), "Test");
    EXPECT_TRUE(table.CopyOnAppend());
    EXPECT_FALSE(table.AutoDisplayLabels());
}

// The database is looked up by its name at the open, not when the name is set, so Database() is
// null until then. The open also enters the dataset in the database's list and sets dbfOpened; the
// close has to undo all of it.
TEST_F(DataSetTest, OpeningHoldsTheDatabaseUntilClosed) {
    CreatePeople();
    auto table = MakeTable("People");
    EXPECT_EQ(table->Database(), nullptr);
    table->Open();
    ASSERT_EQ(table->Database(), database_);
    EXPECT_EQ(table->DBHandle(), database_->Handle());
    EXPECT_EQ(&table->DBSession(), &Session());
    // An assertion that ends the test, because the next line reads entry 0 of the list.
    ASSERT_EQ(database_->DataSetCount(), 1u);
    EXPECT_EQ(database_->DataSets(0), table.get());
    EXPECT_TRUE(table->DBFlag(dbfOpened));
    EXPECT_NE(table->Handle(), nullptr);
    // The refusal changes nothing: the table is still open, and the close below finds its database
    // and list entry to give back.
    EXPECT_EQ(ErrorText([&] { table->SetDatabaseName("Other"); }),
              "Cannot perform this operation on an open dataset");
    table->Close();
    EXPECT_EQ(table->Handle(), nullptr);
    EXPECT_EQ(table->Database(), nullptr);
    EXPECT_EQ(database_->DataSetCount(), 0u);
    EXPECT_FALSE(table->DBFlag(dbfOpened));
}

// Covers two failures at different places: the engine cannot open a table that does not exist, and
// the plain dataset class has no cursor to offer at all. In both cases neither the link to the
// database nor the entry in its list may stay behind.
TEST_F(DataSetTest, AFailedOpenGivesTheDatabaseBack) {
    CreatePeople();
    auto missing = MakeTable("Nowhere");
    EXPECT_NE(EngineCode([&] { missing->Open(); }), 0);
    EXPECT_FALSE(missing->Active());
    EXPECT_EQ(missing->Database(), nullptr);
    EXPECT_EQ(database_->DataSetCount(), 0u);

    // The base class by itself creates no cursor handle, so its open fails with an error of the
    // dataset and not with an engine code.
    TOSTRELDBDataSet plain(nullptr);
    plain.SetDatabaseName("Test");
    EXPECT_EQ(ErrorText([&] { plain.Open(); }), "Error creating table handle.");
    EXPECT_EQ(plain.Database(), nullptr);
    EXPECT_EQ(database_->DataSetCount(), 0u);
}

TEST_F(DataSetTest, DatabaseAndSessionNamesAreChecked) {
    CreatePeople();
    auto table = MakeTable("People");
    // An unknown session name is accepted here and reported only by the open, before any database
    // is attached. The empty name set afterwards takes it back.
    table->SetSessionName("Nobody");
    EXPECT_EQ(ErrorText([&] { table->Open(); }), "Session name Nobody is not valid.");
    EXPECT_EQ(table->Database(), nullptr);
    table->SetSessionName("");
    // A single flag is enough to block a change of the name, although the table itself is closed;
    // the message then speaks of an open database, not of an open dataset. With the flag cleared
    // the name is taken without a check that a database "Other" exists.
    table->SetDBFlag(dbfTable, true);
    EXPECT_EQ(ErrorText([&] { table->SetDatabaseName("Other"); }),
              "Cannot perform this operation on an open database.");
    table->SetDBFlag(dbfTable, false);
    table->SetDatabaseName("Other");
    EXPECT_EQ(table->DatabaseName(), "Other");
}

TEST_F(DataSetTest, ADatabaseWaitingForItsSessionMovesThereWhenADataSetAsks) {
    CreatePeople();
    auto* waiting = new TOSTRELDatabase(&Session());
    // No session of this name exists yet, so the database stays with the session it was created
    // for and only remembers the name.
    waiting->SetSessionName("Later");
    waiting->SetDatabaseName("Mine");
    waiting->SetDirectory(folder_.Path());
    EXPECT_EQ(waiting->Session(), &Session());
    // Declared before the table, so the table is destroyed first and never outlives the session it
    // uses.
    TOSTRELSession later(nullptr);
    later.SetSessionName("Later");
    auto table = MakeTable("People");
    table->SetSessionName("Later");
    table->SetDatabaseName("Mine");
    // The open asks the session "Later" for the database "Mine". It is found although it still
    // waits at the other session, and moves over before it is opened; the record count then proves
    // that its directory came along.
    table->Open();
    EXPECT_EQ(table->Database(), waiting);
    EXPECT_EQ(waiting->Session(), &later);
    EXPECT_EQ(&table->DBSession(), &later);
    EXPECT_EQ(table->RecordCount(), 5);
    table->Close();
}

TEST_F(DataSetTest, BrowsingMovesTheCursorAndTellsTheLinks) {
    CreatePeople();
    auto table = MakeTable("People");
    TDataSource source(nullptr);
    source.SetDataSet(table.get());
    RecordingLink link;
    // Three buffers decide the log below. The window first holds records 1 to 3, so two steps stay
    // inside it and give "scrolled 0"; the third step shifts it by one record and gives "scrolled
    // 1". Last and First fill the window anew and give "changed" each.
    link.SetBufferCount(3);
    link.SetDataSource(&source);
    table->Open();
    EXPECT_EQ(link.Log, (std::vector<std::string>{"active"}));
    EXPECT_EQ(table->RecordCount(), 5);
    EXPECT_EQ(table->RecNo(), 1);
    EXPECT_EQ(table->FieldByName("Name").AsString(), "Anna");

    link.Log.clear();
    table->Next();
    table->Next();
    table->Next();
    EXPECT_EQ(table->FieldByName("Name").AsString(), "Dora");
    EXPECT_EQ(table->RecNo(), 4);
    table->Last();
    // Last sets Eof at once; a Next that fails is not needed, and First does the same for Bof.
    EXPECT_TRUE(table->Eof());
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 5);
    table->First();
    EXPECT_TRUE(table->Bof());
    EXPECT_EQ(link.Log, (std::vector<std::string>{"scrolled 0", "scrolled 0", "scrolled 1",
                                                  "changed", "changed"}));
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2, 3, 4, 5}));

    link.Log.clear();
    table->Close();
    EXPECT_EQ(link.Log, (std::vector<std::string>{"inactive"}));
}

TEST_F(DataSetTest, RecordNumbersFollowTheCurrentOrder) {
    CreatePeople();
    auto table = MakeTable("People", "ByName");
    table->Open();
    // Byte order: upper-case names before "carla".
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2, 4, 5, 3}));
    // A record number is the position in the active index, not the ID: in the order 1, 2, 4, 5, 3
    // the number 3 is Dora with ID 4, and the number 5 is "carla" with ID 3.
    table->SetRecNo(3);
    EXPECT_EQ(table->FieldByName("Name").AsString(), "Dora");
    EXPECT_EQ(table->RecNo(), 3);
    table->SetRecNo(5);
    EXPECT_EQ(table->FieldByName("Name").AsString(), "carla");
    EXPECT_EQ(table->KeySize(), 22 + 4);
    EXPECT_EQ(table->IndexFieldCount(), 1);
    EXPECT_TRUE(table->GetIsIndexField(table->FieldByName("Name")));
    EXPECT_FALSE(table->GetIsIndexField(table->FieldByName("ID")));
    table->Close();
    // Number and count come from the open cursor. Without one both raise an error, so a caller
    // cannot mistake a closed table for an empty one.
    EXPECT_EQ(ErrorText([&] { table->RecNo(); }),
              "Cannot perform this operation on a closed dataset");
    EXPECT_EQ(ErrorText([&] { table->RecordCount(); }),
              "Cannot perform this operation on a closed dataset");
}

TEST_F(DataSetTest, DescriptionsBecomeDisplayLabelsWhenAsked) {
    TFieldDescriptor described = Field("ID", fldInteger);
    described.Description = "Number of the person";
    CreateTable("Labels", {{described, Field("Name", fldString, 5)}, std::nullopt, {}});
    auto table = MakeTable("Labels");
    table->Open();
    EXPECT_EQ(table->FieldByName("ID").DisplayLabel(), "ID");
    // Takes effect on the fields that already exist, without a new open. A field whose descriptor
    // has no description, such as "Name", keeps its name as label.
    table->SetAutoDisplayLabels(true);
    EXPECT_EQ(table->FieldByName("ID").DisplayLabel(), "Number of the person");
    EXPECT_EQ(table->FieldByName("Name").DisplayLabel(), "Name");
    table->Close();
    // The setting outlasts the close, and the fields created by this open get their descriptions
    // from the start.
    table->Open();
    EXPECT_EQ(table->FieldByName("ID").DisplayName(), "Number of the person");
}

TEST_F(DataSetTest, AnEmptyTableOpensEmpty) {
    CreateTable("Empty", {{Field("ID", fldInteger)}, IndexLayout{"", {1}}, {}});
    auto table = MakeTable("Empty");
    table->Open();
    // With no record both ends are true at the same time, so a loop that runs until Eof does
    // nothing. Fields can still be read and give null, and the bookmark is empty because there is
    // no position to keep.
    EXPECT_TRUE(table->IsEmpty());
    EXPECT_TRUE(table->Bof());
    EXPECT_TRUE(table->Eof());
    EXPECT_EQ(table->RecordCount(), 0);
    EXPECT_TRUE(table->FieldByName("ID").IsNull());
    EXPECT_TRUE(table->GetBookmark().empty());
}

}  // namespace
}  // namespace koralind::sql::dataset_test

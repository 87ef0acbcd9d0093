// Filters of the dataset: the expression of Filter and the OnFilterRecord handler, evaluated by
// the engine; searches with them while unfiltered.

#include <gtest/gtest.h>

#include "dataset_fixture.h"
#include "engine/format/field_types.h"
#include "platform/db/integer_fields.h"
#include "platform/db/string_field.h"
#include "platform/exception_handler.h"

namespace koralind::sql::dataset_test {
namespace {

using namespace platform::db;
using namespace engine;

TEST_F(DataSetTest, AFilterSetWhileClosedTakesEffectAtOpen) {
    CreatePeople();
    auto table = MakeTable("People");
    // The expression is only kept here, as there is no cursor yet; the open applies it, so the
    // first record shown already passes it.
    table->SetFilter("ID > 2");
    table->SetFiltered(true);
    table->Open();
    EXPECT_EQ(Ids(*table), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(table->RecordCount(), 3);
    // A filter takes away the dataset's plain sequence of record numbers. Switching it off brings
    // the sequence back, and the expression stays set without effect.
    EXPECT_FALSE(table->IsSequenced());
    table->SetFiltered(false);
    EXPECT_TRUE(table->IsSequenced());
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(DataSetTest, AFilterSetWhileFilteredMovesToTheFirstRecordThatPasses) {
    CreatePeople();
    auto table = MakeTable("People");
    table->Open();
    // Filtered with an empty expression lets every record pass, so Last reaches ID 5. That record
    // fails "ID < 4", and the new filter puts the cursor on ID 1.
    table->SetFiltered(true);
    table->Last();
    table->SetFilter("ID < 4");
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 1);
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2, 3}));
    // The star stands for any ending, but the comparison heeds case, so 'd*' misses "Dora". The
    // option below takes effect at once on the same expression and finds ID 4.
    table->SetFilter("Name = 'd*'");
    EXPECT_TRUE(table->IsEmpty());
    table->SetFilterOptions({foCaseInsensitive});
    EXPECT_EQ(Ids(*table), (std::vector<int>{4}));
    table->SetFilter("");
    EXPECT_EQ(table->RecordCount(), 5);
    // An expression that cannot be parsed is refused as a whole: the previous, empty filter stays
    // in force and all five records remain visible.
    EXPECT_NE(EngineCode([&] { table->SetFilter("ID >"); }), 0);
    EXPECT_EQ(table->Filter(), "");
    EXPECT_EQ(table->RecordCount(), 5);
}

TEST_F(DataSetTest, TheHandlerAndTheExpressionBothDecide) {
    CreatePeople();
    auto table = MakeTable("People");
    table->Open();
    std::vector<std::string> seen;
    table->SetOnFilterRecord([&](TDataSet* dataSet, bool& accept) {
        seen.push_back(dataSet->FieldByName("Name").AsString());
        accept = dataSet->FieldByName("ID").AsInteger() % 2 == 1;
    });
    // Setting the handler does not call it; it runs only once Filtered is on.
    EXPECT_TRUE(seen.empty());
    table->SetFiltered(true);
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 3, 5}));
    EXPECT_FALSE(seen.empty());
    // Both conditions have to hold: the handler passes 1, 3 and 5, the expression drops 1. Without
    // the handler the expression alone leaves 2 to 5.
    table->SetFilter("ID > 1");
    EXPECT_EQ(Ids(*table), (std::vector<int>{3, 5}));
    table->SetOnFilterRecord({});
    EXPECT_EQ(Ids(*table), (std::vector<int>{2, 3, 4, 5}));
}

TEST_F(DataSetTest, AHandlerThatFailsKeepsItsVerdict) {
    CreatePeople();
    std::vector<std::string> reported;
    // An error in a filter handler goes to the application's handler and does not leave the open
    // or the browsing. It arrives as an exception_ptr and is thrown again here to read its text.
    const auto previous = platform::SetApplicationExceptionHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& error) {
            reported.push_back(error.what());
        }
    });
    auto table = MakeTable("People");
    table->SetOnFilterRecord([](TDataSet* dataSet, bool& accept) {
        const int id = dataSet->FieldByName("ID").AsInteger();
        // The verdict is set before the throw and counts in spite of it, so ID 4 stays in the
        // result while ID 2 is rejected.
        accept = id != 2;
        if (id == 4) throw EDatabaseError("bad record");
    });
    table->SetFiltered(true);
    table->Open();
    const std::vector<int> ids = Ids(*table);
    // Restored before the checks, because a failed ASSERT leaves the test at once and the handler
    // refers to the local `reported`.
    platform::SetApplicationExceptionHandler(previous);
    EXPECT_EQ(ids, (std::vector<int>{1, 3, 4, 5}));
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.front(), "bad record");
}

// The engine's record of a filter is the stored record alone: a handler may write a data field
// of its copy, but a calculated field has nowhere to go.
TEST_F(DataSetTest, AHandlerCannotWriteCalculatedFields) {
    CreatePeople();
    auto table = MakeTable("People");
    auto* id = new TIntegerField(table.get());
    id->SetFieldName("ID");
    id->SetDataSet(table.get());
    auto* name = new TStringField(table.get());
    name->SetFieldName("Name");
    name->SetSize(20);
    name->SetDataSet(table.get());
    auto* twice = new TIntegerField(table.get());
    twice->SetFieldName("Twice");
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(table.get());
    table->OnCalcFields = [&](TDataSet*) { twice->SetAsInteger(id->AsInteger() * 2); };
    std::vector<std::string> errors;
    table->SetOnFilterRecord([&](TDataSet*, bool& accept) {
        // Calculated fields are not worked out for the filter's record and read as null, even
        // though OnCalcFields is set.
        EXPECT_TRUE(twice->IsNull());
        try {
            twice->SetAsInteger(1);
        } catch (const EDatabaseError& error) {
            errors.push_back(error.what());
        }
        // Changes only the copy the filter is looking at; the name read after First is still
        // "Anna".
        name->SetAsString("changed");
        accept = id->AsInteger() <= 2;
    });
    table->SetFiltered(true);
    table->Open();
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2}));
    table->First();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), "Field 'Twice' cannot be modified");
    EXPECT_EQ(name->AsString(), "Anna");
    EXPECT_EQ(twice->AsInteger(), 2);
}

TEST_F(DataSetTest, FindFirstUsesTheFilterWhileUnfiltered) {
    CreatePeople();
    auto table = MakeTable("People");
    table->SetFilter("Name >= 'C'");
    table->Open();
    EXPECT_FALSE(table->Filtered());
    // Each Find call applies the filter for its own search only. Of the records in ID order, 3, 4
    // and 5 pass "Name >= 'C'", "carla" among them since lower case sorts after upper case.
    EXPECT_TRUE(table->FindFirst());
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 3);
    EXPECT_TRUE(table->FindNext());
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 4);
    EXPECT_TRUE(table->FindLast());
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 5);
    EXPECT_TRUE(table->FindPrior());
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 4);
    // The search over, every record shows again.
    EXPECT_EQ(table->RecordCount(), 5);
    table->SetFilter("ID > 9");
    // A search without a result leaves the cursor on the record it had, ID 4, and Found tells of
    // the failure.
    EXPECT_FALSE(table->FindFirst());
    EXPECT_FALSE(table->Found());
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 4);
}

TEST_F(DataSetTest, FilterOptimizeLevelNeedsAnOpenDataset) {
    CreatePeople();
    auto table = MakeTable("People");
    EXPECT_EQ(ErrorText([&] { table->FilterOptimizeLevel(); }),
              "Cannot perform this operation on a closed dataset");
    table->SetFilter("ID = 3");
    table->Open();
    // The level is worked out for the expression alone: Filtered is off here, and an empty
    // expression gives 0.
    EXPECT_EQ(table->FilterOptimizeLevel(), 2);
    table->SetFilter("");
    EXPECT_EQ(table->FilterOptimizeLevel(), 0);
}

}  // namespace
}  // namespace koralind::sql::dataset_test

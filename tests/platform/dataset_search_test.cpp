/*
 * Checks the ways to reach a record by its content or a saved position (bookmarks, Locate, Lookup,
 * the filter and the Find calls), then fields whose values are calculated or looked up in another
 * dataset. Each test builds its own people dataset, and several first move off record 1, so that
 * an unwanted move shows up as a changed ID or a scroll event. The filter handler and the
 * calculation handler run with the dataset in a state of their own, which decides what they may
 * write. Rows are also removed from the store directly, to see how saved positions fare.
 */
#include <gtest/gtest.h>

#include "dataset_test_support.h"
#include "platform/db/integer_fields.h"
#include "platform/db/string_field.h"
#include "platform/variant_array.h"

namespace koralind::platform::db::testing {
namespace {

TEST(DataSetBookmarks, FindTheirRecordAgain) {
    auto people = MakePeople();
    people->Open();
    people->MoveBy(2);
    const TBookmark third = people->GetBookmark();
    ASSERT_EQ(third.size(), 4u);
    people->Last();
    const TBookmark fifth = people->GetBookmark();
    people->GotoBookmark(third);
    EXPECT_EQ(people->FieldByName("ID").AsInteger(), 3);
    EXPECT_TRUE(people->BookmarkValid(third));
    EXPECT_EQ(people->CompareBookmarks(third, fifth), -1);
    EXPECT_EQ(people->CompareBookmarks(fifth, third), 1);
    EXPECT_EQ(people->CompareBookmarks(third, third), 0);

    people->Insert();
    // A record being inserted has no stored position yet, so its bookmark is empty.
    EXPECT_TRUE(people->GetBookmark().empty());
    people->Cancel();

    auto& rows = people->MutableRows();
    rows.erase(rows.begin() + 4);  // another user deletes record 5
    // The bookmark outlives its record: BookmarkValid just answers false, while GotoBookmark
    // raises.
    EXPECT_FALSE(people->BookmarkValid(fifth));
    EXPECT_EQ(DatabaseErrorOf([&] { people->GotoBookmark(fifth); }), "Record not found");
    EXPECT_FALSE(people->BookmarkValid({}));
}

TEST(DataSetBookmarks, ABookmarkOfAnotherSizeIsRefusedNotRead) {
    auto people = MakePeople();
    people->Open();
    people->Last();
    // One byte where this dataset's bookmarks have four.
    const TBookmark tooShort{3};
    EXPECT_FALSE(people->BookmarkValid(tooShort));
    EXPECT_EQ(DatabaseErrorOf([&] { people->GotoBookmark(tooShort); }), "Record not found");
    // The refused bookmark leaves the last record active.
    EXPECT_EQ(people->FieldByName("ID").AsInteger(), 5);
}

TEST(DataSetBookmarks, EmptyBookmarksSortLast) {
    auto people = MakePeople();
    const TBookmark some{1, 0, 0, 0};
    struct Case {
        TBookmark a, b;
        // Sign of the comparison of a with b: 1 where a sorts after b, as an empty bookmark does
        // against a filled one.
        int expected;
    } const cases[] = {
        {{}, {}, 0},
        {{}, some, 1},
        {some, {}, -1},
        {some, some, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(people->CompareBookmarks(c.a, c.b), c.expected);
}

TEST(DataSetLocate, FindsTheFirstMatchingRecord) {
    // Case counts unless loCaseInsensitive is given. A partial key has to be the beginning of the
    // stored text, so "Ca" needs both options to find "carla", and "Dorax" is too long for "Dora".
    // The text "2" does not match the number 2, and Null finds the record without a price. Several
    // fields take an array with one value per name, in the same order, and all of them have to
    // match.
    struct Case {
        const char* fields;
        Variant values;
        TLocateOptions options;
        int expectedId;  // 0: not found
    } const cases[] = {
        {"Name", Variant("Dora"), {}, 4},
        {"name", Variant("dora"), {}, 0},
        {"Name", Variant("dora"), {loCaseInsensitive}, 4},
        {"Name", Variant("Ca"), {loPartialKey}, 0},
        {"Name", Variant("Ca"), {loPartialKey, loCaseInsensitive}, 3},
        {"Name", Variant("Dorax"), {loPartialKey}, 0},
        {"ID", Variant(5), {}, 5},
        {"ID", Variant("2"), {}, 0},
        {"Price", Variant(30.25), {}, 3},
        {"Price", Variant::Null(), {}, 4},
        {"Active; Price", VarArrayOf({Variant(false), Variant(50.0)}), {}, 5},
        {"Active;Price", VarArrayOf({Variant(true), Variant(50.0)}), {}, 0},
    };
    for (const Case& c : cases) {
        auto people = MakePeople();
        people->Open();
        // Record 2 is none of the expected hits, so a miss that moved the dataset would be
        // noticed.
        people->Next();
        int scrolls = 0;
        people->AfterScroll = [&](TDataSet*) { ++scrolls; };
        const bool found = people->Locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, c.expectedId != 0) << c.fields << " " << c.expectedId;
        EXPECT_EQ(people->FieldByName("ID").AsInteger(), found ? c.expectedId : 2) << c.fields;
        // A hit scrolls once, however many records were compared on the way; a miss does not
        // scroll.
        EXPECT_EQ(scrolls, found ? 1 : 0);
    }
}

TEST(DataSetLocate, NamesAFieldTheDatasetLacksBeforeMoving) {
    auto people = MakePeople();
    people->Open();
    people->Next();
    // The single value does not fit two names either, but the missing field is what gets reported,
    // and record 2 stays active.
    EXPECT_EQ(DatabaseErrorOf([&] { people->Locate("Name;Town", Variant("x"), {}); }),
              "Field 'Town' not found");
    EXPECT_EQ(people->FieldByName("ID").AsInteger(), 2);
}

TEST(DataSetLookup, GivesValuesWithoutMoving) {
    auto people = MakePeople();
    people->Open();
    people->Next();
    int scrolls = 0;
    people->BeforeScroll = [&](TDataSet*) { ++scrolls; };
    people->AfterScroll = [&](TDataSet*) { ++scrolls; };
    EXPECT_EQ(people->Lookup("ID", Variant(4), "Name"), Variant("Dora"));
    // Several result fields come back as an array, indexed from 0 in the order of the names; a
    // single one comes back as a plain value.
    const Variant both = people->Lookup("ID", Variant(5), "Name;Price");
    ASSERT_TRUE(VarIsArray(both));
    EXPECT_EQ(VarArrayGet(both, {0}), Variant("Emil"));
    EXPECT_EQ(VarArrayGet(both, {1}), Variant(50.0));
    // No match gives Null instead of an error.
    EXPECT_TRUE(VarIsNull(people->Lookup("ID", Variant(9), "Name")));
    EXPECT_EQ(people->FieldByName("ID").AsInteger(), 2);
    EXPECT_EQ(scrolls, 0);
    // Going on to 3 shows that the search left the dataset's position as well as its active record
    // at 2.
    people->Next();
    EXPECT_EQ(people->FieldByName("ID").AsInteger(), 3);
}

TEST(DataSetFilter, OnFilterRecordDecidesWhichRecordsShow) {
    auto people = MakePeople();
    people->Open();
    TDataSetState seenState = dsInactive;
    people->SetOnFilterRecord([&](TDataSet* d, bool& accept) {
        seenState = d->State();
        accept = d->FieldByName("Active").AsBoolean();
    });
    // Setting the handler hides nothing by itself; SetFiltered puts it to use.
    EXPECT_EQ(VisibleIds(*people), (std::vector<int>{1, 2, 3, 4, 5}));
    people->SetFiltered(true);
    EXPECT_EQ(seenState, dsFilter);
    EXPECT_EQ(VisibleIds(*people), (std::vector<int>{1, 3}));
    EXPECT_EQ(people->RecordCount(), 2);
    people->Last();
    // Record 3 is the second accepted one: RecNo and RecordCount go by the filtered view.
    EXPECT_EQ(people->RecNo(), 2);
    // Record 2 exists but is filtered out, so Locate can't reach it.
    EXPECT_FALSE(people->Locate("ID", Variant(2), {}));
    people->SetFiltered(false);
    EXPECT_EQ(people->RecordCount(), 5);
}

TEST(DataSetFilter, AFailingHandlerIsReportedAndKeepsItsVerdict) {
    auto people = MakePeople();
    ExceptionRecorder recorder;
    people->SetOnFilterRecord([](TDataSet* d, bool& accept) {
        // The verdict is set before the throw, so records 4 and 5 stay visible although their
        // handler calls fail; 2 is refused without failing.
        accept = d->FieldByName("ID").AsInteger() != 2;
        if (d->FieldByName("ID").AsInteger() >= 4) throw EDatabaseError("bad record");
    });
    people->SetFiltered(true);
    // The handler's exceptions go to the recorder and do not escape from Open.
    people->Open();
    EXPECT_EQ(VisibleIds(*people), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_FALSE(recorder.messages.empty());
    EXPECT_EQ(recorder.messages.front(), "bad record");
}

TEST(DataSetFind, SearchesTheFilterAlsoWhileNotFiltered) {
    auto people = MakePeople();
    people->Open();
    // Accepts records 2, 3 and 5; record 4 has no price and is passed over. SetFiltered is never
    // called, so the Find calls use the handler on their own.
    people->SetOnFilterRecord(
        [](TDataSet* d, bool& accept) { accept = d->FieldByName("Price").AsFloat() >= 20; });
    EXPECT_TRUE(people->FindFirst());
    EXPECT_EQ(people->FieldByName("ID").AsInteger(), 2);
    EXPECT_TRUE(people->Found());
    EXPECT_TRUE(people->FindNext());
    EXPECT_EQ(people->FieldByName("ID").AsInteger(), 3);
    EXPECT_TRUE(people->FindLast());
    EXPECT_EQ(people->FieldByName("ID").AsInteger(), 5);
    EXPECT_TRUE(people->FindPrior());
    EXPECT_EQ(people->FieldByName("ID").AsInteger(), 3);
    EXPECT_TRUE(people->FindPrior());
    // No accepted record lies before 2: the call fails, Found turns false and 2 stays active.
    EXPECT_FALSE(people->FindPrior());
    EXPECT_FALSE(people->Found());
    EXPECT_EQ(people->FieldByName("ID").AsInteger(), 2);
}

// A calculated field "Label": name and ID.
TStringField& AddLabelField(TDataSet& dataSet, TComponent* owner) {
    // A dataset with fields of its own does not create the default ones, so the data fields that
    // the calculation reads have to be made beside the label.
    for (const char* name : {"ID", "Name"}) {
        // The dataset is still closed; Update fills the definitions that Find then searches.
        dataSet.FieldDefs().Update();
        dataSet.FieldDefs().Find(name).CreateField(owner);
    }
    auto* label = new TStringField(owner);
    label->SetFieldName("Label");
    label->SetSize(30);
    label->SetFieldKind(fkCalculated);
    label->SetDataSet(&dataSet);
    return *label;
}

TEST(DataSetCalcFields, AreComputedForEveryRecordAndOnChange) {
    auto people = MakePeople();
    TStringField& label = AddLabelField(*people, people.get());
    int calculations = 0;
    people->OnCalcFields = [&](TDataSet* d) {
        ++calculations;
        EXPECT_EQ(d->State(), dsCalcFields);
        d->FieldByName("Label").SetAsString(d->FieldByName("Name").AsString() + "#" +
                                            d->FieldByName("ID").AsString());
    };
    people->Open();
    // There is no definition behind a calculated field, so it has no number in the record.
    EXPECT_EQ(label.FieldNo(), -1);
    EXPECT_TRUE(label.Calculated());
    EXPECT_EQ(label.AsString(), "Anna#1");
    people->Next();
    EXPECT_EQ(label.AsString(), "Bernd#2");
    people->Edit();
    people->FieldByName("Name").SetAsString("Bert");
    EXPECT_EQ(label.AsString(), "Bert#2");
    // From here a write to a field no longer sets off the calculation; the label keeps "Bert#2"
    // until Post brings it up to date.
    people->SetAutoCalcFields(false);
    const int before = calculations;
    people->FieldByName("Name").SetAsString("Bo");
    EXPECT_EQ(calculations, before);
    EXPECT_EQ(label.AsString(), "Bert#2");
    people->Post();
    EXPECT_EQ(label.AsString(), "Bo#2");
    // Being calculated, the label has no stored value to give as the old one.
    EXPECT_TRUE(label.OldValue() == Variant::Null());
}

TEST(DataSetCalcFields, RecalculatingKeepsTheEditSoLeavingTheRecordPostsIt) {
    auto people = MakePeople();
    TStringField& label = AddLabelField(*people, people.get());
    people->OnCalcFields = [](TDataSet* d) {
        d->FieldByName("Label").SetAsString(d->FieldByName("Name").AsString());
    };
    people->Open();
    people->Edit();
    people->FieldByName("Name").SetAsString("Annika");
    // The handler's own write to the label must not reset this flag: Next posts a modified record
    // but cancels an untouched one, and "Annika" would then be lost.
    EXPECT_TRUE(people->Modified());
    people->Next();
    people->Prior();
    EXPECT_EQ(label.AsString(), "Annika");
}

TEST(DataSetCalcFields, DataFieldsCannotBeWrittenWhileCalculating) {
    auto people = MakePeople();
    AddLabelField(*people, people.get());
    std::string message;
    people->OnCalcFields = [&](TDataSet* d) {
        // Caught inside the handler so that its message can be compared without the error leaving
        // the handler.
        try {
            d->FieldByName("Name").SetAsString("x");
        } catch (const EDatabaseError& e) {
            message = e.what();
        }
    };
    people->Open();
    // The dataset is in dsCalcFields, which lets calculated fields be written but is no edit state
    // for data fields.
    EXPECT_EQ(message, "Dataset not in edit or insert mode");
}

TEST(DataSetLookupFields, ShowTheValueOfTheMatchingRecordElsewhere) {
    FakeDataSet orders(nullptr, {{"OrderNo", ftInteger}, {"Customer", ftInteger}});
    orders.AddRow({100, 3});
    orders.AddRow({101, 9});
    orders.AddRow({102, 1});
    auto people = MakePeople();
    people->Open();
    orders.FieldDefs().Update();
    orders.FieldDefs().Find("OrderNo").CreateField(&orders);
    orders.FieldDefs().Find("Customer").CreateField(&orders);
    auto* customerName = new TStringField(&orders);
    customerName->SetFieldName("CustomerName");
    customerName->SetFieldKind(fkLookup);
    // The value of Customer is searched in ID of the people, and the Name found there is shown: 3
    // gives "carla", 9 has no record and gives null, 1 gives "Anna".
    customerName->SetKeyFields("Customer");
    customerName->SetLookupDataSet(people.get());
    customerName->SetLookupKeyFields("ID");
    customerName->SetLookupResultField("Name");
    customerName->SetDataSet(&orders);
    orders.Open();
    EXPECT_EQ(customerName->AsString(), "carla");
    orders.Next();
    EXPECT_TRUE(customerName->IsNull());
    orders.Next();
    EXPECT_EQ(customerName->AsString(), "Anna");
    orders.Close();

    // Accepted while closed; the lookup settings are checked when the dataset opens.
    customerName->SetLookupResultField("");
    EXPECT_EQ(DatabaseErrorOf([&] { orders.Open(); }),
              "Lookup information for field 'CustomerName' is incomplete");
    customerName->SetLookupResultField("Name");
    // The field has to drop its pointer when the dataset it looks into is destroyed.
    people.reset();
    EXPECT_EQ(customerName->LookupDataSet(), nullptr);
}

}  // namespace
}  // namespace koralind::platform::db::testing

/*
 * Checks the life of a dataset through its states: opening, browsing, editing, inserting, deleting
 * and closing, and which calls each state refuses. Every test starts from a fresh dataset, drives
 * it by its public calls and compares the state, the values, the stored rows or the order of the
 * events. Error texts are compared in full, since they tell which check refused a call. The last
 * tests turn to fields, which are either created at Open and dropped at Close, or set up
 * beforehand and matched with the definitions at each Open.
 */
#include <gtest/gtest.h>

#include "dataset_test_support.h"
#include "platform/abort.h"
#include "platform/db/string_field.h"

namespace koralind::platform::db::testing {
namespace {

TEST(DataSetState, OpenAndCloseRunTheirEventsAroundTheStateChange) {
    auto people = MakePeople();
    std::vector<std::string> log;
    people->BeforeOpen = [&](TDataSet* d) {
        // States are logged as enum numbers: 0 is inactive, 1 browsing, and in later tests 2 is
        // editing.
        log.push_back("BeforeOpen " + std::to_string(d->State()));
    };
    people->AfterOpen = [&](TDataSet* d) {
        log.push_back("AfterOpen " + std::to_string(d->State()));
    };
    people->AfterScroll = [&](TDataSet*) { log.push_back("AfterScroll"); };
    people->BeforeClose = [&](TDataSet* d) {
        log.push_back("BeforeClose " + std::to_string(d->State()));
    };
    people->AfterClose = [&](TDataSet* d) {
        log.push_back("AfterClose " + std::to_string(d->State()));
    };
    people->Open();
    EXPECT_TRUE(people->Active());
    EXPECT_TRUE(people->Bof());
    EXPECT_FALSE(people->Eof());
    // The six default fields are made at Open and gone after Close, so references to them do not
    // outlast the open dataset.
    EXPECT_EQ(people->FieldCount(), 6u);
    EXPECT_TRUE(people->DefaultFields());
    EXPECT_EQ(people->FieldByName("name").AsString(), "Anna");
    people->Close();
    EXPECT_EQ(people->FieldCount(), 0u);
    // Before-events still see the old state and after-events the new one; the first scroll is
    // reported after AfterOpen.
    EXPECT_EQ(log, (std::vector<std::string>{"BeforeOpen 0", "AfterOpen 1", "AfterScroll",
                                             "BeforeClose 1", "AfterClose 0"}));
}

TEST(DataSetState, OperationsCheckTheStateTheyNeed) {
    auto people = MakePeople();
    // A named dataset puts its name before its error messages.
    people->SetName("People");
    EXPECT_EQ(DatabaseErrorOf([&] { people->First(); }),
              "People: Cannot perform this operation on a closed dataset");
    EXPECT_EQ(DatabaseErrorOf([&] { people->Delete(); }),
              "People: Cannot perform this operation on a closed dataset");
    people->Open();
    EXPECT_EQ(DatabaseErrorOf([&] { people->Post(); }),
              "People: Dataset not in edit or insert mode");
    EXPECT_EQ(DatabaseErrorOf([&] { people->FieldByName("Missing"); }),
              "People: Field 'Missing' not found");
    EXPECT_EQ(DatabaseErrorOf([&] { people->FieldByName("ID").SetAsInteger(3); }),
              "People: Dataset not in edit or insert mode");
    // Renaming a field would break its tie to the open dataset's data, so it is refused until
    // Close.
    EXPECT_EQ(DatabaseErrorOf([&] { people->FieldByName("ID").SetFieldName("Other"); }),
              "People: Cannot perform this operation on an open dataset");
    people->Cancel();  // outside the edit states: nothing happens
    EXPECT_EQ(people->State(), dsBrowse);
}

TEST(DataSetState, EditAndPostWriteTheRecord) {
    auto people = MakePeople();
    people->Open();
    people->Next();
    std::vector<std::string> log;
    people->BeforeEdit = [&](TDataSet*) { log.push_back("BeforeEdit"); };
    people->AfterEdit = [&](TDataSet* d) {
        log.push_back("AfterEdit " + std::to_string(d->State()));
    };
    people->BeforePost = [&](TDataSet*) { log.push_back("BeforePost"); };
    people->AfterPost = [&](TDataSet* d) {
        log.push_back("AfterPost " + std::to_string(d->State()));
    };
    people->Edit();
    // Entering the edit state is no change yet; the first write to a field is.
    EXPECT_FALSE(people->Modified());
    people->FieldByName("Name").SetAsString("Bernhard");
    EXPECT_TRUE(people->Modified());
    // Until Post the old value remains available beside the new one.
    EXPECT_EQ(people->FieldByName("Name").OldValue(), Variant("Bernd"));
    people->Post();
    EXPECT_EQ(people->State(), dsBrowse);
    EXPECT_EQ(people->FieldByName("Name").AsString(), "Bernhard");
    EXPECT_EQ(people->RecNo(), 2);
    EXPECT_EQ(log,
              (std::vector<std::string>{"BeforeEdit", "AfterEdit 2", "BeforePost", "AfterPost 1"}));
    EXPECT_EQ(VisibleIds(*people), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(DataSetState, CancelRestoresTheStoredValues) {
    auto people = MakePeople();
    people->Open();
    people->Edit();
    people->FieldByName("Name").SetAsString("Changed");
    // The written name was in the edit buffer and not in the store, so dropping the buffer brings
    // "Anna" back.
    people->Cancel();
    EXPECT_EQ(people->State(), dsBrowse);
    EXPECT_EQ(people->FieldByName("Name").AsString(), "Anna");
}

TEST(DataSetState, InsertPutsTheNewRecordBeforeTheActiveOne) {
    auto people = MakePeople();
    people->Open();
    people->MoveBy(2);
    people->Insert();
    EXPECT_EQ(people->State(), dsInsert);
    // The record has no place among the stored ones until it is posted, so its number is -1.
    EXPECT_EQ(people->RecNo(), -1);
    EXPECT_TRUE(people->FieldByName("Name").IsNull());
    EXPECT_TRUE(people->FieldByName("Name").OldValue() == Variant::Null());
    people->FieldByName("ID").SetAsInteger(9);
    people->FieldByName("Name").SetAsString("Neu");
    people->Post();
    EXPECT_EQ(people->FieldByName("ID").AsInteger(), 9);
    // Record 3 was active at Insert, so the new record takes third place and 3 becomes the fourth.
    EXPECT_EQ(people->RecNo(), 3);
    EXPECT_EQ(VisibleIds(*people), (std::vector<int>{1, 2, 9, 3, 4, 5}));
}

TEST(DataSetState, CancelledInsertReturnsToTheRecordItStoodBefore) {
    auto people = MakePeople();
    people->Open();
    people->MoveBy(2);
    people->Insert();
    people->Cancel();
    EXPECT_EQ(people->FieldByName("ID").AsInteger(), 3);
    people->Append();
    EXPECT_TRUE(people->Eof());
    people->Cancel();
    // A cancelled Append has no record behind it to return to and ends on the last one.
    EXPECT_EQ(people->FieldByName("ID").AsInteger(), 5);
    EXPECT_EQ(VisibleIds(*people), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(DataSetState, AppendAddsAtTheEndAndOnNewRecordSetsDefaults) {
    auto people = MakePeople();
    people->Open();
    people->OnNewRecord = [](TDataSet* d) { d->FieldByName("Name").SetAsString("Default"); };
    people->Append();
    // What OnNewRecord fills in does not count as a change; leaving the record untouched would
    // still cancel it. The default is stored once Post is called.
    EXPECT_FALSE(people->Modified());
    people->FieldByName("ID").SetAsInteger(6);
    people->Post();
    EXPECT_EQ(people->FieldByName("Name").AsString(), "Default");
    EXPECT_EQ(VisibleIds(*people), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(DataSetState, EditOnAnEmptyDatasetInsertsAndInsertRecordPostsAtOnce) {
    FakeDataSet empty(nullptr, {{"ID", ftInteger}, {"Name", ftString, 10}});
    empty.Open();
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.Eof());
    // There is no record to edit, so Edit turns into an insert.
    empty.Edit();
    EXPECT_EQ(empty.State(), dsInsert);
    empty.Cancel();
    EXPECT_TRUE(empty.IsEmpty());
    const Variant values[] = {Variant(7), Variant("Seven")};
    empty.AppendRecord(values);
    // The unassigned second value leaves Name null.
    const Variant more[] = {Variant(8), Variant()};
    empty.InsertRecord(more);
    EXPECT_EQ(empty.State(), dsBrowse);
    // AppendRecord stored 7; InsertRecord then puts 8 before it, as 7 is the active record.
    EXPECT_EQ(VisibleIds(empty), (std::vector<int>{8, 7}));
    empty.First();
    EXPECT_TRUE(empty.FieldByName("Name").IsNull());
}

TEST(DataSetState, DeleteMovesToTheNextRecordAndRefusesAnEmptyDataset) {
    auto people = MakePeople();
    people->Open();
    people->Last();
    people->Delete();
    // After the last record no next one is left, so the one before it, 4, becomes active.
    EXPECT_EQ(people->FieldByName("ID").AsInteger(), 4);
    people->First();
    people->Delete();
    EXPECT_EQ(people->FieldByName("ID").AsInteger(), 2);
    while (!people->IsEmpty()) people->Delete();
    EXPECT_EQ(DatabaseErrorOf([&] { people->Delete(); }),
              "Cannot perform this operation on an empty dataset");
}

TEST(DataSetState, ReadOnlyDatasetsAndFieldsRefuseWrites) {
    auto people = MakePeople();
    people->SetReadOnly(true);
    people->Open();
    EXPECT_EQ(DatabaseErrorOf([&] { people->Edit(); }), "Cannot modify a read-only dataset");
    EXPECT_EQ(DatabaseErrorOf([&] { people->Append(); }), "Cannot modify a read-only dataset");
    // Lifted again, and the dataset put in the edit state, so that the refusal below comes from
    // the field alone.
    people->SetReadOnly(false);
    people->FieldByName("ID").SetReadOnly(true);
    people->Edit();
    EXPECT_FALSE(people->FieldByName("ID").CanModify());
    EXPECT_EQ(DatabaseErrorOf([&] { people->FieldByName("ID").SetAsInteger(1); }),
              "Field 'ID' cannot be modified");
}

TEST(DataSetState, CheckBrowseModePostsModifiedAndCancelsUntouchedRecords) {
    auto people = MakePeople();
    people->Open();
    people->Edit();
    people->FieldByName("Name").SetAsString("Ann");
    people->Next();  // leaves the record through CheckBrowseMode
    EXPECT_EQ(people->State(), dsBrowse);
    people->First();
    EXPECT_EQ(people->FieldByName("Name").AsString(), "Ann");
    // The appended record is left untouched, so Next cancels it and the count stays at 5.
    people->Append();
    people->Next();
    EXPECT_EQ(people->RecordCount(), 5);
}

TEST(DataSetState, PostErrorsGoThroughOnPostError) {
    // What the handler chooses decides how Post ends: daFail lets the database error through,
    // daAbort replaces it with EAbort, and daRetry posts again. The retry succeeds because the
    // failure was set for one post.
    struct Case {
        TDataAction action;
        bool raisesDatabaseError;
        bool raisesAbort;
        // Number of posts that reach the store.
        int posts;
    } const cases[] = {
        {daFail, true, false, 0},
        {daAbort, false, true, 0},
        {daRetry, false, false, 1},
    };
    for (const Case& c : cases) {
        auto people = MakePeople();
        people->Open();
        int handlerCalls = 0;
        people->OnPostError = [&](TDataSet*, EDatabaseError& e, TDataAction& action) {
            EXPECT_STREQ(e.what(), "Key violation");
            ++handlerCalls;
            action = c.action;
        };
        people->Edit();
        people->FieldByName("Name").SetAsString("Z");
        people->FailNextPost("Key violation");
        bool database = false;
        bool aborted = false;
        try {
            people->Post();
        } catch (const EDatabaseError&) {
            database = true;
        } catch (const EAbort&) {
            aborted = true;
        }
        EXPECT_EQ(database, c.raisesDatabaseError) << int(c.action);
        EXPECT_EQ(aborted, c.raisesAbort) << int(c.action);
        EXPECT_EQ(handlerCalls, 1);
        // After a failed post the dataset stays in dsEdit, so the typed values are not lost.
        EXPECT_EQ(people->State(), c.posts == 1 ? dsBrowse : dsEdit);
        // Looks into the stored row, since the field would show "Z" from the edit buffer even when
        // nothing was stored.
        EXPECT_EQ(people->Rows()[0].values[1].has_value() &&
                      people->Rows()[0].values[1]->substr(0, 1) == "Z",
                  c.posts == 1);
    }
}

TEST(DataSetState, AFailedEditLeavesTheDatasetBrowsing) {
    auto people = MakePeople();
    people->Open();
    people->FailNextEdit("Record locked by another user");
    EXPECT_EQ(DatabaseErrorOf([&] { people->Edit(); }), "Record locked by another user");
    // The state changes only once the record could be prepared for editing; no half-begun edit
    // remains to be cancelled.
    EXPECT_EQ(people->State(), dsBrowse);
}

TEST(DataSetState, PersistentFieldsAreBoundToTheDefinitions) {
    auto people = MakePeople();
    auto* name = new TStringField(people.get());
    name->SetFieldName("Name");
    name->SetDataSet(people.get());
    people->Open();
    // One field set up beforehand is enough to keep the default ones from being made.
    EXPECT_FALSE(people->DefaultFields());
    EXPECT_EQ(people->FieldCount(), 1u);
    // Numbers follow the definitions, counted from 1: Name is the second there although it is the
    // dataset's sole field.
    EXPECT_EQ(name->FieldNo(), 2);
    EXPECT_EQ(name->AsString(), "Anna");
    people->Close();
    // Unlike default fields, a field set up beforehand survives Close.
    EXPECT_EQ(people->FieldCount(), 1u);

    // The definition says 20, so the mismatch shows at Open and the dataset stays closed.
    name->SetSize(30);
    EXPECT_EQ(DatabaseErrorOf([&] { people->Open(); }),
              "Size mismatch for field 'Name', expecting: 30 actual: 20");
    EXPECT_FALSE(people->Active());
    // Corrected first, so that the next failure can come from the name alone.
    name->SetSize(20);
    name->SetFieldName("Nickname");
    EXPECT_EQ(DatabaseErrorOf([&] { people->Open(); }), "Field 'Nickname' not found");
    EXPECT_FALSE(people->Active());
}

TEST(DataSetState, DestroyingAFieldOfAnOpenDatasetClosesIt) {
    auto people = MakePeople();
    people->Open();
    // The open dataset relies on its fields, so losing one closes it; the next Open makes all six
    // default fields anew.
    delete &people->FieldByName("Price");
    EXPECT_FALSE(people->Active());
    people->Open();
    EXPECT_EQ(people->FieldCount(), 6u);
}

}  // namespace
}  // namespace koralind::platform::db::testing

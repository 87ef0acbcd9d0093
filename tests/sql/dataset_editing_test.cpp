// Editing through the dataset: the record lock an edit holds, inserts and deletes, old values,
// copies on append and the refusals of field writes.

#include <gtest/gtest.h>

#include "dataset_fixture.h"
#include "engine/base/engine_error_codes.h"
#include "engine/format/field_types.h"
#include "platform/db/integer_fields.h"
#include "platform/db/string_field.h"
#include "platform/variant_convert.h"

namespace koralind::sql::dataset_test {
namespace {

using namespace platform::db;
using namespace engine;

// Two datasets over one table play two users. The lock is taken by Edit, not by Post, so the
// second user is refused before anything is typed and stays in dsBrowse.
TEST_F(DataSetTest, AnEditLocksTheRecordUntilPostOrCancel) {
    CreatePeople();
    auto first = MakeTable("People");
    auto second = MakeTable("People");
    first->Open();
    second->Open();
    first->Edit();
    EXPECT_EQ(EngineCode([&] { second->Edit(); }), errRecordInUse);
    EXPECT_EQ(second->State(), dsBrowse);
    first->Cancel();
    // Succeeds only because the Cancel above released the lock; from here the roles are exchanged.
    second->Edit();
    second->FieldByName("Name").SetAsString("Annabel");
    EXPECT_EQ(EngineCode([&] { first->Edit(); }), errRecordInUse);
    second->Post();

    // The first dataset still shows the record as it was: editing it would lose the change.
    EXPECT_EQ(first->FieldByName("Name").AsString(), "Anna");
    // The same call now fails for another reason. Before the post the record was locked,
    // errRecordInUse; now it is free, but the copy held by the first dataset is "Anna" while
    // "Annabel" is stored, errRecordChanged. Refresh reads the stored record, and the edit after
    // it is accepted.
    EXPECT_EQ(EngineCode([&] { first->Edit(); }), errRecordChanged);
    EXPECT_EQ(first->State(), dsBrowse);
    first->Refresh();
    EXPECT_EQ(first->FieldByName("Name").AsString(), "Annabel");
    first->Edit();
    first->FieldByName("Name").SetAsString("Ann");
    first->Post();
    // The second dataset still holds its own "Annabel" and learns of the later change only by
    // reading again.
    second->Refresh();
    EXPECT_EQ(second->FieldByName("Name").AsString(), "Ann");
}

TEST_F(DataSetTest, InsertedRecordsHaveNoNumberUntilPosted) {
    CreatePeople();
    auto table = MakeTable("People");
    table->Open();
    table->Next();
    table->Insert();
    // A record not yet posted has no place in the order, which -1 expresses.
    EXPECT_EQ(table->RecNo(), -1);
    table->FieldByName("ID").SetAsInteger(10);
    table->FieldByName("Name").SetAsString("Zoe");
    table->Post();
    // The key decides the place, not the position at the insert: ID 10 entered at the second
    // record becomes number 6, and ID 0 becomes number 1 below although it was appended. The
    // cursor goes with the posted record in both cases.
    EXPECT_EQ(table->RecNo(), 6);
    EXPECT_EQ(table->FieldByName("Name").AsString(), "Zoe");
    EXPECT_EQ(table->RecordCount(), 6);
    table->Append();
    table->FieldByName("ID").SetAsInteger(0);
    table->Post();
    EXPECT_EQ(table->RecNo(), 1);
    EXPECT_EQ(Ids(*table), (std::vector<int>{0, 1, 2, 3, 4, 5, 10}));

    table->Locate("ID", 3, {});
    // The cursor moves on to the record that followed, here from ID 3 to ID 4.
    table->Delete();
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 4);
    EXPECT_EQ(Ids(*table), (std::vector<int>{0, 1, 2, 4, 5, 10}));

    table->Insert();
    table->FieldByName("ID").SetAsInteger(5);
    // A refused post keeps the dataset in dsInsert with the values entered, so that the key can be
    // corrected or the record cancelled. The count after Cancel is 6: five at the start, two
    // posted, one deleted.
    EXPECT_EQ(EngineCode([&] { table->Post(); }), errDuplicateKey);
    EXPECT_EQ(table->State(), dsInsert);
    table->Cancel();
    EXPECT_EQ(table->RecordCount(), 6);
}

TEST_F(DataSetTest, OldValuesAreTheStoredOnes) {
    CreatePeople();
    auto table = MakeTable("People");
    auto other = MakeTable("People");
    table->Open();
    other->Open();
    table->Edit();
    table->FieldByName("Name").SetAsString("Changed");
    // The old value comes from the stored record and not from the edit buffer, which already holds
    // "Changed".
    EXPECT_EQ(platform::VarToStr(table->FieldByName("Name").OldValue()), "Anna");
    EXPECT_EQ(ErrorText([&] {
                  TField& name = table->FieldByName("Name");
                  // Old values are for reading only: the write is refused although the table is in
                  // an edit and the field itself is writable.
                  table->SetStateFieldValue(dsOldValue, name, "x");
              }),
              "Field 'Name' cannot be modified");
    // Gives up the record lock; the other dataset could not edit the same record otherwise.
    table->Cancel();

    other->Edit();
    other->FieldByName("Name").SetAsString("Other");
    other->Post();
    // Read again at that moment: the other user's change shows.
    EXPECT_EQ(platform::VarToStr(table->FieldByName("Name").OldValue()), "Other");

    table->Insert();
    // An inserted record has nothing stored yet, so its old values are null.
    EXPECT_TRUE(platform::VarIsNull(table->FieldByName("Name").OldValue()));
    table->Cancel();
}

TEST_F(DataSetTest, CopyOnAppendCopiesTheCurrentRecord) {
    CreateTable("Notes", {{Field("ID", fldInteger), Field("Text", fldString, 10),
                           Field("Kind", fldString, 5)},
                          std::nullopt,
                          {}});
    auto table = MakeTable("Notes");
    table->SetCopyOnAppend(true);
    table->Open();
    // The table is empty, so there is no current record to copy and the new one starts blank.
    table->Append();
    EXPECT_TRUE(table->FieldByName("Text").IsNull());
    table->FieldByName("ID").SetAsInteger(1);
    table->FieldByName("Text").SetAsString("first");
    table->Post();
    table->Append();
    // The copy takes the whole record, the ID included. This table has no index that would refuse
    // a repeated ID; with a unique key the copied value would have to be changed before the post.
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 1);
    EXPECT_EQ(table->FieldByName("Text").AsString(), "first");
    table->FieldByName("ID").SetAsInteger(2);
    table->Post();
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2}));
}

TEST_F(DataSetTest, FieldWritesAreCheckedAgainstTheState) {
    CreatePeople();
    auto table = MakeTable("People");
    // Fields made by hand before the open take the place of those the open would create. This is
    // what makes room for "Twice", which has no column in the table.
    auto* id = new TIntegerField(table.get());
    id->SetFieldName("ID");
    id->SetDataSet(table.get());
    auto* name = new TStringField(table.get());
    name->SetFieldName("Name");
    name->SetSize(20);
    name->SetReadOnly(true);
    name->SetDataSet(table.get());
    auto* twice = new TIntegerField(table.get());
    twice->SetFieldName("Twice");
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(table.get());
    // The handler may write "Twice" while the dataset is only browsing, because the dataset is in
    // its calculating state during the call. It runs again for changed values: ID 1 gives 2, and
    // ID 7 gives 14 after the post.
    table->OnCalcFields = [&](TDataSet*) { twice->SetAsInteger(id->AsInteger() * 2); };
    table->Open();
    EXPECT_EQ(twice->AsInteger(), 2);
    // The field is writable, so it is the state that refuses here; the next refusal comes inside
    // an edit, from the field's own ReadOnly.
    EXPECT_EQ(ErrorText([&] { id->SetAsInteger(9); }), "Dataset not in edit or insert mode");
    table->Edit();
    EXPECT_EQ(ErrorText([&] { name->SetAsString("x"); }), "Field 'Name' cannot be modified");
    id->SetAsInteger(7);
    table->Post();
    EXPECT_EQ(twice->AsInteger(), 14);
    // Calculated fields are read in the states that have a calculated area only.
    EXPECT_EQ(table->Lookup("ID", 7, "Twice"), platform::Variant(14));
}

TEST_F(DataSetTest, KeyValuesGoToTheKeyBufferForIndexFieldsOnly) {
    CreatePeople();
    auto table = MakeTable("People", "ByName");
    table->Open();
    // SetKey begins with an empty key, whereas EditKey below begins with the values of the last
    // one. In either state the fields read and write the key buffer in place of the record.
    table->SetKey();
    EXPECT_EQ(table->State(), dsSetKey);
    table->FieldByName("Name").SetAsString("Dora");
    EXPECT_EQ(ErrorText([&] { table->FieldByName("ID").SetAsInteger(4); }),
              "Field 'ID' is not indexed and cannot be modified");
    EXPECT_EQ(table->FieldByName("Name").AsString(), "Dora");
    EXPECT_TRUE(table->FieldByName("ID").IsNull());
    // In the key state a post stores no record; it ends the entry and keeps the key.
    table->Post();
    EXPECT_EQ(table->State(), dsBrowse);
    // The record shown is untouched; the key keeps the value entered.
    EXPECT_EQ(table->FieldByName("Name").AsString(), "Anna");
    EXPECT_TRUE(table->CurrentKeyBuffer()->Modified);

    table->EditKey();
    EXPECT_EQ(table->FieldByName("Name").AsString(), "Dora");
    table->FieldByName("Name").SetAsString("Emil");
    // Cancel puts back the key as it was when EditKey began, so "Emil" is lost and "Dora" remains.
    table->Cancel();
    table->EditKey();
    EXPECT_EQ(table->FieldByName("Name").AsString(), "Dora");
    // Leaving the record leaves the key state with the values entered.
    table->FieldByName("Name").SetAsString("Bernd");
    // Moving away acts like Post and not like Cancel: "Bernd" is kept.
    table->Next();
    EXPECT_EQ(table->State(), dsBrowse);
    table->EditKey();
    EXPECT_EQ(table->FieldByName("Name").AsString(), "Bernd");
    table->Cancel();
    table->SetKey();
    EXPECT_TRUE(table->FieldByName("Name").IsNull());
    table->Cancel();
}

TEST_F(DataSetTest, ReadOnlyCursorsRefuseEdits) {
    CreatePeople();
    auto table = MakeTable("People");
    // Set while the table is closed, since the cursor is opened with it; the change back below
    // also goes through a close and a new open.
    table->ReadOnly = true;
    table->Open();
    EXPECT_FALSE(table->CanModify());
    EXPECT_EQ(ErrorText([&] { table->Edit(); }), "Cannot modify a read-only dataset");
    table->Close();
    table->ReadOnly = false;
    table->Open();
    EXPECT_TRUE(table->CanModify());
}

TEST_F(DataSetTest, SuppressedAutoIncValuesKeepTheValuesGiven) {
    CreateTable("Serials",
                {{Field("Serial", fldInteger, 0, fldstAutoInc), Field("Text", fldString, 5)},
                 IndexLayout{"", {1}},
                 {}});
    auto table = MakeTable("Serials");
    EXPECT_FALSE(table->SuppressAutoIncValues());
    // The setting belongs to the open cursor. Reading it on a closed table gives false, but
    // setting it raises an error.
    EXPECT_EQ(ErrorText([&] { table->SetSuppressAutoIncValues(true); }),
              "Cannot perform this operation on a closed dataset");
    table->Open();
    // The null leaves the number to the engine, which gives 1. The record after it carries its own
    // 100, which is stored as given because the setting is on by then.
    table->AppendRecord(std::vector<platform::Variant>{platform::Variant(), "a"});
    table->SetSuppressAutoIncValues(true);
    EXPECT_TRUE(table->SuppressAutoIncValues());
    table->Append();
    table->FieldByName("Serial").SetAsInteger(100);
    table->FieldByName("Text").SetAsString("b");
    table->Post();
    EXPECT_EQ(Ids(*table, "Serial"), (std::vector<int>{1, 100}));
    table->FlushBuffers();
}

}  // namespace
}  // namespace koralind::sql::dataset_test

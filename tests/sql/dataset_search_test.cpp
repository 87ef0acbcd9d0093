// Bookmarks, index switches and searches of the dataset: Locate and Lookup through the dataset's
// own index or over every record.

#include <gtest/gtest.h>

#include "dataset_fixture.h"
#include "engine/format/field_types.h"
#include "platform/variant_array.h"
#include "platform/variant_convert.h"

namespace koralind::sql::dataset_test {
namespace {

using namespace platform::db;
using namespace engine;
using platform::Variant;

TEST_F(DataSetTest, BookmarksFindTheirRecordsAgain) {
    CreatePeople();
    auto table = MakeTable("People");
    table->Open();
    // The dataset opens on Anna, so one step reaches Bernd and two more reach Dora.
    table->Next();
    const TBookmark bernd = table->GetBookmark();
    table->Next();
    table->Next();
    const TBookmark dora = table->GetBookmark();
    EXPECT_EQ(table->CompareBookmarks(bernd, dora), -1);
    EXPECT_EQ(table->CompareBookmarks(dora, bernd), 1);
    EXPECT_EQ(table->CompareBookmarks(dora, dora), 0);
    // Two empty bookmarks count as equal, and an empty one compares greater than a filled one.
    EXPECT_EQ(table->CompareBookmarks({}, {}), 0);
    EXPECT_EQ(table->CompareBookmarks({}, dora), 1);
    EXPECT_EQ(table->CompareBookmarks(dora, {}), -1);
    table->GotoBookmark(bernd);
    EXPECT_EQ(table->FieldByName("Name").AsString(), "Bernd");
    // Checking a bookmark must not move the dataset, so the current record is still Bernd
    // afterwards.
    EXPECT_TRUE(table->BookmarkValid(dora));
    EXPECT_EQ(table->FieldByName("Name").AsString(), "Bernd");
}

TEST_F(DataSetTest, ABookmarkOfAnotherIndexIsRefused) {
    CreatePeople();
    auto table = MakeTable("People", "ByName");
    table->Open();
    // Upper-case letters sort before lower-case ones in this index, so the last record is carla,
    // ID 3.
    table->Last();
    const TBookmark byName = table->GetBookmark();
    EXPECT_EQ(byName.size(), 22u + 4u + 1u);
    table->SwitchIndex("");
    EXPECT_EQ(table->KeySize(), 5);
    // The switch keeps the current record: carla was last by name and is now third by ID.
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 3);
    // Ids leaves the dataset on its last record, so the bookmark taken next belongs to ID 5.
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2, 3, 4, 5}));
    const TBookmark byId = table->GetBookmark();
    // One byte more than the key size of 5. The ByName bookmark has 27 bytes, so the two lengths
    // differ.
    EXPECT_EQ(byId.size(), 6u);
    EXPECT_EQ(ErrorText([&] { table->GotoBookmark(byName); }), "Record not found");
    EXPECT_FALSE(table->BookmarkValid(byName));
    // Bookmarks of different indexes compare as 0, so a result of 0 alone does not prove that both
    // mean the same record.
    EXPECT_EQ(table->CompareBookmarks(byName, byId), 0);
    table->GotoBookmark(byId);
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 5);
}

TEST_F(DataSetTest, AFailedIndexSwitchClosesTheDataset) {
    CreatePeople();
    auto table = MakeTable("People");
    table->Open();
    // The unknown name raises an engine error with a nonzero code. The dataset is then still open
    // on its first record, ID 1.
    EXPECT_NE(EngineCode([&] { table->SwitchIndex("NoSuchIndex"); }), 0);
    EXPECT_TRUE(table->Active());
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 1);
}

// Which path a search takes shows in how a trailing "*" counts: an index search takes it as a
// character of the key, the search over every record as "any rest".
TEST_F(DataSetTest, LocateUsesTheOwnIndexOnlyWhenItLeadsWithTheKeyFields) {
    CreatePeople();
    auto byName = MakeTable("People", "ByName");
    byName->Open();
    // ByName leads with Name, so the index serves this search and the prefix "Do" finds Dora.
    EXPECT_TRUE(byName->Locate("Name", "Do", {loPartialKey}));
    EXPECT_EQ(byName->FieldByName("ID").AsInteger(), 4);
    // Here the star is an ordinary character and no name begins with "Do*". The failed search
    // leaves the dataset on Dora.
    EXPECT_FALSE(byName->Locate("Name", "Do*", {loPartialKey}));
    EXPECT_EQ(byName->FieldByName("ID").AsInteger(), 4);
    // A case-sensitive index never serves a case-insensitive search.
    EXPECT_TRUE(byName->Locate("Name", "CA*", {loPartialKey, loCaseInsensitive}));
    EXPECT_EQ(byName->FieldByName("ID").AsInteger(), 3);

    // Without an index name the dataset runs by ID, which cannot serve a search on Name. The same
    // "Do*" now goes over every record and matches Dora.
    auto byId = MakeTable("People");
    byId->Open();
    EXPECT_TRUE(byId->Locate("Name", "Do*", {loPartialKey}));
    EXPECT_EQ(byId->FieldByName("ID").AsInteger(), 4);
    EXPECT_TRUE(byId->Locate("Name", "Em", {loPartialKey}));
    EXPECT_EQ(byId->FieldByName("ID").AsInteger(), 5);
    // Without loPartialKey the whole value has to match, so "Em" no longer finds Emil, and the
    // position stays where the last hit left it.
    EXPECT_FALSE(byId->Locate("Name", "Em", {}));
    EXPECT_EQ(byId->FieldByName("ID").AsInteger(), 5);
    EXPECT_TRUE(byId->Locate("ID", 2, {}));
    EXPECT_EQ(byId->FieldByName("Name").AsString(), "Bernd");
}

// The last flag in the ByFolded layout makes that index case-insensitive. Both spellings are
// searched with and without loCaseInsensitive, to show that the option, not the index, decides
// whether case counts.
TEST_F(DataSetTest, ACaseInsensitiveIndexServesCaseInsensitiveSearchesOnly) {
    CreateTable("Folded", {{Field("ID", fldInteger), Field("Name", fldString, 10)},
                           IndexLayout{"", {1}},
                           {IndexLayout{"ByFolded", {2}, false, false, true}}});
    AddRecord("Folded", {std::int64_t{1}, std::string("Anna")});
    AddRecord("Folded", {std::int64_t{2}, std::string("Dora")});
    auto table = MakeTable("Folded", "ByFolded");
    table->Open();
    EXPECT_FALSE(table->Locate("Name", "dora", {}));
    EXPECT_TRUE(table->Locate("Name", "Dora", {}));
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 2);
    // Back to Anna, so that the next hit on ID 2 proves a move and not a leftover position.
    table->First();
    EXPECT_TRUE(table->Locate("Name", "DORA", {loCaseInsensitive}));
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 2);
    EXPECT_TRUE(table->Locate("Name", "an", {loCaseInsensitive, loPartialKey}));
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 1);
}

TEST_F(DataSetTest, LocateWithSeveralFieldsTakesAnArrayOfValues) {
    CreateTable("Pairs",
                {{Field("A", fldInteger), Field("B", fldString, 5), Field("C", fldInteger)},
                 IndexLayout{"", {1, 2}},
                 {}});
    // C encodes its own row: a * 10 plus 0 for "x" or 1 for "y", so the pair (2, "y") holds 21 and
    // (3, "x") holds 30.
    for (int a = 1; a <= 3; ++a) {
        for (const char* b : {"x", "y"}) {
            AddRecord("Pairs", {std::int64_t{a}, std::string(b), std::int64_t{a * 10 + *b - 'x'}});
        }
    }
    auto table = MakeTable("Pairs");
    table->Open();
    EXPECT_TRUE(table->Locate("A;B", platform::VarArrayOf({2, "y"}), {}));
    EXPECT_EQ(table->FieldByName("C").AsInteger(), 21);
    // The values follow the order of the names in the search, not the order of the fields in the
    // index.
    EXPECT_TRUE(table->Locate("B;A", platform::VarArrayOf({"x", 3}), {}));
    EXPECT_EQ(table->FieldByName("C").AsInteger(), 30);
    EXPECT_FALSE(table->Locate("A;B", platform::VarArrayOf({4, "x"}), {}));
    EXPECT_EQ(table->FieldByName("C").AsInteger(), 30);
    // With a single result field Lookup returns the bare value, not an array.
    EXPECT_EQ(table->Lookup("A;B", platform::VarArrayOf({1, "y"}), "C"), Variant(11));
    EXPECT_EQ(ErrorText([&] {
                  table->Locate("A;Nope", platform::VarArrayOf({1, 2}), {});
              }),
              "Field 'Nope' not found");
}

TEST_F(DataSetTest, AnEmptyTextFindsNullOverEveryRecord) {
    CreateTable("Gaps",
                {{Field("ID", fldInteger), Field("Text", fldString, 5)}, IndexLayout{"", {1}}, {}});
    AddRecord("Gaps", {std::int64_t{1}, std::string("a")});
    // Only the ID is given, so Text keeps a zero flag byte and is null. Both the empty text and
    // the null variant must find this record.
    AddRecord("Gaps", {std::int64_t{2}});
    auto table = MakeTable("Gaps");
    table->Open();
    EXPECT_TRUE(table->Locate("Text", "", {}));
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 2);
    EXPECT_TRUE(table->Locate("Text", Variant::Null(), {}));
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 2);
}

TEST_F(DataSetTest, LookupNeitherMovesNorScrolls) {
    CreatePeople();
    // The search on Name goes over every record in the first round and through the ByName index in
    // the second.
    for (const char* index : {"", "ByName"}) {
        SCOPED_TRACE(index);
        auto table = MakeTable("People", index);
        int scrolls = 0;
        table->BeforeScroll = [&](TDataSet*) { ++scrolls; };
        table->AfterScroll = [&](TDataSet*) { ++scrolls; };
        table->Open();
        table->Locate("ID", 2, {});
        // Opening the table and the Locate above may fire scroll events of their own; only those
        // raised by Lookup are to be counted.
        scrolls = 0;
        // Several result fields come back as an array in the order they are named: ID at 0, Name
        // at 1.
        const Variant found = table->Lookup("Name", "Dora", "ID;Name");
        EXPECT_EQ(platform::VarArrayGet(found, {0}), Variant(4));
        EXPECT_EQ(platform::VarArrayGet(found, {1}), Variant("Dora"));
        EXPECT_TRUE(platform::VarIsNull(table->Lookup("Name", "Nobody", "ID")));
        EXPECT_EQ(scrolls, 0);
        EXPECT_EQ(table->FieldByName("Name").AsString(), "Bernd");
        table->Next();
        // The step shows that the cursor underneath did not move either: after Bernd comes carla
        // (3) by ID, but Dora (4) by name.
        EXPECT_EQ(table->FieldByName("ID").AsInteger(), std::string(index).empty() ? 3 : 4);
    }
}

}  // namespace
}  // namespace koralind::sql::dataset_test

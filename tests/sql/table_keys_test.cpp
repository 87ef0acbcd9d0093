// Keys and inclusive ranges on the table's current index, the lookup cursor and GotoCurrent.

#include <gtest/gtest.h>

#include <utility>

#include "platform/db/field.h"
#include "platform/db/integer_fields.h"
#include "table_fixture.h"

namespace koralind::sql::table_test {
namespace {

using namespace platform::db;
using dataset_test::ErrorText;
using platform::Variant;
using Row = std::pair<int, int>;

// Walks the table from First to Eof, so the list holds only what the current range lets through,
// in index order. The table is left at its end: a test that goes on to check the position has to
// move first.
std::vector<Row> Rows(TOSTRELTable& table) {
    std::vector<Row> rows;
    for (table.First(); !table.Eof(); table.Next()) {
        rows.emplace_back(table.FieldByName("PersonID").AsInteger(),
                          table.FieldByName("OrderNo").AsInteger());
    }
    return rows;
}

// Reads the record the table stands on without moving it.
Row Current(TOSTRELTable& table) {
    return {table.FieldByName("PersonID").AsInteger(), table.FieldByName("OrderNo").AsInteger()};
}

// An empty list gives an empty key, which the range test below uses for an open side.
std::vector<Variant> Values(std::initializer_list<int> numbers) {
    std::vector<Variant> values;
    for (int n : numbers) values.emplace_back(n);
    return values;
}

// Opens Orders without naming an index, so keys and ranges run over the primary one, PersonID then
// OrderNo. The six records sort as (1,1), (1,2), (2,1), (4,1), (4,2), (4,3), and the expected rows
// in these tests follow from that order.
class TableKeysTest : public TableTest {
protected:
    TableKeysTest() {
        CreateOrders();
        table_ = MakeComponent("Orders");
        table_->Open();
    }
    std::unique_ptr<TOSTRELTable> table_;
};

TEST_F(TableKeysTest, FindKeyWithWholeAndPartialKeys) {
    const struct {
        const char* name;
        std::vector<Variant> key;
        bool found;
        Row at;
    } cases[] = {
        {"whole key", Values({4, 2}), true, {4, 2}},
        {"leading field", Values({4}), true, {4, 1}},
        {"missing whole key", Values({1, 3}), false, {2, 1}},
        {"missing leading field", Values({3}), false, {2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts on the third record, (2,1), so a failed search can be seen to leave the
        // position alone. Key {3} shows it best: stopping at the next higher key would give (4,1).
        table_->First();
        table_->Next();
        table_->Next();
        EXPECT_EQ(table_->FindKey(c.key), c.found);
        EXPECT_EQ(Current(*table_), c.at);
    }
}

// Without an exact match the search goes on to the next higher key: {1, 5} lies after (1,2), so it
// ends on (2,1). The cases also run on from each other's position, which shows that the search can
// go backwards, from (4,1) to (2,1).
TEST_F(TableKeysTest, FindNearestStopsAtTheFirstKeyNotBelow) {
    const struct {
        std::vector<Variant> key;
        Row at;
    } cases[] = {
        {Values({3}), {4, 1}},
        {Values({1, 5}), {2, 1}},
        {Values({4, 2}), {4, 2}},
        {Values({0}), {1, 1}},
    };
    for (const auto& c : cases) {
        table_->FindNearest(c.key);
        EXPECT_EQ(Current(*table_), c.at);
    }
}

TEST_F(TableKeysTest, KeyValuesOutsideTheIndexAreRefused) {
    EXPECT_EQ(ErrorText([&] { table_->FindKey(Values({1, 1, 1})); }), "Field index out of range");
    // The refused key must not leave the table in its key-entry state.
    EXPECT_EQ(table_->State(), dsBrowse);
    // Index fields count from 0 and the primary index has two, so 2 is the first position past the
    // end.
    EXPECT_EQ(ErrorText([&] { table_->IndexFields(2); }), "Field index out of range");
    EXPECT_EQ(ErrorText([&] { table_->IndexFields(-1); }), "Field index out of range");
    EXPECT_EQ(ErrorText([&] { table_->KeyFieldCount(); }), "Dataset not in edit or insert mode");

    using namespace engine;
    // A table with neither a primary nor a secondary index has nothing to search a key on.
    CreateTable("Loose", {{dataset_test::Field("Code", fldString, 8)}, std::nullopt, {}});
    auto loose = MakeComponent("Loose");
    loose->Open();
    EXPECT_EQ(ErrorText([&] { loose->FindKey(Values({1})); }), "No index currently active");
}

// Uses TableTest and not TableKeysTest because the field object has to be there before Open. With
// OrderNo created by hand, Open adds no others, so the key's first field, PersonID, has no object
// to take the value 4. Position 1 of the index can still be reached.
TEST_F(TableTest, AnIndexFieldWithoutFieldObjectCannotTakeAKey) {
    CreateOrders();
    auto table = MakeComponent("Orders");
    auto* order = new TIntegerField(table.get());
    order->SetFieldName("OrderNo");
    order->SetDataSet(table.get());
    table->Open();
    EXPECT_EQ(ErrorText([&] { table->FindKey(Values({4})); }),
              "Cannot access index field 'PersonID'");
    EXPECT_EQ(table->IndexFields(1).FieldName(), "OrderNo");
    EXPECT_EQ(table->State(), dsBrowse);
}

TEST_F(TableKeysTest, SetKeyAndGotoKeyUseTheKeyFieldCount) {
    table_->SetKey();
    table_->FieldByName("PersonID").SetAsInteger(4);
    // Post here stores the key being entered; no record is written.
    table_->Post();
    // Without a count every index field takes part: OrderNo is empty in the key.
    EXPECT_FALSE(table_->GotoKey());

    // EditKey goes on from the stored key, so PersonID is still 4. With a count of 1, OrderNo is
    // left out of the comparison and the first record of person 4 matches.
    table_->EditKey();
    EXPECT_EQ(table_->FieldByName("PersonID").AsInteger(), 4);
    table_->SetKeyFieldCount(1);
    EXPECT_EQ(table_->KeyFieldCount(), 1);
    table_->Post();
    EXPECT_TRUE(table_->GotoKey());
    EXPECT_EQ(Current(*table_), (Row{4, 1}));

    table_->EditKey();
    table_->FieldByName("PersonID").SetAsInteger(2);
    // Cancel drops the 2 and brings back the stored key with its count. First moves away from
    // (4,1), so that the GotoKey after it has to find the record again.
    table_->Cancel();
    table_->First();
    EXPECT_TRUE(table_->GotoKey());
    EXPECT_EQ(Current(*table_), (Row{4, 1}));
}

// FindNearest raises AfterScroll alone, while a successful FindKey raises both events, which takes
// the counts from 0 and 1 to 1 and 2.
TEST_F(TableKeysTest, GotoNearestRunsOnlyTheAfterScrollEvent) {
    int before = 0;
    int after = 0;
    table_->BeforeScroll = [&](TDataSet*) { ++before; };
    table_->AfterScroll = [&](TDataSet*) { ++after; };
    table_->FindNearest(Values({2}));
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(table_->FindKey(Values({4, 3})));
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 2);
}

// Bounds compare as whole keys, not field by field: from (1,2) to (4,1) takes in (2,1) although
// its OrderNo is below 2. Each SetRange replaces the one before without a CancelRange between
// them, even after a range that matched nothing.
TEST_F(TableKeysTest, RangesAreInclusiveAtBothEnds) {
    const struct {
        const char* name;
        std::vector<Variant> start, end;
        std::vector<Row> rows;
    } cases[] = {
        {"leading fields", Values({1}), Values({2}), {{1, 1}, {1, 2}, {2, 1}}},
        {"whole keys", Values({1, 2}), Values({4, 1}), {{1, 2}, {2, 1}, {4, 1}}},
        {"one value", Values({4}), Values({4}), {{4, 1}, {4, 2}, {4, 3}}},
        {"no match", Values({3}), Values({3}), {}},
        {"open end", Values({2}), {}, {{2, 1}, {4, 1}, {4, 2}, {4, 3}}},
        {"open start", {}, Values({1}), {{1, 1}, {1, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        table_->SetRange(c.start, c.end);
        EXPECT_EQ(Rows(*table_), c.rows);
        EXPECT_EQ(table_->RecordCount(), static_cast<std::int32_t>(c.rows.size()));
    }
    table_->CancelRange();
    EXPECT_EQ(Rows(*table_).size(), 6u);
}

TEST_F(TableKeysTest, RangeEnteredFieldByFieldAndAppliedTwice) {
    table_->SetRangeStart();
    table_->FieldByName("PersonID").SetAsInteger(2);
    // The count belongs to the start key only. The end key is entered with both fields, so the
    // range stops at (4,2) and leaves out (4,3).
    table_->SetKeyFieldCount(1);
    table_->Post();
    table_->SetRangeEnd();
    table_->FieldByName("PersonID").SetAsInteger(4);
    table_->FieldByName("OrderNo").SetAsInteger(2);
    table_->Post();
    table_->ApplyRange();
    EXPECT_EQ(Rows(*table_), (std::vector<Row>{{2, 1}, {4, 1}, {4, 2}}));

    // Stands on the last record of the range so that a needless second ApplyRange would show: it
    // would go back to (2,1) and raise AfterScroll.
    table_->Last();
    int scrolls = 0;
    table_->AfterScroll = [&](TDataSet*) { ++scrolls; };
    table_->ApplyRange();
    EXPECT_EQ(Current(*table_), (Row{4, 2}));
    EXPECT_EQ(scrolls, 0);

    // A cancelled edit of the range leaves the range entered before.
    table_->EditRangeStart();
    table_->FieldByName("PersonID").SetAsInteger(4);
    table_->Cancel();
    table_->ApplyRange();
    EXPECT_EQ(Current(*table_), (Row{4, 2}));

    table_->EditRangeStart();
    table_->FieldByName("PersonID").SetAsInteger(4);
    table_->Post();
    // This time the start has really changed, so the range is set anew and the table goes to its
    // first record, (4,1).
    table_->ApplyRange();
    EXPECT_EQ(Current(*table_), (Row{4, 1}));
    EXPECT_EQ(Rows(*table_), (std::vector<Row>{{4, 1}, {4, 2}}));
}

// The lookup cursor is separate from the table's own, and a second request, with the field name in
// another case, returns the same one.
TEST_F(TableKeysTest, TheLookupCursorIsKeptAndNotUsedUnderARange) {
    engine::TDataCursor* byItem = table_->GetLookupCursor("Item", true);
    ASSERT_NE(byItem, nullptr);
    EXPECT_NE(byItem, table_->Handle());
    EXPECT_EQ(table_->GetLookupCursor("item", true), byItem);
    // The only index on Item ignores case: it cannot serve a case-sensitive search.
    EXPECT_EQ(table_->GetLookupCursor("Item", false), nullptr);
    // OrderNo is only the second field of the primary index, so no index begins with it.
    EXPECT_EQ(table_->GetLookupCursor("OrderNo", false), nullptr);

    ASSERT_TRUE(table_->Locate("Item", Variant("PAPER"), {loCaseInsensitive}));
    EXPECT_EQ(Current(*table_), (Row{4, 2}));

    // The range holds persons 1 and 2. Locate must then work without the lookup cursor and keep to
    // the range: "paper" at (4,2) is not found, "chair" at (2,1) is.
    table_->SetRange(Values({1}), Values({2}));
    EXPECT_EQ(table_->GetLookupCursor("Item", true), nullptr);
    EXPECT_FALSE(table_->Locate("Item", Variant("paper"), {loCaseInsensitive}));
    ASSERT_TRUE(table_->Locate("Item", Variant("CHAIR"), {loCaseInsensitive}));
    EXPECT_EQ(Current(*table_), (Row{2, 1}));
}

// The other component opens the table as "orders", so the match of the two tables does not depend
// on the case of the name. A table with another name is refused.
TEST_F(TableKeysTest, GotoCurrentFollowsAnotherComponentOnTheSameTable) {
    auto other = MakeComponent("orders");
    other->Open();
    ASSERT_TRUE(other->FindKey(Values({4, 3})));
    int after = 0;
    table_->AfterScroll = [&](TDataSet*) { ++after; };
    table_->GotoCurrent(*other);
    EXPECT_EQ(Current(*table_), (Row{4, 3}));
    EXPECT_EQ(after, 1);

    CreatePeople();
    auto people = MakeComponent("People");
    people->Open();
    EXPECT_EQ(ErrorText([&] { table_->GotoCurrent(*people); }),
              "Source and destination tables are incompatible.");
}

}  // namespace
}  // namespace koralind::sql::table_test

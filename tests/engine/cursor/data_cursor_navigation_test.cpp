/*
 * Tests how a cursor moves through a table in primary, secondary and physical order, for disk and
 * in-memory tables alike. Most tests fill a small stock table through the table helper, open a
 * cursor on it and compare ids, return codes and record numbers with fixed expectations. A cursor
 * can stand on a record or on a crack before the first or behind the last one, and Next and Prior
 * start from there. Ranges, key searches and bookmarks work relative to the chosen index, so the
 * index is set before they are used. The final tests let the table change outside the cursor and
 * check what it notices, and when.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/base/engine_error.h"
#include "engine/cursor/data_cursor.h"
#include "tests/engine/cursor/cursor_test_support.h"
#include "tests/engine/table/data_table_fixture.h"
#include "tests/engine/table/table_definition_builders.h"

namespace koralind::engine::cursor_testing {
namespace {

using test::CodeOf;

// Fields: 1 Id (primary), 2 Name, 3 Qty. Indexes: 1 ByName (case-insensitive, non-unique),
// 2 ByNameCase (case-sensitive), 3 ByQty, 4 ByQtyDown (descending).
constexpr int kNavigationByName = 1;
constexpr int kByNameCase = 2;
constexpr int kNavigationByQty = 3;
constexpr int kNavigationByQtyDown = 4;

TableLayout StockLayout() {
    TableLayout layout;
    layout.Fields = {IntegerField(1, "Id"), StringField(2, "Name", 20), IntegerField(3, "Qty")};
    layout.Primary = IndexLayout{"", {1}};
    // The place in this list gives the index number, counting from 1; 0 is the primary index. The
    // constants above rely on this order.
    layout.Secondaries = {
        IndexLayout{"ByName", {2}, false, false, true},
        IndexLayout{"ByNameCase", {2}, false},
        IndexLayout{"ByQty", {3}, false},
        IndexLayout{"ByQtyDown", {3}, false, true},
    };
    return layout;
}

// Runs each test twice; the parameter is true for in-memory tables and false for tables on disk.
class CursorNavigationTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        tables_ = std::make_unique<CursorTables>(GetParam());
        tables_->Create("STOCK", StockLayout());
    }

    // Ids 3 and 4 share Qty 5 to show the order of equal keys, and the names mix capitals and
    // small letters so that the two name indexes disagree.
    void AddStock() {
        // Physical order: 3, 1, 4, 5, 2.
        Add(3, "smith", 5);
        Add(1, "Adams", 7);
        Add(4, "Jones", 5);
        Add(5, "brown", 1);
        Add(2, "Miller", 9);
    }

    // Returns the physical record number, which differs from the id: after AddStock, id 4 is
    // record 3.
    std::int32_t Add(std::int32_t id, const std::string& name, std::int32_t qty) {
        return tables_->Add("STOCK", {id, name, qty});
    }

    // The table name and the in-memory setting have to be in place before Open. The shared buffer
    // is sized afterwards, when the record size is known, and each call clears it again.
    std::unique_ptr<TDataCursor> OpenCursor() {
        auto cursor = std::make_unique<TDataCursor>(tables_->Directory());
        cursor->SetTableName("STOCK");
        cursor->SetInMemory(tables_->InMemory());
        cursor->Open();
        record_.assign(cursor->GetRecordSize(), 0);
        return cursor;
    }

    // Reads the cursor's own record image and not record_, so it also works after moves made
    // without a buffer.
    std::int32_t Id(TDataCursor& cursor) const {
        return IntegerOf(cursor.Table()->DataFile(), cursor.RecordImage().data(), 1);
    }

    // The ids of the records, first to last with Next and last to first with Prior.
    std::vector<std::int32_t> Forward(TDataCursor& cursor) {
        std::vector<std::int32_t> ids;
        // First stops on the crack before the first record, so the first Next returns that record
        // instead of skipping it. Backward mirrors this with Last and Prior.
        cursor.First();
        while (cursor.Next(record_.data()) == 0)
            ids.push_back(IntegerOf(cursor.Table()->DataFile(), record_.data(), 1));
        return ids;
    }
    std::vector<std::int32_t> Backward(TDataCursor& cursor) {
        std::vector<std::int32_t> ids;
        cursor.Last();
        while (cursor.Prior(record_.data()) == 0)
            ids.push_back(IntegerOf(cursor.Table()->DataFile(), record_.data(), 1));
        return ids;
    }

    std::vector<std::uint8_t> Record(std::int32_t id, const std::string& name, std::int32_t qty) {
        return MakeRecord(tables_->Directory().TableCount() > 0
                              ? *FileOf()
                              : throw std::logic_error("no open table"),
                          {id, name, qty});
    }
    const TDataFile* FileOf() { return file_; }

    test::ShortStructuralLocks shortLocks_;
    std::unique_ptr<CursorTables> tables_;
    std::vector<std::uint8_t> record_;
    const TDataFile* file_ = nullptr;
};

TEST_P(CursorNavigationTest, EmptyTablesAnswerTheCrackCodesInEveryOrder) {
    auto cursor = OpenCursor();
    for (int index : {0, kNavigationByName, kNavigationByQtyDown, int{TDataCursor::kPhysicalOrder}}) {
        SCOPED_TRACE(index);
        cursor->SetIndexNumber(index);
        cursor->First();
        // With no records the two cracks coincide, so both flags are set at once.
        EXPECT_TRUE(cursor->Bof());
        EXPECT_TRUE(cursor->Eof());
        EXPECT_EQ(cursor->Next(record_.data()), errEndOfFile);
        EXPECT_EQ(cursor->Prior(record_.data()), errBeginningOfFile);
        // The code differs from the one given at a crack of a filled table, where the current
        // record answers with the beginning or end of file.
        EXPECT_EQ(cursor->GetCurrentRecord(record_.data(), false), errNoCurrentRecord);
        cursor->Last();
        EXPECT_EQ(cursor->GetCurrentRecord(record_.data(), false), errNoCurrentRecord);
        EXPECT_EQ(cursor->GetRecordCount(), 0);
        EXPECT_EQ(cursor->GetRecNo(), 0);
    }
}

TEST_P(CursorNavigationTest, EveryOrderReadsForwardAndBackward) {
    AddStock();
    auto cursor = OpenCursor();
    // Ids 3 and 4, both Qty 5, show the tie rule: ByQty gives 3, 4 and ByQtyDown gives 4, 3, so
    // the descending index is the exact reverse of the ascending one.
    const struct {
        int index;
        std::vector<std::int32_t> ids;
    } cases[] = {
        {0, {1, 2, 3, 4, 5}},
        {TDataCursor::kPhysicalOrder, {3, 1, 4, 5, 2}},
        {kNavigationByName, {1, 5, 4, 2, 3}},  // Adams brown Jones Miller smith
        {kByNameCase, {1, 4, 2, 5, 3}},        // Adams Jones Miller brown smith
        {kNavigationByQty, {5, 3, 4, 1, 2}},             // equal quantities in id order
        {kNavigationByQtyDown, {2, 1, 4, 3, 5}},         // descending: the ids of equal keys run backwards
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        cursor->SetIndexNumber(c.index);
        EXPECT_EQ(Forward(*cursor), c.ids);
        // Prior must return the exact mirror of Next, the order within equal keys included.
        std::vector<std::int32_t> reversed(c.ids.rbegin(), c.ids.rend());
        EXPECT_EQ(Backward(*cursor), reversed);
        EXPECT_EQ(cursor->GetRecordCount(), 5);
    }
}

TEST_P(CursorNavigationTest, CracksAtBothEnds) {
    AddStock();
    auto cursor = OpenCursor();
    cursor->First();
    ASSERT_EQ(cursor->Next(record_.data()), 0);
    EXPECT_EQ(Id(*cursor), 1);
    EXPECT_EQ(cursor->GetRecNo(), 1);
    cursor->Last();
    EXPECT_TRUE(cursor->Eof());
    // Last does not read the last record; it stops behind it, so there is no current record until
    // Prior is called.
    EXPECT_EQ(cursor->GetCurrentRecord(record_.data(), false), errEndOfFile);
    ASSERT_EQ(cursor->Prior(record_.data()), 0);
    EXPECT_EQ(Id(*cursor), 5);
    EXPECT_EQ(cursor->Next(record_.data()), errEndOfFile);
    // Running off the end clears the caller's buffer, so a caller that misses the return code does
    // not go on with the previous record's data.
    EXPECT_TRUE(std::all_of(record_.begin(), record_.end(), [](auto b) { return b == 0; }));
    // The failed Next left the cursor on the end crack. Prior therefore returns id 5 once more and
    // not id 2.
    ASSERT_EQ(cursor->Prior(record_.data()), 0);
    EXPECT_EQ(Id(*cursor), 5);
    cursor->First();
    EXPECT_EQ(cursor->GetCurrentRecord(record_.data(), false), errBeginningOfFile);
    // A Prior that fails at the front leaves the cursor on the crack, as the following Next
    // returning id 1 shows.
    EXPECT_EQ(cursor->Prior(record_.data()), errBeginningOfFile);
    ASSERT_EQ(cursor->Next(record_.data()), 0);
    EXPECT_EQ(Id(*cursor), 1);
}

TEST_P(CursorNavigationTest, RecordNumbersComeFromTheSubtreeCounts) {
    // With 37 different names and 11 different quantities over 700 records, the secondary indexes
    // consist of long runs of equal keys, so a rank cannot be derived from the key value alone.
    for (int id = 1; id <= 700; ++id) Add(id, "n" + std::to_string(id % 37), id % 11);
    auto cursor = OpenCursor();
    for (int index : {0, kNavigationByName, kNavigationByQty, kNavigationByQtyDown, int{TDataCursor::kPhysicalOrder}}) {
        SCOPED_TRACE(index);
        cursor->SetIndexNumber(index);
        EXPECT_EQ(cursor->GetRecordCount(), 700);
        // Each number is reached in two ways, by a direct jump and by stepping from the start, and
        // both must report the same rank.
        for (std::int32_t number : {1, 2, 131, 132, 350, 699, 700}) {
            cursor->SetRecNo(number);
            EXPECT_EQ(cursor->GetRecNo(), number);
            std::int32_t walked = 0;
            cursor->First();
            // The counter is raised only after a successful Next, so the loop stops on exactly the
            // record with the wanted number; for number 1 it takes a single step.
            while (cursor->Next(record_.data()) == 0 && ++walked < number) {
            }
            EXPECT_EQ(cursor->GetRecNo(), number);
        }
        // A number beyond the count does not raise an error: the cursor goes to the end crack and
        // reports 700, the number of the last record.
        cursor->SetRecNo(701);
        EXPECT_TRUE(cursor->Eof());
        EXPECT_EQ(cursor->GetRecNo(), 700);
    }
    cursor->SetIndexNumber(0);
    EXPECT_EQ(Forward(*cursor).size(), 700u);
    EXPECT_EQ(Backward(*cursor).size(), 700u);
}

TEST_P(CursorNavigationTest, DeletedRecordsAreSkippedInEveryOrder) {
    AddStock();
    // Takes a physical record number, the third one added. The delete comes before the cursor is
    // opened, so this covers plain skipping and not a change under an open cursor.
    tables_->Delete("STOCK", 3);  // id 4
    auto cursor = OpenCursor();
    const struct {
        int index;
        std::vector<std::int32_t> ids;
    } cases[] = {
        {0, {1, 2, 3, 5}},
        {TDataCursor::kPhysicalOrder, {3, 1, 5, 2}},
        {kNavigationByQty, {5, 3, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        cursor->SetIndexNumber(c.index);
        EXPECT_EQ(Forward(*cursor), c.ids);
        EXPECT_EQ(Backward(*cursor), std::vector<std::int32_t>(c.ids.rbegin(), c.ids.rend()));
        EXPECT_EQ(cursor->GetRecordCount(), 4);
    }
}

TEST_P(CursorNavigationTest, MovingOnFromARecordDeletedElsewhere) {
    // The neighbours follow from the order used. By quantity the ids run 5, 3, 4, 1, 2, so without
    // id 4 the next one is 1 and the one before that is 3.
    const struct {
        int index;
        std::int32_t gone;
        std::int32_t next;  // 0: the end
        std::int32_t prior;
    } cases[] = {
        {0, 4, 5, 3}, {kNavigationByQty, 4, 1, 3}, {TDataCursor::kPhysicalOrder, 4, 5, 1},
        {0, 5, 0, 4}, {kNavigationByQty, 2, 0, 1}, {TDataCursor::kPhysicalOrder, 2, 0, 5},
    };
    int table = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.index << " without " << c.gone);
        // Each case deletes a record, so each gets a table of its own.
        const std::string name = "GONE" + std::to_string(++table);
        tables_->Create(name, StockLayout());
        const char* names[] = {"smith", "Adams", "Jones", "brown", "Miller"};
        const std::int32_t ids[] = {3, 1, 4, 5, 2};
        const std::int32_t qty[] = {5, 7, 5, 1, 9};
        for (int i = 0; i < 5; ++i) tables_->Add(name, {ids[i], std::string(names[i]), qty[i]});
        TDataCursor cursor(tables_->Directory());
        cursor.SetTableName(name);
        cursor.SetInMemory(tables_->InMemory());
        cursor.Open();
        cursor.SetIndexNumber(c.index);
        cursor.First();
        // The loop ends on the record to be deleted or, if it was missed, at the end of the table;
        // the ASSERT after it tells the two apart.
        while (cursor.Next(nullptr) == 0 && Id(cursor) != c.gone) {
        }
        ASSERT_EQ(Id(cursor), c.gone);
        // The delete goes through the table helper and not through the cursor, which still stands
        // on the record that has gone.
        tables_->Delete(name, cursor.CurrentRecordNumber());
        // With nothing behind the deleted record, Next must report the end of the file rather than
        // repeat or skip a record.
        if (c.next == 0) {
            EXPECT_EQ(cursor.Next(nullptr), errEndOfFile);
        } else {
            ASSERT_EQ(cursor.Next(nullptr), 0);
            EXPECT_EQ(Id(cursor), c.next);
        }
        EXPECT_EQ(cursor.GetRecordCount(), 4);
        // Prior starts from where Next ended and must step over the gap. With id 4 gone in primary
        // order, Next gives 5 and Prior gives 3; after a Next that hit the end, Prior gives the
        // last record left.
        ASSERT_EQ(cursor.Prior(nullptr), 0);
        EXPECT_EQ(Id(cursor), c.prior);
    }
}

TEST_P(CursorNavigationTest, RunsOfEqualKeysAcrossManyPages) {
    // The quantities 0, 1 and 2 occur 300 times each; Qty 1 belongs to ids 1, 4, 7 up to 898.
    for (int id = 1; id <= 900; ++id) Add(id, "n", id % 3);
    auto cursor = OpenCursor();
    const TDataFile& file = cursor->Table()->DataFile();
    for (int index : {kNavigationByQty, kNavigationByQtyDown}) {
        SCOPED_TRACE(index);
        cursor->SetIndexNumber(index);
        const auto one = MakeRecord(file, {0, std::string(), 1});
        ASSERT_TRUE(cursor->FindKey(false, one.data(), 0, false, 0, nullptr));
        // The search must land on the first entry of the run in index order, not on just any equal
        // key. Descending order runs the ids of equal keys backwards, so there the run starts with
        // 898.
        EXPECT_EQ(Id(*cursor), index == kNavigationByQty ? 1 : 898);
        // In both directions another run of 300 entries lies in front, Qty 0 ascending and Qty 2
        // descending, which makes the first Qty 1 entry number 301.
        EXPECT_EQ(cursor->GetRecNo(), index == kNavigationByQty ? 301 : 301);
        cursor->SetRange(false, one.data(), 1, one.data(), 1);
        EXPECT_EQ(cursor->GetRecordCount(), 300);
        const std::vector<std::int32_t> ids = Forward(*cursor);
        ASSERT_EQ(ids.size(), 300u);
        EXPECT_EQ(ids.front(), index == kNavigationByQty ? 1 : 898);
        EXPECT_EQ(ids.back(), index == kNavigationByQty ? 898 : 1);
        EXPECT_EQ(Backward(*cursor).size(), 300u);
        cursor->SetRecNo(150);
        // Record numbers count from the start of the range. Number 150 is 149 steps of 3 from the
        // first entry: 1 + 447 = 448 ascending and 898 - 447 = 451 descending.
        EXPECT_EQ(Id(*cursor), index == kNavigationByQty ? 1 + 149 * 3 : 898 - 149 * 3);
        cursor->CancelRange();
    }
}

// ---- key search ------------------------------------------------------------------------------

TEST_P(CursorNavigationTest, WholeKeySearchOnAUniqueIndex) {
    Add(10, "a", 1);
    Add(20, "b", 2);
    Add(30, "c", 3);
    auto cursor = OpenCursor();
    const TDataFile& file = cursor->Table()->DataFile();
    // FindKey returns true for an exact match only. With nearest set it still moves, to the next
    // higher key or, beyond the last key, to the last record: 25 leads to 30, 5 to 10 and 99 to
    // 30, each with a result of false.
    const struct {
        std::int32_t key;
        bool nearest;
        bool found;
        std::int32_t at;  // the id positioned on; 0 = unchanged (still on 20)
    } cases[] = {
        {20, false, true, 20}, {25, false, false, 0}, {25, true, false, 30},
        {5, true, false, 10},  {99, true, false, 30}, {99, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto start = MakeRecord(file, {20, std::string(), 0});
        // Puts the cursor back on id 20 before each case, so that a search that must not move it
        // can be told from one that does.
        ASSERT_TRUE(cursor->FindKey(false, start.data(), 0, false, 0, nullptr));
        const auto key = MakeRecord(file, {c.key, std::string(), 0});
        EXPECT_EQ(cursor->FindKey(false, key.data(), 0, c.nearest, 0, record_.data()), c.found);
        EXPECT_EQ(Id(*cursor), c.at == 0 ? 20 : c.at);
        EXPECT_FALSE(cursor->Eof());
        EXPECT_EQ(cursor->GetCurrentRecord(record_.data(), false), 0);
    }
}

TEST_P(CursorNavigationTest, PartialSearches) {
    AddStock();
    Add(6, "Smithers", 3);
    auto cursor = OpenCursor();
    const TDataFile& file = cursor->Table()->DataFile();
    // A partial search that finds nothing still moves the cursor although nearest is off, unlike a
    // whole-key search. In case-sensitive order the names run Adams, Jones, Miller, Smithers,
    // brown, smith, so Sx falls between Smithers and brown.
    const struct {
        int index;
        const char* text;
        int partial;
        bool found;
        std::int32_t at;
    } cases[] = {
        {kNavigationByName, "Sm", 2, true, 3},  // smith, before Smithers (same letters, lower id)
        {kNavigationByName, "SMITHE", 6, true, 6},
        {kByNameCase, "Sm", 2, true, 6},  // only Smithers begins with a capital S
        {kByNameCase, "sm", 2, true, 3},
        {kByNameCase, "Sx", 2, false, 5},          // nearest: the next name, brown
        {kNavigationByName, "jones", 0, true, 4},  // whole field of a non-unique index
        {kNavigationByName, "zz", 2, false, 6},    // beyond every key: the last record
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        cursor->SetIndexNumber(c.index);
        const auto key = MakeRecord(file, {0, std::string(c.text), 0});
        EXPECT_EQ(cursor->FindKey(false, key.data(), 0, false, c.partial, record_.data()), c.found);
        EXPECT_EQ(Id(*cursor), c.at);
        EXPECT_FALSE(cursor->Eof());
    }
}

TEST_P(CursorNavigationTest, FieldCountSearchesOnATwoFieldIndex) {
    TableLayout layout;
    layout.Fields = {IntegerField(1, "Id"), StringField(2, "Last", 10),
                     StringField(3, "First", 10)};
    // The primary key is Last plus First, so Id plays no part in the searches and only identifies
    // the row that was reached.
    layout.Primary = IndexLayout{"", {2, 3}};
    tables_->Create("NAMES", layout);
    tables_->Add("NAMES", {1, std::string("Lee"), std::string("Ann")});
    tables_->Add("NAMES", {2, std::string("Lee"), std::string("Bob")});
    tables_->Add("NAMES", {3, std::string("Low"), std::string("Cy")});
    auto cursor = std::make_unique<TDataCursor>(tables_->Directory());
    cursor->SetTableName("NAMES");
    cursor->SetInMemory(tables_->InMemory());
    cursor->Open();
    const TDataFile& file = cursor->Table()->DataFile();
    // The field count says how many leading fields must match in full, and the partial length
    // applies to the field after them. Lee with B, one field and one character, finds Lee Bob;
    // with C it finds nothing and moves on to the next key, Low Cy. With both at 0 the whole key
    // is compared.
    const struct {
        const char* last;
        const char* first;
        int fields;
        int partial;
        bool found;
        std::int32_t at;
    } cases[] = {
        {"Lee", "", 1, 0, true, 1},
        {"Lee", "B", 1, 1, true, 2},  // the partial field is the one
                                      // after the counted one
        {"Lee", "C", 1, 1, false, 3},
        {"Lo", "", 0, 2, true, 3},
        {"Lee", "Bob", 0, 0, true, 2},
        {"Lee", "Bo", 0, 0, false, 2},  // whole key, nearest off: unchanged
    };
    std::vector<std::uint8_t> out(cursor->GetRecordSize());
    // The cursor is not reset between the cases, so their order matters: the last one expects id 2
    // because the case before it stopped there.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.last) + "/" + c.first);
        const auto key = MakeRecord(file, {0, std::string(c.last), std::string(c.first)});
        EXPECT_EQ(cursor->FindKey(false, key.data(), c.fields, false, c.partial, out.data()),
                  c.found);
        EXPECT_EQ(IntegerOf(file, cursor->RecordImage().data(), 1), c.at);
    }
}

TEST_P(CursorNavigationTest, PhysicalOrderHasNoKeySearch) {
    AddStock();
    auto cursor = OpenCursor();
    cursor->SetIndexNumber(TDataCursor::kPhysicalOrder);
    const auto key = MakeRecord(cursor->Table()->DataFile(), {1, std::string(), 0});
    // Without an index there is no key to compare, so the search fails even with nearest set.
    EXPECT_FALSE(cursor->FindKey(false, key.data(), 0, true, 0, nullptr));
    // The range is ignored without an error, so a caller has to ask RangeActive to find out
    // whether it took effect.
    cursor->SetRange(false, key.data(), 0, key.data(), 0);
    EXPECT_FALSE(cursor->RangeActive());
    EXPECT_EQ(cursor->GetRecordCount(), 5);
}

// ---- ranges ----------------------------------------------------------------------------------

TEST_P(CursorNavigationTest, RangesAreInclusiveAndCounted) {
    AddStock();
    auto cursor = OpenCursor();
    const TDataFile& file = cursor->Table()->DataFile();
    // Low and high mean first and last in index order, not smaller and larger. On the descending
    // index 7 to 5 holds ids 1, 4, 3 while 5 to 7 is empty. A missing bound leaves that side open.
    const struct {
        int index;
        std::optional<std::int32_t> low;
        std::optional<std::int32_t> high;
        std::vector<std::int32_t> ids;
    } cases[] = {
        {kNavigationByQty, 5, 5, {3, 4}},
        {kNavigationByQty, 5, 7, {3, 4, 1}},
        {kNavigationByQty, 7, 5, {}},
        {kNavigationByQty, std::nullopt, 5, {5, 3, 4}},
        {kNavigationByQty, 6, std::nullopt, {1, 2}},
        {kNavigationByQtyDown, 7, 5, {1, 4, 3}},
        {kNavigationByQtyDown, 5, 7, {}},
        {kNavigationByQtyDown, std::nullopt, 7, {2, 1}},
        {kNavigationByQtyDown, 5, std::nullopt, {4, 3, 5}},
        {0, 2, 4, {2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.index << " " << c.low.value_or(-1) << ".." << c.high.value_or(-1));
        cursor->SetIndexNumber(c.index);
        // The primary index is keyed on field 1, Id, and the two quantity indexes on field 3, so
        // the bound value goes into the field that the chosen index compares.
        const std::uint16_t field = c.index == 0 ? 1 : 3;
        auto bound = [&](std::int32_t value) {
            std::vector<TestValue> values{0, std::string(), 0};
            values[field - 1] = value;
            return MakeRecord(file, values);
        };
        const auto low = bound(c.low.value_or(0));
        const auto high = bound(c.high.value_or(0));
        // A bound record is built even for an open side, but then a null pointer is passed, so its
        // filler 0 is not taken for a bound.
        cursor->SetRange(false, c.low ? low.data() : nullptr, 1, c.high ? high.data() : nullptr, 1);
        // A range counts as active even when it holds no records, as with 7 to 5 on the ascending
        // index.
        EXPECT_TRUE(cursor->RangeActive());
        EXPECT_EQ(cursor->GetRecordCount(), static_cast<std::int32_t>(c.ids.size()));
        EXPECT_EQ(Forward(*cursor), c.ids);
        std::vector<std::int32_t> reversed(c.ids.rbegin(), c.ids.rend());
        EXPECT_EQ(Backward(*cursor), reversed);
        std::int32_t number = 0;
        // Record numbers restart at 1 with the first record of the range, whatever its rank in the
        // whole index.
        cursor->First();
        while (cursor->Next(record_.data()) == 0) EXPECT_EQ(cursor->GetRecNo(), ++number);
        cursor->CancelRange();
        EXPECT_EQ(cursor->GetRecordCount(), 5);
    }
}

TEST_P(CursorNavigationTest, SearchesStayInsideTheRange) {
    AddStock();
    auto cursor = OpenCursor();
    const TDataFile& file = cursor->Table()->DataFile();
    cursor->SetIndexNumber(kNavigationByQty);
    const auto five = MakeRecord(file, {0, std::string(), 5});
    const auto seven = MakeRecord(file, {0, std::string(), 7});
    // The range holds ids 3, 4 and 1, with quantities 5, 5 and 7.
    cursor->SetRange(false, five.data(), 1, seven.data(), 1);
    const auto one = MakeRecord(file, {0, std::string(), 1});
    const auto nine = MakeRecord(file, {0, std::string(), 9});
    // Qty 1 exists in the table but lies outside the range, so it is not found and nearest stops
    // at the first record of the range. Qty 9 likewise ends at the last one, id 1.
    EXPECT_FALSE(cursor->FindKey(false, one.data(), 1, true, 0, nullptr));
    EXPECT_EQ(Id(*cursor), 3);
    EXPECT_FALSE(cursor->FindKey(false, nine.data(), 1, true, 0, nullptr));
    EXPECT_EQ(Id(*cursor), 1);
    cursor->SetRecNo(2);
    // The second record of the range is id 4, which would be number 3 in the index as a whole.
    EXPECT_EQ(Id(*cursor), 4);
    EXPECT_EQ(cursor->GetRecNo(), 2);
}

TEST_P(CursorNavigationTest, IndexSwitchingKeepsTheRecordAndNamesMatchInAnyCase) {
    AddStock();
    auto cursor = OpenCursor();
    const TDataFile& file = cursor->Table()->DataFile();
    cursor->SetIndexName("byqty");
    EXPECT_EQ(cursor->GetIndexNumber(), kNavigationByQty);
    const auto key = MakeRecord(file, {0, std::string(), 5});
    cursor->SetRange(false, key.data(), 1, key.data(), 1);
    // Choosing the index that is already in use, in other capitals, is no switch and must keep the
    // range.
    cursor->SetIndexName("BYQTY");
    EXPECT_TRUE(cursor->RangeActive());
    cursor->Last();
    ASSERT_EQ(cursor->Prior(record_.data()), 0);
    EXPECT_EQ(Id(*cursor), 4);
    cursor->SetIndexName("ByName");
    // A switch to another index drops the range, because its bounds belong to the old key, but
    // keeps the current record. Jones is third by name after Adams and brown, hence record number
    // 3.
    EXPECT_FALSE(cursor->RangeActive());
    EXPECT_EQ(Id(*cursor), 4);
    EXPECT_EQ(cursor->GetRecNo(), 3);
    cursor->SetIndexNumber(TDataCursor::kPhysicalOrder);
    EXPECT_EQ(Id(*cursor), 4);
    // Id 4 was also the third record added, so its number is 3 here too, this time as a physical
    // position.
    EXPECT_EQ(cursor->GetRecNo(), 3);
    cursor->SetIndexName("");
    EXPECT_EQ(cursor->GetIndexNumber(), TDataCursor::kPhysicalOrder);
    cursor->SetIndexNumber(kNavigationByName);
    cursor->SetIndexName("");
    EXPECT_EQ(cursor->GetIndexNumber(), 0);
    EXPECT_EQ(Id(*cursor), 4);
    EXPECT_EQ(CodeOf([&] { cursor->SetIndexName("Nowhere"); }), errInvalidIndexName);
    // Index numbers run from 0 to 4 for this table; a number that fits none of them raises the
    // same code as an unknown name.
    EXPECT_EQ(CodeOf([&] { cursor->SetIndexNumber(17); }), errInvalidIndexName);
}

// ---- bookmarks -------------------------------------------------------------------------------

TEST_P(CursorNavigationTest, BookmarksCompareInIndexOrder) {
    AddStock();
    auto cursor = OpenCursor();
    for (int index : {kNavigationByQtyDown, kNavigationByQty, 0, int{TDataCursor::kPhysicalOrder}}) {
        SCOPED_TRACE(index);
        cursor->SetIndexNumber(index);
        // The size is asked for after the index is set, since a bookmark is made for the index in
        // use.
        const auto size = static_cast<std::size_t>(cursor->GetBookmarkSize());
        std::vector<std::vector<std::uint8_t>> marks;
        std::vector<std::int32_t> ids;
        cursor->First();
        while (cursor->Next(nullptr) == 0) {
            marks.emplace_back(size);
            cursor->GetBookmark(marks.back().data());
            ids.push_back(Id(*cursor));
        }
        ASSERT_EQ(marks.size(), 5u);
        for (std::size_t i = 0; i + 1 < marks.size(); ++i) {
            // Neighbours with equal keys, such as ids 3 and 4 with Qty 5, must still compare as
            // different and in index order, so the key alone cannot decide.
            EXPECT_EQ(cursor->CompareBookmarks(marks[i].data(), marks[i + 1].data()), -1);
            EXPECT_EQ(cursor->CompareBookmarks(marks[i + 1].data(), marks[i].data()), 1);
            EXPECT_EQ(cursor->CompareBookmarks(marks[i].data(), marks[i].data()), 0);
        }
        // The jumps go out of sequence, so a position that was merely carried over from the jump
        // before would show up.
        for (std::size_t i : {3u, 0u, 4u}) {
            EXPECT_TRUE(cursor->GotoBookmark(marks[i].data(), false, false));
            EXPECT_EQ(Id(*cursor), ids[i]);
            EXPECT_EQ(cursor->GetRecNo(), static_cast<std::int32_t>(i + 1));
        }
    }
}

TEST_P(CursorNavigationTest, ABookmarkOfAnotherIndexIsRefused) {
    AddStock();
    auto cursor = OpenCursor();
    cursor->SetIndexNumber(kNavigationByQty);
    cursor->SetRecNo(2);
    std::vector<std::uint8_t> mark(static_cast<std::size_t>(cursor->GetBookmarkSize()));
    cursor->GetBookmark(mark.data());
    cursor->SetIndexNumber(kNavigationByQtyDown);
    // Both quantity indexes have bookmarks of equal size, so the refusal has to rest on the
    // content of the bookmark and not on its length.
    ASSERT_EQ(cursor->GetBookmarkSize(), static_cast<int>(mark.size()));
    cursor->SetRecNo(1);
    EXPECT_FALSE(cursor->GotoBookmark(mark.data(), false, false));
    // A refused bookmark leaves the cursor where it was, on id 2 with the highest quantity. Back
    // under its own index the same bookmark is accepted and leads to id 3, the second by quantity.
    EXPECT_EQ(Id(*cursor), 2);
    cursor->SetIndexNumber(kNavigationByQty);
    EXPECT_TRUE(cursor->GotoBookmark(mark.data(), false, false));
    EXPECT_EQ(Id(*cursor), 3);
}

// ---- clones and other users ------------------------------------------------------------------

TEST_P(CursorNavigationTest, ACloneShowsTheSameView) {
    AddStock();
    auto cursor = OpenCursor();
    const TDataFile& file = cursor->Table()->DataFile();
    cursor->SetIndexNumber(kNavigationByQty);
    const auto low = MakeRecord(file, {0, std::string(), 5});
    const auto high = MakeRecord(file, {0, std::string(), 7});
    cursor->SetRange(false, low.data(), 1, high.data(), 1);
    cursor->SetRecNo(2);
    // The clone takes over the index, the range and the position: record 2 of ids 3, 4, 1.
    auto clone = cursor->CloneCursor();
    EXPECT_EQ(clone->GetIndexNumber(), kNavigationByQty);
    EXPECT_TRUE(clone->RangeActive());
    EXPECT_EQ(clone->GetRecordCount(), 3);
    EXPECT_EQ(Id(*clone), 4);
    EXPECT_EQ(clone->GetRecNo(), 2);
    EXPECT_EQ(clone->Next(record_.data()), 0);
    EXPECT_EQ(Id(*clone), 1);
    EXPECT_EQ(clone->Next(record_.data()), errEndOfFile);
    // Moving the clone to its end has not moved the original; the two share a starting point but
    // no position.
    EXPECT_EQ(Id(*cursor), 4);
    EXPECT_EQ(cursor->SyncToCursor(*clone), 0);
    EXPECT_EQ(Id(*cursor), 1);
}

TEST_P(CursorNavigationTest, ARecordAddedByAnotherUserIsSeenAtTheNextOperation) {
    Add(1, "a", 1);
    auto cursor = OpenCursor();
    for (int index : {0, kNavigationByQtyDown, int{TDataCursor::kPhysicalOrder}}) {
        SCOPED_TRACE(index);
        cursor->SetIndexNumber(index);
        cursor->Last();
        ASSERT_EQ(cursor->Prior(record_.data()), 0);
        const std::int32_t id = 100 + index;
        // The negative quantity puts the new record last on the descending index, and its higher
        // id does the same on the primary one.
        Add(id, "z", -id);  // last in every one of the orders
        // This count is taken after the Add and still leaves the new record out; the view catches
        // up at the Next that follows. The comparison with count + 1 depends on this order of
        // calls.
        const std::int32_t count = cursor->GetRecordCount();
        ASSERT_EQ(cursor->Next(record_.data()), 0);
        EXPECT_EQ(cursor->GetRecordCount(), count + 1);
        EXPECT_EQ(Id(*cursor), id);
    }
}

TEST_P(CursorNavigationTest, AnEmptyViewSeesTheFirstRecordAddedElsewhere) {
    for (int index : {0, int{TDataCursor::kPhysicalOrder}}) {
        SCOPED_TRACE(index);
        const std::string name = "EMPTY" + std::to_string(index);
        tables_->Create(name, StockLayout());
        TDataCursor cursor(tables_->Directory());
        cursor.SetTableName(name);
        cursor.SetInMemory(tables_->InMemory());
        cursor.Open();
        cursor.SetIndexNumber(index);
        cursor.First();
        // The cursor has already settled on an empty view. Next must look at the table again and
        // return the first new record instead of repeating the end of file.
        ASSERT_TRUE(cursor.Bof() && cursor.Eof());
        record_.assign(cursor.GetRecordSize(), 0);
        tables_->Add(name, {7, std::string("x"), 1});
        tables_->Add(name, {8, std::string("y"), 2});
        ASSERT_EQ(cursor.Next(record_.data()), 0);
        EXPECT_EQ(Id(cursor), 7);
        EXPECT_EQ(cursor.GetRecNo(), 1);
        EXPECT_EQ(cursor.GetRecordCount(), 2);
    }
}

TEST_P(CursorNavigationTest, ALockedReadRefusesARecordChangedSinceItWasRead) {
    AddStock();
    auto cursor = OpenCursor();
    auto other = OpenCursor();
    cursor->First();
    ASSERT_EQ(cursor->Next(record_.data()), 0);
    // Keeps the bytes as the cursor first read them, to be compared later with what the table
    // holds by then.
    std::vector<std::uint8_t> seen = record_;
    {
        TDataTable& table = *cursor->Table();
        // Changes the name directly in the table, behind the cursor's back, and flushes it before
        // the scope ends, as a write by someone else would appear.
        TableWriteScope write(table);
        TRecord* stored = nullptr;
        table.DataFile().GetRecord(nullptr, cursor->CurrentRecordNumber(), stored, true, false,
                                   false);
        PutStringValue(stored->Image(), table.DataFile().GetFieldDescriptor(2), "changed");
        stored->SetModified(true);
        table.DataFile().ReleaseRecord(stored);
        table.WriteBuffers({.ForceDataHeader = true});
    }
    // For a locked read the buffer is input as well: it holds the record as the caller knows it
    // and is compared with the stored one. A difference raises an error, and the lock must not
    // stay behind.
    EXPECT_EQ(CodeOf([&] { cursor->GetCurrentRecord(seen.data(), true); }), errRecordChanged);
    EXPECT_FALSE(cursor->Table()->IsCursorLocked(cursor->CurrentRecordNumber()));
    // An unlocked read fetches the new state without comparing, after which the locked read on the
    // same buffer succeeds.
    ASSERT_EQ(cursor->GetCurrentRecord(record_.data(), false), 0);
    EXPECT_EQ(cursor->GetCurrentRecord(record_.data(), true), 0);
    EXPECT_EQ(CodeOf([&] { other->LockRecord(cursor->CurrentRecordNumber()); }), errRecordInUse);
    // Called with 0 in place of a record number, this releases the lock just taken, as the other
    // cursor's successful lock on the same record shows.
    cursor->UnlockRecord(0);
    EXPECT_EQ(CodeOf([&] { other->LockRecord(cursor->CurrentRecordNumber()); }), 0);
    other->UnlockRecord(cursor->CurrentRecordNumber());
}

// Bool supplies false and true, so every test of this fixture runs once on disk and once in
// memory.
INSTANTIATE_TEST_SUITE_P(DiskAndMemory, CursorNavigationTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Memory" : "Disk"; });

}  // namespace
}  // namespace koralind::engine::cursor_testing

// A filtered view in the order of the index that answers its filter walks only that condition's
// keys. What it shows must not change: exactly the records that pass, in the index's order,
// both ways, also together with a range, with conditions whose NULLs pass, and after the index
// or the records change.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "tests/engine/cursor/cursor_test_support.h"
#include "tests/engine/cursor/filter_fixture.h"

namespace koralind::engine::cursor_testing {
namespace {

constexpr int kByName = 2;
constexpr int kByNameCI = 3;
constexpr int kByA = 4;
constexpr int kDownByQty = 1;
constexpr int kDownByName = 2;

class FilterBoundsTest : public FilterFixture {
protected:
    // The records of the table that pass the filter, read one by one on the table without
    // indexes.
    std::set<std::int32_t> Passing(const std::string& text, bool caseInsensitive) {
        auto plain = Open("PLAIN");
        plain->ActivateFilter(Add(*plain, text, caseInsensitive));
        const std::vector<std::int32_t> ids = VisibleIds(*plain);
        return {ids.begin(), ids.end()};
    }

    // Those records in the order of the index, from a walk without any filter.
    std::vector<std::int32_t> InIndexOrder(const std::string& table, int index,
                                           const std::set<std::int32_t>& members) {
        auto cursor = Open(table);
        cursor->SetIndexNumber(index);
        std::vector<std::int32_t> ids;
        for (std::int32_t id : VisibleIds(*cursor))
            if (members.count(id) != 0) ids.push_back(id);
        return ids;
    }

    static TFilter* Add(TDataCursor& cursor, const std::string& text, bool caseInsensitive) {
        return cursor.AddFilter({.Text = text, .CaseInsensitive = caseInsensitive});
    }

    static std::vector<std::int32_t> BackwardIds(TDataCursor& cursor) {
        std::vector<std::int32_t> ids;
        std::vector<std::uint8_t> buffer(cursor.GetRecordSize());
        cursor.Last();
        while (cursor.Prior(buffer.data()) == 0)
            ids.push_back(IntegerOf(cursor.Table()->DataFile(), buffer.data(), kId));
        return ids;
    }

    static std::vector<std::int32_t> Reversed(std::vector<std::int32_t> ids) {
        std::reverse(ids.begin(), ids.end());
        return ids;
    }
};

TEST_F(FilterBoundsTest, AViewOnTheAnsweringIndexShowsExactlyThePassingRecordsInOrder) {
    struct Case {
        const char* table;
        int index;
        const char* filter;
        bool caseInsensitive;
    };
    const Case cases[] = {
        {"INDEXED", kByQty, "Qty > 5", false},
        {"INDEXED", kByQty, "Qty >= 5 AND Qty < 9", false},
        {"INDEXED", kByQty, "Qty > 0 AND Qty <= 6", false},
        {"INDEXED", kByQty, "Qty <= 6 AND Qty >= -4", false},
        {"INDEXED", kByQty, "Qty >= 5 AND Qty < 5", false},
        {"INDEXED", kByQty, "Qty = 5", false},
        // NULL compares as zero here: the rows without a Qty pass, outside the key range.
        {"INDEXED", kByQty, "Qty < 5", false},
        {"INDEXED", kByQty, "Qty <= -4", false},
        {"INDEXED", kByQty, "Qty > 100", false},
        {"INDEXED", kByQty, "Qty BETWEEN 1 AND 6", false},
        {"INDEXED", kByQty, "Qty > 3 AND A = 1", false},
        {"INDEXED", kByQty, "A = 2 AND Qty <= 7", false},
        {"INDEXED", kByQty, "Qty <> 5", false},
        {"INDEXED", kByQty, "Qty IN (3, 9)", false},
        {"INDEXED", kByQty, "NOT (Qty > 5)", false},
        {"INDEXED", kByName, "Name = 'pe*'", false},
        {"INDEXED", kByName, "Name >= 'P'", false},
        {"INDEXED", kByName, "Name = NULL", false},
        {"INDEXED", kByNameCI, "Name = 'pe*'", true},
        {"INDEXED", kByA, "Qty > 5", false},
        {"DOWN", kDownByQty, "Qty > 5", false},
        {"DOWN", kDownByQty, "Qty BETWEEN 1 AND 6", false},
        {"DOWN", kDownByQty, "Qty > 0 AND Qty <= 6", false},
        {"DOWN", kDownByQty, "Qty < 5", false},
        {"DOWN", kDownByName, "Name = 'p*'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " / " + std::to_string(c.index) + " / " + c.filter);
        const std::vector<std::int32_t> expected =
            InIndexOrder(c.table, c.index, Passing(c.filter, c.caseInsensitive));
        auto cursor = Open(c.table);
        cursor->SetIndexNumber(c.index);
        std::vector<std::uint8_t> buffer(cursor->GetRecordSize());
        cursor->First();
        ASSERT_EQ(cursor->Next(buffer.data()), 0);
        // Activated on the index's first record, the cursor moves to the nearest record that
        // passes: the first one.
        cursor->ActivateFilter(Add(*cursor, c.filter, c.caseInsensitive));
        if (expected.empty()) {
            EXPECT_NE(cursor->GetCurrentRecord(buffer.data(), false), 0);
        } else {
            ASSERT_EQ(cursor->GetCurrentRecord(buffer.data(), false), 0);
            EXPECT_EQ(IntegerOf(cursor->Table()->DataFile(), buffer.data(), kId), expected.front());
        }
        EXPECT_EQ(VisibleIds(*cursor), expected);
        EXPECT_EQ(BackwardIds(*cursor), Reversed(expected));
        EXPECT_EQ(cursor->GetRecordCount(), static_cast<std::int32_t>(expected.size()));
    }
}

TEST_F(FilterBoundsTest, RangeAndFilterBoundTheWalkTogether) {
    auto cursor = Open("INDEXED");
    cursor->SetIndexNumber(kByQty);
    const TDataFile& file = cursor->Table()->DataFile();
    const std::vector<std::uint8_t> low = MakeRecord(file, {0, 1});
    const std::vector<std::uint8_t> high = MakeRecord(file, {0, 9});
    cursor->SetRange(false, low.data(), 1, high.data(), 1);
    TFilter* filter = Activate(*cursor, "Qty >= 5");
    // Qty in 5..9: ids 4 (5), 10 (6), 2 (7), 5 (9).
    EXPECT_EQ(VisibleIds(*cursor), (std::vector<std::int32_t>{4, 10, 2, 5}));
    EXPECT_EQ(BackwardIds(*cursor), (std::vector<std::int32_t>{5, 2, 10, 4}));
    cursor->DropFilter(filter);
    // Nothing of the range is above 9: an empty view, both ways.
    Activate(*cursor, "Qty > 9");
    std::vector<std::uint8_t> buffer(cursor->GetRecordSize());
    cursor->First();
    EXPECT_EQ(cursor->Next(buffer.data()), errEndOfFile);
    cursor->Last();
    EXPECT_EQ(cursor->Prior(buffer.data()), errBeginningOfFile);
    EXPECT_EQ(cursor->GetRecordCount(), 0);
}

// The walk may start below the filter's keys and must still reach its records.
TEST_F(FilterBoundsTest, ANearestSearchBelowTheFilterKeysFindsTheFirstPassingRecord) {
    auto cursor = Open("INDEXED");
    cursor->SetIndexNumber(kByQty);
    Activate(*cursor, "Qty > 5");
    const TDataFile& file = cursor->Table()->DataFile();
    std::vector<std::uint8_t> key = MakeRecord(file, {0, 0});
    std::vector<std::uint8_t> found(cursor->GetRecordSize());
    cursor->FindKey(false, key.data(), 1, true, 0, found.data());
    cursor->GetCurrentRecord(found.data(), false);
    EXPECT_EQ(IntegerOf(file, found.data(), kId), 10);
    // Above every key the nearest record is the last one that passes.
    key = MakeRecord(file, {0, 50});
    cursor->FindKey(false, key.data(), 1, true, 0, found.data());
    cursor->GetCurrentRecord(found.data(), false);
    EXPECT_EQ(IntegerOf(file, found.data(), kId), 9);
}

TEST_F(FilterBoundsTest, RecordsWrittenThroughTheCursorJoinTheBoundedView) {
    auto cursor = Open("INDEXED");
    cursor->SetIndexNumber(kByQty);
    Activate(*cursor, "Qty > 5");
    const TDataFile& file = cursor->Table()->DataFile();
    std::vector<std::uint8_t> passing = MakeRecord(file, {20, 8, std::string("fig"), 1, 1});
    cursor->InsertRecord(passing.data(), false);
    std::vector<std::uint8_t> failing = MakeRecord(file, {21, 2, std::string("kiwi"), 1, 1});
    cursor->InsertRecord(failing.data(), false);
    // Qty above 5: 10 (6), 2 (7), 20 (8), 5 (9), 9 (12).
    EXPECT_EQ(VisibleIds(*cursor), (std::vector<std::int32_t>{10, 2, 20, 5, 9}));
    EXPECT_EQ(BackwardIds(*cursor), (std::vector<std::int32_t>{9, 5, 20, 2, 10}));
}

// The bounds belong to one index: on another one the same filter shows the same records in
// that index's order, and back on the first the walk is bounded again.
TEST_F(FilterBoundsTest, SwitchingTheIndexKeepsTheFilteredRecords) {
    auto cursor = Open("INDEXED");
    cursor->SetIndexNumber(kByQty);
    Activate(*cursor, "Qty > 5");
    const std::set<std::int32_t> members{2, 5, 9, 10};
    cursor->SetIndexNumber(kByA);
    EXPECT_EQ(VisibleIds(*cursor), InIndexOrder("INDEXED", kByA, members));
    cursor->SetIndexNumber(kByQty);
    EXPECT_EQ(VisibleIds(*cursor), (std::vector<std::int32_t>{10, 2, 5, 9}));
    EXPECT_EQ(BackwardIds(*cursor), (std::vector<std::int32_t>{9, 5, 2, 10}));
}

}  // namespace
}  // namespace koralind::engine::cursor_testing

/*
 * Checks LIKE conditions on a memo column against notes from empty to several thousand characters
 * long. Records go in through one cursor, which then activates a filter and is walked to collect
 * the ids it lets through. The second filter stays active while more records are inserted, so both
 * ways of deciding a record are covered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/cursor/editing_fixture.h"

namespace koralind::engine::editing_testing {
namespace {

class FilterBlobTest : public EditingFixture {
protected:
    // Sorted, so the expectations do not depend on the cursor's order. The Id is dereferenced
    // unchecked and must not be NULL.
    std::vector<std::int32_t> VisibleIds(TDataCursor& cursor) {
        std::vector<std::int32_t> ids;
        TBuffer record(cursor.GetRecordSize());
        cursor.First();
        while (cursor.Next(record.data()) == 0) ids.push_back(*IntOf(cursor, record, kId));
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // An empty note stores no blob at all.
    void Insert(TDataCursor& cursor, std::int32_t id, const std::string& note) {
        TBuffer record = Item(cursor, id, "n", id, id);
        if (!note.empty()) PutBlob(cursor, record, note);
        cursor.InsertRecord(record.data(), false);
    }
};

// A memo column reads as its whole content, chains of several blocks included, both when the
// filter is resolved and when the cursor inserts a record later.
TEST_F(FilterBlobTest, MemoColumnsAreFilteredByTheirWholeContent) {
    tables_->Create("NOTES", ItemsLayout());
    auto cursor = Open("NOTES");
    // Its 5009 characters match 'hel%' at the start and '%xtail' only at the very end.
    const std::string longNote = "hello" + std::string(5000, 'x') + "tail";
    const std::vector<std::pair<std::int32_t, std::string>> notes = {
        {1, "hello"}, {2, "help me"}, {3, "xhello"}, {4, longNote}, {5, ""}};
    for (const auto& [id, note] : notes) Insert(*cursor, id, note);

    TFilter* prefix = cursor->AddFilter({.Text = "Note LIKE 'hel%'"});
    cursor->ActivateFilter(prefix);
    EXPECT_EQ(VisibleIds(*cursor), (std::vector<std::int32_t>{1, 2, 4}));
    // Dropped so that the next filter decides alone.
    cursor->DropFilter(prefix);

    TFilter* whole = cursor->AddFilter({.Text = "Note LIKE '%xtail'"});
    cursor->ActivateFilter(whole);
    EXPECT_EQ(VisibleIds(*cursor), (std::vector<std::int32_t>{4}));
    Insert(*cursor, 6, std::string(3000, 'y') + "xtail");
    Insert(*cursor, 7, "tail");
    EXPECT_EQ(VisibleIds(*cursor), (std::vector<std::int32_t>{4, 6}));
}

}  // namespace
}  // namespace koralind::engine::editing_testing

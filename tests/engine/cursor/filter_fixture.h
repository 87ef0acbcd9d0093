#pragma once

// Three tables of the same twelve rows for filter tests: one with ascending indexes on most
// fields, one with descending ones, one without any, so that a filter on it is always read
// record by record.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/cursor/data_cursor.h"
#include "engine_error_code.h"
#include "tests/engine/cursor/cursor_test_support.h"

namespace koralind::engine::cursor_testing {

// Fields: 1 Id, 2 Qty, 3 Name, 4 A, 5 B. The indexed table has ByQty, ByName (case-sensitive),
// ByNameCI (case-insensitive), ByA and ByQtyDown (descending); the descending one has the same
// indexes, all descending.
constexpr int kByQty = 1;
constexpr int kByQtyDown = 5;
constexpr std::uint16_t kId = 1;
constexpr std::uint16_t kB = 5;

enum class ItemsIndexes { None, Ascending, Descending };

inline TableLayout ItemsLayout(ItemsIndexes indexes) {
    TableLayout layout;
    layout.Fields = {IntegerField(1, "Id"), IntegerField(2, "Qty"), StringField(3, "Name", 12),
                     IntegerField(4, "A"), IntegerField(5, "B")};
    if (indexes == ItemsIndexes::Descending) {
        layout.Secondaries = {
            IndexLayout{"ByQtyDown", {2}, false, true},
            IndexLayout{"ByNameDown", {3}, false, true},
            IndexLayout{"ByNameCIDown", {3}, false, true, true},
            IndexLayout{"ByADown", {4}, false, true},
        };
    } else if (indexes == ItemsIndexes::Ascending) {
        layout.Secondaries = {
            IndexLayout{"ByQty", {2}, false},
            IndexLayout{"ByName", {3}, false},
            IndexLayout{"ByNameCI", {3}, false, false, true},
            IndexLayout{"ByA", {4}, false},
            IndexLayout{"ByQtyDown", {2}, false, true},
        };
    }
    return layout;
}

inline const TestValue kNull{};

// Twelve rows; Qty is NULL in two of them, Name in most of them (so that IS NULL covers more
// than half of the table), and one row is deleted.
struct Row {
    std::int32_t id;
    TestValue qty;
    TestValue name;
    std::int32_t a;
    std::int32_t b;
};
inline const std::vector<Row> kRows = {
    {1, 3, std::string("pear"), 1, 2},
    {2, 7, std::string("Plum"), 2, 2},
    {3, kNull, kNull, 1, 1},
    {4, 5, std::string("apple"), 1, 2},
    {5, 9, kNull, 2, 1},
    {6, -4, kNull, 1, 2},
    {7, 0, kNull, 3, 2},
    {8, kNull, std::string("peach"), 1, 1},
    {9, 12, kNull, 2, 2},
    {10, 6, kNull, 1, 2},
    {11, 1, std::string("Pear"), 2, 1},
    {12, 5, kNull, 1, 2},
};
constexpr std::int32_t kDeletedId = 12;

using test::CodeOf;

// The ids of the visible records, in the cursor's order.
inline std::vector<std::int32_t> VisibleIds(TDataCursor& cursor) {
    std::vector<std::int32_t> ids;
    std::vector<std::uint8_t> buffer(cursor.GetRecordSize());
    cursor.First();
    while (cursor.Next(buffer.data()) == 0)
        ids.push_back(IntegerOf(cursor.Table()->DataFile(), buffer.data(), kId));
    return ids;
}

inline std::vector<std::int32_t> Sorted(std::vector<std::int32_t> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The ids, in ascending order, of table's records that pass text as the one active filter of a
// fresh in-memory cursor.
inline std::vector<std::int32_t> FilteredIds(CursorTables& tables, const std::string& table,
                                             std::string_view text, bool caseInsensitive) {
    TDataCursor cursor(tables.Directory());
    cursor.SetInMemory(true);
    cursor.SetTableName(table);
    cursor.Open();
    TFilter* filter = cursor.AddFilter({.Text = text, .CaseInsensitive = caseInsensitive});
    cursor.ActivateFilter(filter);
    return Sorted(VisibleIds(cursor));
}

// The tables INDEXED, PLAIN and DOWN of the rows.
inline void CreateItemsTables(CursorTables& tables) {
    const std::pair<const char*, ItemsIndexes> layouts[] = {{"INDEXED", ItemsIndexes::Ascending},
                                                            {"PLAIN", ItemsIndexes::None},
                                                            {"DOWN", ItemsIndexes::Descending}};
    for (const auto& [name, indexes] : layouts) {
        tables.Create(name, ItemsLayout(indexes));
        for (const Row& row : kRows) {
            const std::int32_t number = tables.Add(name, {row.id, row.qty, row.name, row.a, row.b});
            if (row.id == kDeletedId) tables.Delete(name, number);
        }
    }
}

class FilterFixture : public ::testing::Test {
protected:
    void SetUp() override {
        tables_ = std::make_unique<CursorTables>(true);
        CreateItemsTables(*tables_);
    }

    std::unique_ptr<TDataCursor> Open(const std::string& name) {
        auto cursor = std::make_unique<TDataCursor>(tables_->Directory());
        cursor->SetInMemory(true);
        cursor->SetTableName(name);
        cursor->Open();
        return cursor;
    }

    static TFilter* AddText(TDataCursor& cursor, std::string_view text,
                            bool allowComplement = false) {
        return cursor.AddFilter({.Text = text, .AllowComplement = allowComplement});
    }

    static TFilter* Activate(TDataCursor& cursor, std::string_view text,
                             bool allowComplement = false) {
        TFilter* filter = AddText(cursor, text, allowComplement);
        cursor.ActivateFilter(filter);
        return filter;
    }

    std::unique_ptr<CursorTables> tables_;
};

}  // namespace koralind::engine::cursor_testing

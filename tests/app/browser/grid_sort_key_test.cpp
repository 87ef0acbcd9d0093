// Prepared sort keys order exactly as CompareSortKeys does, pair by pair, over values that
// reach each of its rules; the grid's order made from them is a stable sort by those rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "app/browser/grid_record_order.h"
#include "app/browser/grid_sort_key.h"
#include "app/common/display_order.h"

namespace koralind::app {
namespace {

std::vector<QVariant> SortKeyCases() {
    std::vector<QVariant> keys = {QVariant(), 0.0, 1.0, 2.5, 10.0, -3.0, 1e9};
    for (const char* text : {"", " ", "a", "A", "abc", "ABC", "Abd", "Title 5", "Title 12", "title 5",
                             "TITLE 05", "Title 5a", "Title 5 b", "Title", "a2b", "a10b", "a02b", "2", "10",
                             "007", "7", "0", "00", "12abc", "abc12", "x-1", "x 1", "x1", "1x", "-1",
                             "\xC3\x84pfel", "apfel", "Zebra", "zebra", "\xC3\xA9t\xC3\xA9", "ete", "penny 5",
                             "Penny 50", "9 lives", "99 lives", "1.5", "1,5", "\xD9\xA3", "3",
                             "9999999999999999999", "18446744073709551615", "18446744073709551616",
                             "123456789012345678901234", "123456789012345678901235", "x 0123456789012345678901"}) {
        keys.emplace_back(QString::fromUtf8(text));
    }
    return keys;
}

TEST(GridSortKeyTest, ComparesAsCompareSortKeysForEveryPair) {
    const QCollator collator = GridCollator();
    const std::vector<QVariant> keys = SortKeyCases();
    // The column holds texts and numbers, so numbers take part as texts too.
    TRunCollation collation(collator);
    std::vector<TGridSortKey> prepared;
    for (const QVariant& key : keys) prepared.emplace_back(collation, key, true);
    for (std::size_t a = 0; a < keys.size(); ++a) {
        for (std::size_t b = 0; b < keys.size(); ++b) {
            EXPECT_EQ(Compare(prepared[a], prepared[b]), CompareSortKeys(collator, keys[a], keys[b]))
                << keys[a].toString().toStdString() << " against " << keys[b].toString().toStdString();
        }
    }
    // Numbers alone compare by value.
    EXPECT_EQ(Compare(TGridSortKey(collation, 2.5, false), TGridSortKey(collation, 10.0, false)), -1);
    EXPECT_EQ(Compare(TGridSortKey(collation, 10.0, false), TGridSortKey(collation, 10.0, false)), 0);
    EXPECT_EQ(Compare(TGridSortKey(collation, QVariant(), false), TGridSortKey(collation, -1.0, false)), -1);
    // Runs of letters met after the collation ranked those before take their own place.
    const TGridSortKey later(collation, QStringLiteral("Abc 3"), false);
    EXPECT_EQ(Compare(later, prepared.back()), -1);
    EXPECT_EQ(Compare(TGridSortKey(collation, QStringLiteral("abd"), false), later), 1);
    EXPECT_EQ(Compare(TGridSortKey(collation, QStringLiteral("ABC 3"), false), later), 0);
}

TEST(GridSortKeyTest, GridOrderIsAStableSortByTheGroupThenTheSortColumn) {
    const QCollator collator = GridCollator();
    // Texts and nulls: a column that mixes numbers with texts has no one order to compare with,
    // nor has one with digits of other scripts, which count as digits among digits but meet
    // letters by the collator.
    std::vector<QVariant> keys;
    for (const QVariant& key : SortKeyCases()) {
        if (key.typeId() != QMetaType::Double && key != QVariant(QString::fromUtf8("\xD9\xA3"))) keys.push_back(key);
    }
    std::vector<TGridRecord> records;
    for (std::size_t i = 0; i < keys.size() * 3; ++i) {
        const QVariant& key = keys[(i * 7) % keys.size()];
        const QString group = i % 3 == 0 ? QStringLiteral("b") : QStringLiteral("A");
        records.push_back({static_cast<std::int32_t>(i), {group, key.toString()}, {group, key}});
    }
    for (const bool descending : {false, true}) {
        const TGridOrderKeys orderKeys{{0}, 1, descending};
        std::vector<int> expected(records.size());
        std::iota(expected.begin(), expected.end(), 0);
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            const int group = CompareSortKeys(collator, records[a].SortKeys[0], records[b].SortKeys[0]);
            if (group != 0) return group < 0;
            const int order = CompareSortKeys(collator, records[a].SortKeys[1], records[b].SortKeys[1]);
            return descending ? order > 0 : order < 0;
        });
        EXPECT_EQ(GridOrder(records, orderKeys, collator), expected) << (descending ? "down" : "up");
    }
    EXPECT_EQ(GridOrder(records, {}, collator).front(), 0);
}

}  // namespace
}  // namespace koralind::app

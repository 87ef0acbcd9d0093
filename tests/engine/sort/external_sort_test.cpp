/*
 * Checks the order and the folding that a sort produces, with the same expectations for each of
 * the three sort paths. Every test fills a fixture, calls Ready with the path it got as parameter,
 * sorts, and checks the records read back against literal values or a model computed from the
 * input. For group folding the request points to a GroupQuery, through which the callbacks reach
 * their settings and the table, so both must outlive the sort. Record ids start at one in order of
 * insertion and decide between equal keys.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/format/record_layout.h"
#include "engine/index/index_file.h"
#include "tests/engine/sort/external_sort_fixture.h"

namespace koralind::engine::sort_testing {
namespace {

using NameQty = std::pair<std::string, std::int32_t>;

constexpr std::uint16_t kGerman = 0x0407;
constexpr std::uint16_t kPhoneBook = 1;

std::vector<NameQty> NamesAndQuantities(const std::vector<Row>& rows) {
    std::vector<NameQty> result;
    for (const Row& row : rows) result.emplace_back(row.name, row.qty);
    return result;
}

// ---- order -----------------------------------------------------------------------------------

struct OrderCase {
    const char* label;
    TableOptions options;
    // The first key counts most; a later one decides only between records equal in those before
    // it.
    std::vector<std::pair<std::string, bool>> keys;  // field, descending
    bool caseInsensitive;
    std::vector<NameQty> input;
    std::vector<NameQty> expected;
};

// The quantity of each row equals its record id, so comparing quantities shows how ties were
// resolved. In runs of five, the rows named a fall into all three runs (2 and 4, 6 and 9, then
// 12), so the merge has to keep ids in order across runs as well.
const std::vector<NameQty> kTies = {{"b", 1}, {"a", 2}, {"b", 3}, {"a", 4},  {"c", 5},  {"a", 6},
                                    {"b", 7}, {"c", 8}, {"a", 9}, {"b", 10}, {"c", 11}, {"a", 12}};
const std::vector<NameQty> kTiesSorted = {{"a", 2},  {"a", 4}, {"a", 6}, {"a", 9},
                                          {"a", 12}, {"b", 1}, {"b", 3}, {"b", 7},
                                          {"b", 10}, {"c", 5}, {"c", 8}, {"c", 11}};
const std::vector<NameQty> kWithNulls = {{"pear", 1}, {"", 2}, {"apple", 3},
                                         {"fig", 4},  {"", 5}, {"apple", 6}};
// The place of Äpfel tells the orders apart. By bytes it comes last, since the bytes of Ä lie
// above the ASCII letters. With accents ignored it equals Apfel, and its lower id puts 2 ahead of
// 4. As Aepfel it goes before Affe, because e sorts before f.
const std::vector<NameQty> kFruit = {
    {"Zebra", 1}, {"Äpfel", 2}, {"Affe", 3}, {"Apfel", 4}, {"Birne", 5}};
const std::vector<NameQty> kMixedCase = {
    {"banana", 1}, {"Apple", 2}, {"apple", 3}, {"Cherry", 4}, {"BANANA", 5}};

// Equal sort values always come out in the order of their logical record ids, descending keys
// included.
const OrderCase kOrderCases[] = {
    {"ties keep the order of their ids", {}, {{"Name", false}}, false, kTies, kTiesSorted},
    {"scrambled table", {.scrambled = true}, {{"Name", false}}, false, kTies, kTiesSorted},
    {"in-memory table", {.inMemory = true}, {{"Name", false}}, false, kTies, kTiesSorted},
    {"nulls first",
     {},
     {{"Name", false}},
     false,
     kWithNulls,
     {{"", 2}, {"", 5}, {"apple", 3}, {"apple", 6}, {"fig", 4}, {"pear", 1}}},
    {"descending text puts nulls last",
     {},
     {{"Name", true}},
     false,
     kWithNulls,
     {{"pear", 1}, {"fig", 4}, {"apple", 3}, {"apple", 6}, {"", 2}, {"", 5}}},
    {"descending integer, then ascending text",
     {},
     {{"Qty", true}, {"Name", false}},
     false,
     {{"x", -3}, {"b", 5}, {"a", 5}, {"c", 0}, {"d", -3}, {"e", 100000}},
     {{"e", 100000}, {"a", 5}, {"b", 5}, {"c", 0}, {"d", -3}, {"x", -3}}},
    {"case-sensitive bytes",
     {},
     {{"Name", false}},
     false,
     kMixedCase,
     {{"Apple", 2}, {"BANANA", 5}, {"Cherry", 4}, {"apple", 3}, {"banana", 1}}},
    {"case-insensitive",
     {},
     {{"Name", false}},
     true,
     kMixedCase,
     {{"Apple", 2}, {"apple", 3}, {"banana", 1}, {"BANANA", 5}, {"Cherry", 4}}},
    {"no language: byte order",
     {},
     {{"Name", false}},
     false,
     kFruit,
     {{"Affe", 3}, {"Apfel", 4}, {"Birne", 5}, {"Zebra", 1}, {"Äpfel", 2}}},
    {"German: accents ignored",
     {.language = kGerman},
     {{"Name", false}},
     false,
     kFruit,
     {{"Affe", 3}, {"Äpfel", 2}, {"Apfel", 4}, {"Birne", 5}, {"Zebra", 1}}},
    {"German phone book: Ä as Ae",
     {.language = kGerman, .sortId = kPhoneBook},
     {{"Name", false}},
     false,
     kFruit,
     {{"Äpfel", 2}, {"Affe", 3}, {"Apfel", 4}, {"Birne", 5}, {"Zebra", 1}}},
    {"German descending",
     {.language = kGerman},
     {{"Name", true}},
     false,
     kFruit,
     {{"Zebra", 1}, {"Birne", 5}, {"Äpfel", 2}, {"Apfel", 4}, {"Affe", 3}}},
    {"German case-insensitive",
     {.language = kGerman},
     {{"Name", false}},
     true,
     {{"apfel", 1}, {"Birne", 2}, {"Apfel", 3}, {"birne", 4}},
     {{"apfel", 1}, {"Apfel", 3}, {"Birne", 2}, {"birne", 4}}},
};

class SortOrderTest : public ::testing::TestWithParam<SortPath> {};

TEST_P(SortOrderTest, OrdersByTheKeyThenById) {
    for (const OrderCase& sortCase : kOrderCases) {
        SCOPED_TRACE(sortCase.label);
        // A new fixture for each case: the rows moved aside by Ready and the lowered run size
        // belong to the fixture and would carry over.
        SortFixture table;
        table.CreateTable(sortCase.options);
        table.AddRows(sortCase.input);
        table.Ready(GetParam());
        TSortRequest request = table.SortBy(sortCase.keys);
        request.CaseInsensitive = sortCase.caseInsensitive;
        table.Sort(request);
        EXPECT_EQ(NamesAndQuantities(table.Rows()), sortCase.expected);
        EXPECT_TRUE(table.RunFiles().empty());
    }
}

// Two numbers are told apart here: the record number, rewritten to match the new position, and the
// id, which stays with the record.
TEST_P(SortOrderTest, RenumbersFromOneAndKeepsEveryRecord) {
    SortFixture table;
    table.CreateTable();
    table.AddRows(kTies);
    table.Ready(GetParam());
    table.Sort(table.SortBy({{"Name", true}}));
    EXPECT_EQ(table.File().CachedCount(), 0) << "the cache no longer matches the file";
    EXPECT_EQ(table.File().NextRecord(), 13);
    EXPECT_EQ(table.DataAreaEnd(),
              static_cast<std::int64_t>(DataAreaOffset(table.File().FieldCount())) +
                  12 * std::int64_t{table.File().RecordSize()});
    // Read from the stored bytes of each record, since the position alone would not show an old
    // number left in the image.
    for (std::int32_t n = 1; n <= 12; ++n) EXPECT_EQ(table.StoredNumber(n), n);
    // Descending by name puts the c rows first, still by ascending id: 5, 8, 11. The front row
    // therefore has id 5 although its record number is now 1.
    EXPECT_EQ(table.Rows().front(), (Row{"c", 5, 0, 0, 5}));
}

TEST_P(SortOrderTest, AutoIncrementFieldSortsByTheRecordId) {
    SortFixture table;
    table.CreateTable();
    table.AddRows(kTies);
    table.Ready(GetParam());
    TSortRequest request;
    // The id is part of the record itself and has no descriptor among the table's fields, so
    // SortBy can't supply one and it is put together here.
    TFieldDescriptor id;
    id.FieldName = "Id";
    id.FieldType = fldInteger;
    id.SubType = fldstAutoInc;
    id.StoredSize = 4;
    id.Offset = kRecordIdOffset;
    id.Descending = true;
    request.Fields = {id};
    table.Sort(request);
    std::vector<std::int32_t> ids;
    for (const Row& row : table.Rows()) ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
}

INSTANTIATE_TEST_SUITE_P(EveryPath, SortOrderTest,
                         ::testing::Values(SortPath::Cached, SortPath::Runs, SortPath::RowBatches),
                         PathName);

// ---- DISTINCT and group folding --------------------------------------------------------------

// 60 rows over 30 names: with runs of 5 records the merge has 12 runs and an output buffer of
// 12 rows, fewer than the groups, so the buffer is written while groups are still to come.
std::vector<NameQty> RandomRows() {
    // The standard fixes the output of mt19937 for a given seed, so the rows are the same on each
    // platform. Taking the remainder avoids the standard distributions, whose results may differ
    // between libraries.
    std::mt19937 random(7);
    std::vector<NameQty> rows;
    for (int i = 0; i < 60; ++i) {
        const auto name = static_cast<int>(random() % 30);
        rows.emplace_back((name < 10 ? "N0" : "N") + std::to_string(name),
                          static_cast<std::int32_t>(random() % 20) + 1);
    }
    return rows;
}

struct GroupQuery {
    SortFixture* table = nullptr;
    std::int32_t minTotal = 0;
    bool havingRefusesAll = false;
    int accumulateCallsBeforeFailure = -1;
    int finishCalls = 0;
    std::size_t mostRunFiles = 0;
};

// Called for each record of a group, with first set for the one that opens it, so that Total and
// Count start afresh and are not added to. Quantities 2 and 8 give Total 2, then 10, and Count 1,
// then 2. Name and Qty are not written, so the row keeps those of the first record.
void AccumulateGroupRow(void* query, bool first, std::uint8_t* source, std::uint8_t* target) {
    auto& group = *static_cast<GroupQuery*>(query);
    if (group.accumulateCallsBeforeFailure == 0) RaiseEngineError(errSql, "RESULT");
    if (group.accumulateCallsBeforeFailure > 0) --group.accumulateCallsBeforeFailure;
    group.mostRunFiles = std::max(group.mostRunFiles, group.table->RunFiles().size());
    SortFixture& table = *group.table;
    const std::span<std::uint8_t> row(target, table.File().RecordSize());
    const std::span<const std::uint8_t> added(source, table.File().RecordSize());
    const std::int32_t qty = GetInt(added, table.Field("Qty"));
    PutInt(row, table.Field("Total"), first ? qty : GetInt(row, table.Field("Total")) + qty);
    PutInt(row, table.Field("Count"), first ? 1 : GetInt(row, table.Field("Count")) + 1);
}

void FinishAverages(void* query, std::uint8_t*) {
    ++static_cast<GroupQuery*>(query)->finishCalls;
}

bool HavingTotal(void* query, std::uint8_t* row) {
    auto& group = *static_cast<GroupQuery*>(query);
    const std::span<const std::uint8_t> image(row, group.table->File().RecordSize());
    // Relies on the Total that accumulation left in the row. The limit itself passes: with
    // minTotal 15 a total of 15 stays and 14 goes.
    return !group.havingRefusesAll && GetInt(image, group.table->Field("Total")) >= group.minTotal;
}

TSortRequest GroupByName(SortFixture& table, GroupQuery& query) {
    query.table = &table;
    TSortRequest request = table.SortBy({{"Name", false}});
    request.GroupFolding = true;
    request.Accumulate = AccumulateGroupRow;
    request.Finish = FinishAverages;
    request.FinishOn = true;
    request.Having = HavingTotal;
    request.HavingOn = true;
    request.Query = &query;
    return request;
}

struct Group {
    std::int32_t total = 0;
    std::int32_t count = 0;
    std::int32_t firstId = 0;
    std::int32_t firstQty = 0;
};

// Works out the groups without the engine. The map yields names in byte order, as a sort without a
// language does, so the tests build the expected rows by walking it. The rows (x, 3), (y, 5), (x,
// 4) give x a total of 7, a count of 2, first id 1 and first quantity 3.
std::map<std::string, Group> Groups(const std::vector<NameQty>& rows) {
    std::map<std::string, Group> groups;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Group& group = groups[rows[i].first];
        if (group.count == 0) {
            group.firstId = static_cast<std::int32_t>(i + 1);
            group.firstQty = rows[i].second;
        }
        group.total += rows[i].second;
        ++group.count;
    }
    return groups;
}

class SortFoldingTest : public ::testing::TestWithParam<SortPath> {
protected:
    // The file ends after the records kept, which the index file counts as the active ones.
    static void ExpectShortenedTo(SortFixture& table, std::int32_t kept) {
        // Three separate measures of the length have to agree. With kept at 0 the next record is
        // number 1 and the file ends where the record area starts.
        EXPECT_EQ(table.File().NextRecord(), kept + 1);
        EXPECT_EQ(table.IndexFile().RecordCount(), kept);
        EXPECT_EQ(table.DataAreaEnd(),
                  static_cast<std::int64_t>(DataAreaOffset(table.File().FieldCount())) +
                      static_cast<std::int64_t>(kept) * table.File().RecordSize());
    }
};

TEST_P(SortFoldingTest, DistinctKeepsTheFirstRecordOfEachKey) {
    for (const bool scrambled : {false, true}) {
        SCOPED_TRACE(scrambled ? "scrambled" : "plain");
        SortFixture table;
        table.CreateTable({.scrambled = scrambled});
        const std::vector<NameQty> input = RandomRows();
        table.AddRows(input);
        table.Ready(GetParam());
        TSortRequest request = table.SortBy({{"Name", false}});
        // No callback is set, so Total and Count stay zero and each kept row is the first record
        // of its name, the one with the lowest id.
        request.Distinct = true;
        table.Sort(request);

        std::vector<Row> expected;
        for (const auto& [name, group] : Groups(input))
            expected.push_back({name, group.firstQty, 0, 0, group.firstId});
        EXPECT_EQ(table.Rows(), expected);
        ExpectShortenedTo(table, static_cast<std::int32_t>(expected.size()));
        EXPECT_TRUE(table.RunFiles().empty());
    }
}

TEST_P(SortFoldingTest, GroupFoldingSumsEachGroupAndHavingDropsSome) {
    for (const bool scrambled : {false, true}) {
        SCOPED_TRACE(scrambled ? "scrambled" : "plain");
        SortFixture table;
        table.CreateTable({.scrambled = scrambled});
        const std::vector<NameQty> input = RandomRows();
        table.AddRows(input);
        table.Ready(GetParam());
        GroupQuery query;
        query.minTotal = 15;
        table.Sort(GroupByName(table, query));

        const std::map<std::string, Group> groups = Groups(input);
        std::vector<Row> expected;
        for (const auto& [name, group] : groups)
            if (group.total >= query.minTotal)
                expected.push_back({name, group.firstQty, group.total, group.count, group.firstId});
        ASSERT_LT(expected.size(), groups.size()) << "HAVING must drop some groups";
        EXPECT_EQ(table.Rows(), expected);
        // Finish runs once for each group, those that Having drops included, so the count is that
        // of all groups and not of the rows kept.
        EXPECT_EQ(query.finishCalls, static_cast<int>(groups.size()));
        ExpectShortenedTo(table, static_cast<std::int32_t>(expected.size()));
        EXPECT_TRUE(table.RunFiles().empty());
    }
}

TEST_P(SortFoldingTest, HavingThatRemovesEveryGroupLeavesAnEmptyTable) {
    SortFixture table;
    table.CreateTable();
    table.AddRows(RandomRows());
    table.Ready(GetParam());
    GroupQuery query;
    query.havingRefusesAll = true;
    table.Sort(GroupByName(table, query));
    EXPECT_TRUE(table.Rows().empty());
    ExpectShortenedTo(table, 0);
}

TEST_P(SortFoldingTest, GroupsOfTheLanguageFoldCaseInsensitively) {
    SortFixture table;
    table.CreateTable({.language = kGerman});
    // The quantities are powers of two, so a total shows exactly which rows were folded: 21 is 1 +
    // 4 + 16 and 10 is 2 + 8.
    table.AddRows({{"birne", 1}, {"Apfel", 2}, {"BIRNE", 4}, {"apfel", 8}, {"Birne", 16}});
    table.Ready(GetParam());
    GroupQuery query;
    TSortRequest request = GroupByName(table, query);
    request.CaseInsensitive = true;
    table.Sort(request);
    // Each row keeps the spelling, quantity and id of the first record of its group, so birne
    // stays lower-case and Apfel capitalised.
    EXPECT_EQ(table.Rows(), (std::vector<Row>{{"Apfel", 2, 10, 2, 2}, {"birne", 1, 21, 3, 1}}));
}

INSTANTIATE_TEST_SUITE_P(EveryPath, SortFoldingTest,
                         ::testing::Values(SortPath::Cached, SortPath::Runs, SortPath::RowBatches),
                         PathName);

}  // namespace
}  // namespace koralind::engine::sort_testing

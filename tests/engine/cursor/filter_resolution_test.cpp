#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/filter_columns.h"
#include "engine/expr/expression_evaluator.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_table.h"
#include "tests/engine/cursor/filter_fixture.h"

namespace koralind::engine::cursor_testing {
namespace {

class FilterResolutionTest : public FilterFixture {};

// A filter's records never depend on the indexes the table has: the index paths, ascending and
// descending, give what the record-by-record evaluation gives, NULLs included (an ordering
// comparison sees a NULL as its zero bytes), with and without the complement of large ranges.
TEST_F(FilterResolutionTest, SameRecordsWithAndWithoutIndexes) {
    struct Case {
        const char* text;
        std::uint8_t indexedLevel;
        std::vector<std::int32_t> ids;
    };
    const std::vector<Case> cases = {
        {"Qty > 5", foFull, {2, 5, 9, 10}},
        {"5 < Qty", foFull, {2, 5, 9, 10}},
        {"5 >= Qty", foFull, {1, 3, 4, 6, 7, 8, 11}},
        {"Qty < 5", foFull, {1, 3, 6, 7, 8, 11}},
        {"Qty <= 0", foFull, {3, 6, 7, 8}},
        {"Qty >= 5", foFull, {2, 4, 5, 9, 10}},
        {"Qty > -1", foFull, {1, 2, 3, 4, 5, 7, 8, 9, 10, 11}},
        {"Qty = 5", foFull, {4}},
        {"Qty <> 5", foFull, {1, 2, 3, 5, 6, 7, 8, 9, 10, 11}},
        {"Qty IS NULL", foFull, {3, 8}},
        {"Qty IS NOT NULL", foFull, {1, 2, 4, 5, 6, 7, 9, 10, 11}},
        {"Qty > 5.5", foNone, {2, 5, 9, 10}},
        {"Qty BETWEEN 3 AND 7", foFull, {1, 2, 4, 10}},
        {"Qty BETWEEN -5 AND 0", foFull, {3, 6, 7, 8}},
        {"Qty NOT BETWEEN 3 AND 7", foFull, {3, 5, 6, 7, 8, 9, 11}},
        {"Qty IN (1, 5, 12)", foFull, {4, 9, 11}},
        {"Qty NOT IN (1, 5)", foFull, {1, 2, 3, 5, 6, 7, 8, 9, 10}},
        {"Qty IN (12, 1, 5, 1)", foFull, {4, 9, 11}},
        {"Qty IN (-4, 0, 1, 3, 5, 6, 7, 9, 12)", foFull, {1, 2, 4, 5, 6, 7, 9, 10, 11}},
        {"Qty IN (2, 4, 8, 100)", foFull, {}},
        {"Qty IN (-9, 3, 8, 9, 13)", foFull, {1, 5}},
        {"Qty NOT IN (12, 0, 5)", foFull, {1, 2, 3, 5, 6, 8, 10, 11}},
        {"Name IN ('pear', 'apple', 'zzz')", foFull, {1, 4}},
        {"Qty IN (NULL, 5)", foFull, {3, 4, 8}},
        {"Qty NOT IN (NULL, 5)", foFull, {1, 2, 5, 6, 7, 9, 10, 11}},
        {"Qty IN (-4, +7, 3.0)", foFull, {1, 2, 6}},
        {"Qty IN (5.5, 3)", foNone, {1}},
        {"Qty IN (1, 1, 1)", foFull, {11}},
        {"Qty NOT IN (-4.0, 12e0, NULL)", foFull, {1, 2, 4, 5, 7, 10, 11}},
        {"Name IN ('Pear', NULL, 'apple')", foFull, {3, 4, 5, 6, 7, 9, 10, 11}},
        {"Name NOT IN ('Plum', 'peach')", foFull, {1, 3, 4, 5, 6, 7, 9, 10, 11}},
        {"NOT (Qty > 5)", foFull, {1, 3, 4, 6, 7, 8, 11}},
        {"Qty > 6 OR Qty < 0", foFull, {2, 5, 6, 9}},
        {"Qty > 4 AND A = 1", foFull, {4, 10}},
        {"Qty + 0 > 4 AND A = 1", foPartial, {4, 10}},
        {"Qty > 0 AND Qty <= 6", foFull, {1, 4, 10, 11}},
        {"Qty > 6 AND Qty > 4", foFull, {2, 5, 9}},
        {"Qty >= 5 AND Qty < 5", foFull, {}},
        {"Qty <= 6 AND Qty >= -4", foFull, {1, 3, 4, 6, 7, 8, 10, 11}},
        {"Qty BETWEEN 0 AND 9 AND Qty < 6", foFull, {1, 3, 4, 7, 8, 11}},
        {"Qty = 5 AND Qty >= 5", foFull, {4}},
        {"Qty > 6 OR B = 1", foNone, {2, 3, 5, 8, 9, 11}},
        {"Name = 'pear'", foFull, {1}},
        {"Name <> 'pear'", foFull, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"Name > 'pea'", foFull, {1, 8}},
        {"Name < 'pear'", foFull, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"Name IS NULL", foFull, {3, 5, 6, 7, 9, 10}},
        {"Name IS NOT NULL", foFull, {1, 2, 4, 8, 11}},
        {"Name = 'pe*'", foFull, {1, 8}},
        {"Name > 'a' AND Name < 'pear'", foFull, {4, 8}},
        {"Name = 'pe*' AND Name < 'pear'", foFull, {8}},
        {"Name LIKE 'P%'", foFull, {2, 11}},
        {"Name = 'pearl and more'", foNone, {}},
        {"UPPER(Name) = 'PEAR'", foFull, {1, 11}},
        {"UPPER(Name) = 'Pear'", foNone, {}},
        {"UPPER(Name) > 'PEAR'", foFull, {2}},
    };
    for (const bool complement : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.text) + (complement ? " (complement)" : ""));
            auto indexed = Open("INDEXED");
            auto down = Open("DOWN");
            auto plain = Open("PLAIN");
            TFilter* onIndex = Activate(*indexed, c.text, complement);
            TFilter* onDescending = Activate(*down, c.text, complement);
            TFilter* onRecords = Activate(*plain, c.text, complement);
            EXPECT_EQ(onIndex->OptimizeLevel(), c.indexedLevel);
            EXPECT_EQ(onDescending->OptimizeLevel(), c.indexedLevel);
            EXPECT_EQ(onRecords->OptimizeLevel(), foNone);
            EXPECT_EQ(Sorted(VisibleIds(*indexed)), c.ids);
            EXPECT_EQ(Sorted(VisibleIds(*down)), c.ids);
            EXPECT_EQ(Sorted(VisibleIds(*plain)), c.ids);
            EXPECT_EQ(indexed->GetRecordCount(), static_cast<std::int32_t>(c.ids.size()));
        }
    }
}

// A filter's case-insensitive option leaves IN as it was: its items compare with their case.
TEST_F(FilterResolutionTest, InListsCompareCaseUnderTheCaseInsensitiveOption) {
    for (const char* table : {"INDEXED", "DOWN", "PLAIN"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(FilteredIds(*tables_, table, "Name IN ('PEAR', 'apple')", true),
                  (std::vector<std::int32_t>{4}));
        EXPECT_EQ(FilteredIds(*tables_, table, "Name NOT IN ('pear', 'Plum')", true),
                  (std::vector<std::int32_t>{3, 4, 5, 6, 7, 8, 9, 10, 11}));
    }
}

TEST_F(FilterResolutionTest, IndexedComparisonReadsNoRecord) {
    for (const char* text : {"Qty > 5", "Name IS NULL", "Qty IN (1, 5)", "Qty BETWEEN 1 AND 6"}) {
        SCOPED_TRACE(text);
        auto cursor = Open("INDEXED");
        const std::int64_t before = cursor->FilterRecordReads();
        Activate(*cursor, text);
        EXPECT_EQ(cursor->FilterRecordReads(), before);
    }
}

TEST_F(FilterResolutionTest, UnindexedConditionReadsEveryCandidate) {
    auto cursor = Open("INDEXED");
    const std::int64_t before = cursor->FilterRecordReads();
    TFilter* filter = Activate(*cursor, "Qty + 1 > 6");
    EXPECT_EQ(filter->OptimizeLevel(), foNone);
    EXPECT_EQ(cursor->FilterRecordReads() - before, 11);
    EXPECT_EQ(Sorted(VisibleIds(*cursor)), (std::vector<std::int32_t>{2, 5, 9, 10}));
}

// The indexed operand goes first, whichever side it was written on, and the other one reads
// only the records it left: the six with A = 1.
TEST_F(FilterResolutionTest, PartialAndReadsOnlyTheCandidatesOfItsIndexedOperand) {
    for (const char* text : {"A = 1 AND B + 0 = 2", "B + 0 = 2 AND A = 1"}) {
        SCOPED_TRACE(text);
        auto cursor = Open("INDEXED");
        const std::int64_t before = cursor->FilterRecordReads();
        TFilter* filter = Activate(*cursor, text);
        EXPECT_EQ(filter->OptimizeLevel(), foPartial);
        EXPECT_EQ(cursor->FilterRecordReads() - before, 6);
        EXPECT_EQ(Sorted(VisibleIds(*cursor)), (std::vector<std::int32_t>{1, 4, 6, 10}));
    }
}

// However the conditions no index answers stand among the ANDs, one read of the six records
// A = 1 leaves decides them all: they are not read once for each.
TEST_F(FilterResolutionTest, ConditionsNoIndexAnswersShareOneRead) {
    for (const char* text : {"A = 1 AND B + 0 = 2 AND Qty + 0 > 0",
                             "Qty + 0 > 0 AND A = 1 AND B + 0 = 2",
                             "B + 0 = 2 AND Qty + 0 > 0 AND A = 1 AND Name IS NOT NULL"}) {
        SCOPED_TRACE(text);
        auto cursor = Open("INDEXED");
        auto plain = Open("PLAIN");
        const std::int64_t before = cursor->FilterRecordReads();
        TFilter* filter = Activate(*cursor, text);
        Activate(*plain, text);
        EXPECT_EQ(filter->OptimizeLevel(), foPartial);
        EXPECT_EQ(cursor->FilterRecordReads() - before, 6);
        EXPECT_EQ(Sorted(VisibleIds(*cursor)), Sorted(VisibleIds(*plain)));
        // The regrouped tree still knows each node's parent.
        std::vector<const TExpToken*> pending = {filter->Tree()};
        while (!pending.empty()) {
            const TExpToken* node = pending.back();
            pending.pop_back();
            for (const TExpToken* child : {node->First, node->Second, node->Third}) {
                if (child == nullptr) continue;
                EXPECT_EQ(child->Parent, node) << child->Text;
                pending.push_back(child);
            }
        }
    }
}

TEST_F(FilterResolutionTest, FilterLevelOfTheListCombinesEveryFilter) {
    auto cursor = Open("INDEXED");
    EXPECT_EQ(cursor->GetFilterOptimizeLevel(), foNone);
    AddText(*cursor, "Qty > 5");
    EXPECT_EQ(cursor->GetFilterOptimizeLevel(), foFull);
    AddText(*cursor, "B = 1");
    EXPECT_EQ(cursor->GetFilterOptimizeLevel(), foPartial);
    auto plain = Open("PLAIN");
    AddText(*plain, "Qty > 5");
    EXPECT_EQ(plain->GetFilterOptimizeLevel(), foNone);
}

// The planner's counting: a range holding more than 90% of the records is not worth the
// index below an operator; at the top, or without counting, it still is. The index pages it
// reads leave no read lock behind, on which the table's writers would wait.
TEST_F(FilterResolutionTest, CountingDropsRangesCoveringAlmostTheWholeTable) {
    auto cursor = Open("INDEXED");
    TExpToken* wide = AddText(*cursor, "Qty IS NOT NULL OR Qty IS NULL")->Tree();
    ASSERT_EQ(wide->Operator, opOr);
    EXPECT_EQ(cursor->GetOptimizeLevel(opNone, wide, true), foFull);
    TExpToken* almostAll = AddText(*cursor, "A > 0")->Tree();
    EXPECT_EQ(cursor->GetOptimizeLevel(opAnd, almostAll, false), foFull);
    EXPECT_EQ(cursor->GetOptimizeLevel(opAnd, almostAll, true), foNone);
    TExpToken* few = AddText(*cursor, "Qty > 5")->Tree();
    EXPECT_EQ(cursor->GetOptimizeLevel(opAnd, few, true), foFull);
    EXPECT_FALSE(cursor->Table()->ReadLockHeld());
}

TEST_F(FilterResolutionTest, ResultTableCursorOptimisesNothingUnlessItKeepsIndexes) {
    auto cursor = Open("INDEXED");
    cursor->SetResultTable(true);
    EXPECT_EQ(AddText(*cursor, "Qty > 5")->OptimizeLevel(), foNone);
    cursor->SetResultTable(false);
    EXPECT_EQ(AddText(*cursor, "Qty > 5")->OptimizeLevel(), foFull);
}

// Resolving a filter through an index is internal to the filter: the cursor's own index, range
// and position stay as they were.
TEST_F(FilterResolutionTest, ResolvingKeepsTheCursorsIndexRangeAndPosition) {
    auto cursor = Open("INDEXED");
    cursor->SetIndexNumber(kByQtyDown);
    const TDataFile& file = cursor->Table()->DataFile();
    const std::vector<std::uint8_t> high = MakeRecord(file, {0, 9});
    const std::vector<std::uint8_t> low = MakeRecord(file, {0, 0});
    cursor->SetRange(false, high.data(), 1, low.data(), 1);
    std::vector<std::uint8_t> buffer(cursor->GetRecordSize());
    cursor->First();
    ASSERT_EQ(cursor->Next(buffer.data()), 0);
    ASSERT_EQ(cursor->Next(buffer.data()), 0);
    ASSERT_EQ(IntegerOf(file, buffer.data(), kId), 2);
    Activate(*cursor, "Name IS NULL OR A = 2");
    EXPECT_EQ(cursor->GetIndexNumber(), kByQtyDown);
    EXPECT_TRUE(cursor->RangeActive());
    ASSERT_EQ(cursor->GetCurrentRecord(buffer.data(), false), 0);
    EXPECT_EQ(IntegerOf(file, buffer.data(), kId), 2);
    EXPECT_EQ(VisibleIds(*cursor), (std::vector<std::int32_t>{5, 2, 10, 11, 7}));
}

// A collated language orders text by its own rules, where a byte-wise neighbour of a value means
// nothing: the index must still give the records the evaluator gives.
class CollatedFilterTest : public ::testing::TestWithParam<bool> {
protected:
    static constexpr std::uint16_t kGerman = 0x0407;

    void SetUp() override {
        for (const bool indexed : {true, false}) {
            TableLayout layout;
            layout.Fields = {IntegerField(1, "Id"), StringField(2, "Name", 12)};
            if (indexed) layout.Secondaries = {IndexLayout("ByName", {2}, false, GetParam())};
            layout.LanguageID = kGerman;
            const std::string name = indexed ? "WORDS" : "WORDSPLAIN";
            tables_.Create(name, layout);
            const std::vector<TestValue> words = {
                std::string("bar"), std::string("B\xC3\xA4r"), std::string("Bar"),
                std::string("baz"), std::string("apfel"),      std::string("\xC3\x84pfel"),
                TestValue{},        std::string("b"),          std::string("bara")};
            std::int32_t id = 0;
            for (const TestValue& word : words) tables_.Add(name, {++id, word});
        }
    }

    std::vector<std::int32_t> Filtered(const std::string& table, std::string_view text,
                                       std::uint8_t& level) {
        TDataCursor cursor(tables_.Directory());
        cursor.SetInMemory(true);
        cursor.SetTableName(table);
        cursor.Open();
        TFilter* filter = cursor.AddFilter({.Text = text});
        cursor.ActivateFilter(filter);
        level = filter->OptimizeLevel();
        return Sorted(VisibleIds(cursor));
    }

    CursorTables tables_{true};
};

TEST_P(CollatedFilterTest, SameRecordsWithAndWithoutTheIndex) {
    for (const char* text :
         {"Name > 'bar'", "Name < 'bar'", "Name >= 'B\xC3\xA4r'", "Name <= 'b'", "Name = 'bar'",
          "Name <> 'bar'", "Name BETWEEN 'a' AND 'bar'", "Name IS NULL", "Name > 'a'"}) {
        SCOPED_TRACE(text);
        std::uint8_t indexedLevel = foNone;
        std::uint8_t plainLevel = foNone;
        const std::vector<std::int32_t> onIndex = Filtered("WORDS", text, indexedLevel);
        EXPECT_EQ(indexedLevel, foFull);
        EXPECT_EQ(onIndex, Filtered("WORDSPLAIN", text, plainLevel));
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, CollatedFilterTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Descending" : "Ascending"; });

// The longest text a field holds, which with its terminating zero nearly fills a node's buffer.
const std::string kLongestText(250, 'x');
const std::string kLongestTextChangedLast = std::string(249, 'x') + "y";

// A filter's column values are read into nodes that earlier records already filled: a value of
// full length followed by shorter ones, and NULLs between them, must each read as themselves.
class FilterColumnsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TableLayout layout;
        layout.Fields = {IntegerField(1, "Id"), StringField(2, "T", 250)};
        tables_.Create("LONGTEXT", layout);
        const std::vector<TestValue> texts = {
            kLongestText,      std::string("x"), TestValue{},    kLongestTextChangedLast,
            std::string("xx"), kLongestText,     std::string("")};
        std::int32_t id = 0;
        for (const TestValue& text : texts) tables_.Add("LONGTEXT", {++id, text});
    }

    std::vector<std::int32_t> Filtered(const std::string& text, bool caseInsensitive) {
        return FilteredIds(tables_, "LONGTEXT", text, caseInsensitive);
    }

    CursorTables tables_{true};
};

TEST_F(FilterColumnsTest, ShorterValuesAfterAFullLengthOneReadAsThemselves) {
    struct Case {
        std::string text;
        bool caseInsensitive;
        std::vector<std::int32_t> ids;
    };
    const std::vector<Case> cases = {
        {"T = 'x'", false, {2}},
        {"T = 'xx'", false, {5}},
        {"T = '" + kLongestText + "'", false, {1, 6}},
        {"T = '" + kLongestTextChangedLast + "'", false, {4}},
        {"T = '" + kLongestText + "x'", false, {}},
        {"T = 'X'", true, {2}},
        {"T = 'XX*'", true, {1, 4, 5, 6}},
        {"T LIKE 'x%'", false, {1, 2, 4, 5, 6}},
        {"T LIKE '%y'", false, {4}},
        {"T LIKE '_'", false, {2}},
        {"UPPER(T) = 'XX'", false, {5}},
        {"T || 'z' = 'xz'", false, {2}},
        {"T IS NULL", false, {3, 7}},
        {"T <> 'x'", false, {1, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(Filtered(c.text, c.caseInsensitive), c.ids);
    }
}

constexpr std::uint16_t kGermanLanguage = 1031;

// The ids, ascending, of the records the evaluator passes: every visible record of an
// unfiltered walk, the filter's prepared condition evaluated on it.
std::vector<std::int32_t> EvaluatorIds(TDataCursor& cursor, const TFilter& filter) {
    TFilterColumns columns(cursor, *cursor.Table());
    const TDataFile& file = cursor.Table()->DataFile();
    std::vector<std::int32_t> ids;
    std::vector<std::uint8_t> buffer(cursor.GetRecordSize());
    cursor.First();
    while (cursor.Next(buffer.data()) == 0) {
        const ExpTokenPtr verdict = EvaluateExpression(*filter.Tree(), buffer.data(), &columns,
                                                       file.LanguageID(), file.SortID());
        if (ConditionHolds(*verdict)) ids.push_back(IntegerOf(file, buffer.data(), kId));
    }
    return Sorted(ids);
}

// The items tables on disk, without indexes, so that every filter is a scan: of bytes where
// the comparisons allow, of the evaluator otherwise.
class FilterScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        tables_ = std::make_unique<CursorTables>(false);
        CreateItemsTables(*tables_);
        TableLayout german = ItemsLayout(ItemsIndexes::None);
        german.LanguageID = kGermanLanguage;
        tables_->Create("GERMAN", german);
        for (const Row& row : kRows) {
            const std::int32_t number =
                tables_->Add("GERMAN", {row.id, row.qty, row.name, row.a, row.b});
            if (row.id == kDeletedId) tables_->Delete("GERMAN", number);
        }
        for (const char* table : {"PLAIN", "GERMAN"})
            tables_->Add(table, {std::int32_t(13), std::int32_t(2), std::string("päar"),
                                 std::int32_t(1), std::int32_t(1)});
    }

    std::unique_ptr<TDataCursor> Open(const std::string& table) {
        auto cursor = std::make_unique<TDataCursor>(tables_->Directory());
        cursor->SetTableName(table);
        cursor->Open();
        return cursor;
    }

    // The filter's records against the evaluator's, for each text and case option.
    void ExpectEvaluatorsRecords(const std::string& table, const std::vector<const char*>& texts) {
        for (const char* text : texts) {
            for (const bool caseInsensitive : {false, true}) {
                std::unique_ptr<TDataCursor> cursor = Open(table);
                TFilter* filter =
                    cursor->AddFilter({.Text = text, .CaseInsensitive = caseInsensitive});
                cursor->ActivateFilter(filter);
                const std::vector<std::int32_t> scanned = Sorted(VisibleIds(*cursor));
                cursor->DeactivateFilter(filter);
                EXPECT_EQ(scanned, EvaluatorIds(*cursor, *filter))
                    << table << ": " << text << (caseInsensitive ? " (case-insensitive)" : "");
            }
        }
    }

    std::unique_ptr<CursorTables> tables_;
};

const std::vector<const char*> kScannedConditions = {
    "Qty = 5",        "Qty <> 5",          "Qty < 0",         "Qty > 5",
    "Qty <= 0",       "Qty >= 5",          "Qty = 5.0",       "Qty > 5.5",
    "Qty < 70000",    "Qty > -1 AND A = 1", "A = 1 AND B = 2 AND Qty > 0",
    "Name = 'pear'",  "Name <> 'pear'",    "Name < 'pear'",   "Name > 'Pear'",
    "Name >= ''",     "Name = ''",         "Name = 'pe*'",    "Name = 'PEAR'",
    "Name = 'pear' AND Qty > 0",           "Qty > 4 AND Qty + 0 < 10",
    "Qty > 0 AND Name = 'Pe*'",            "Qty > 6 OR B = 1", "NOT (Qty > 5)",
    "Name = 'PÄAR'",              "Name <> 'PEAR' AND Qty > 0",
};

// NULL columns, deleted records, integer and text types (a text beyond ASCII among them), constants of another type, partial
// and case-insensitive comparisons, and AND with parts the evaluator keeps.
TEST_F(FilterScanTest, ScansPassWhatTheEvaluatorPasses) {
    ExpectEvaluatorsRecords("PLAIN", kScannedConditions);
}

// A collated language compares texts otherwise than by their bytes.
TEST_F(FilterScanTest, ACollatedLanguageKeepsItsOrder) {
    ExpectEvaluatorsRecords("GERMAN", kScannedConditions);
}

// Records of an open transaction live only in the cache: a new one beyond the file's end and
// a changed one whose file image is stale.
TEST_F(FilterScanTest, ScansSeeRecordsOnlyInTheCache) {
    std::unique_ptr<TDataCursor> writer = Open("PLAIN");
    tables_->Directory().StartTransaction();
    std::vector<std::uint8_t> added =
        MakeRecord(writer->Table()->DataFile(),
                   {std::int32_t(20), std::int32_t(5), std::string("pear"), std::int32_t(1),
                    std::int32_t(2)});
    writer->InsertRecord(added.data(), false);
    std::vector<std::uint8_t> changed(writer->GetRecordSize());
    writer->First();
    while (writer->Next(changed.data()) == 0)
        if (IntegerOf(writer->Table()->DataFile(), changed.data(), kId) == 1) break;
    const std::int32_t five = 5;
    writer->SetField(2, changed.data(), false, reinterpret_cast<const std::uint8_t*>(&five));
    writer->ModifyRecord(changed.data(), false, false);
    for (const char* text : {"Qty = 5", "Qty = 5 AND Name = 'pear'", "Name <> 'pear'"}) {
        std::unique_ptr<TDataCursor> cursor = Open("PLAIN");
        TFilter* filter = cursor->AddFilter({.Text = text});
        cursor->ActivateFilter(filter);
        const std::vector<std::int32_t> scanned = Sorted(VisibleIds(*cursor));
        cursor->DeactivateFilter(filter);
        EXPECT_EQ(scanned, EvaluatorIds(*cursor, *filter)) << text;
    }
    EXPECT_EQ(
        [&] {
            std::unique_ptr<TDataCursor> cursor = Open("PLAIN");
            cursor->ActivateFilter(cursor->AddFilter({.Text = "Qty = 5 AND Name = 'pear'"}));
            return Sorted(VisibleIds(*cursor));
        }(),
        (std::vector<std::int32_t>{1, 20}));
    tables_->Directory().Rollback();
}

}  // namespace
}  // namespace koralind::engine::cursor_testing

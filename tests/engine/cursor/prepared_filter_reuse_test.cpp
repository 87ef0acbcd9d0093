// Cursors of one table that set the same filter text share its parsed, checked and prepared
// tree: each filter must still find what a fresh parse of its own finds, and a cursor whose
// options, language or fields differ must parse the text for itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/cursor/data_cursor.h"
#include "engine/expr/expression_tree.h"
#include "engine/table/data_table.h"
#include "tests/engine/cursor/cursor_test_support.h"
#include "tests/engine/cursor/filter_fixture.h"

namespace koralind::engine::cursor_testing {
namespace {

struct TTextCase {
    const char* Table;
    const char* Text;
    bool CaseInsensitive;
};

std::string Describe(const TTextCase& c) {
    return std::string(c.Table) + ": " + c.Text + (c.CaseInsensitive ? " (case-insensitive)" : "");
}

// The items tables of filter_fixture.h on disk, so that a session of its own parses afresh.
class PreparedFilterReuseTest : public ::testing::Test {
protected:
    void SetUp() override { Refill(); }

    void Refill() {
        tables_ = std::make_unique<CursorTables>(false);
        CreateItemsTables(*tables_);
    }

    std::unique_ptr<TDataCursor> Open(const std::string& table) {
        auto cursor = std::make_unique<TDataCursor>(tables_->Directory());
        cursor->SetTableName(table);
        cursor->Open();
        return cursor;
    }

    static TFilter* Activate(TDataCursor& cursor, const TFilterOptions& options) {
        TFilter* filter = cursor.AddFilter(options);
        cursor.ActivateFilter(filter);
        return filter;
    }

    static TFilterOptions Options(const TTextCase& c) {
        return {.Text = c.Text, .CaseInsensitive = c.CaseInsensitive};
    }

    // What a cursor of a session of its own finds: it shares no tree and no scan with this one.
    std::vector<std::int32_t> FreshIds(const TTextCase& c) {
        CursorTables other(tables_->Folder());
        TDataCursor cursor(other.Directory());
        cursor.SetTableName(c.Table);
        cursor.Open();
        Activate(cursor, Options(c));
        return Sorted(VisibleIds(cursor));
    }

    // A cursor of table whose fields are the table's and a calculated one after them, or only
    // the table's first three.
    std::unique_ptr<TDataCursor> OpenWithOwnFields(const std::string& table, bool calculated) {
        auto cursor = std::make_unique<TDataCursor>(tables_->Directory());
        cursor->SetTableName(table);
        cursor->SetResultTable(true);
        cursor->Open();
        std::vector<TFieldDescriptor> fields(cursor->Table()->TableFields().begin(),
                                             cursor->Table()->TableFields().end());
        if (calculated) {
            fields.push_back(IntegerField(6, "Total"));
            fields.back().Calculated = true;
        } else {
            fields.resize(3);
        }
        cursor->DefineFields(fields);
        return cursor;
    }

    std::unique_ptr<CursorTables> tables_;
};

const TTextCase kCases[] = {
    {"PLAIN", "Qty > 4", false},
    {"INDEXED", "Qty > 4", false},
    {"DOWN", "Qty <= 5", false},
    {"PLAIN", "Name = 'pear'", true},
    {"INDEXED", "Name = 'PE*'", true},
    {"INDEXED", "Name = 'pe*'", false},
    {"PLAIN", "Id IN (1, 3, 5, 9, 11)", false},
    {"INDEXED", "Qty IN (7, 5, -4) OR Name IN ('apple', 'Plum')", false},
    {"INDEXED", "Qty NOT IN (3, 5)", false},
    // The level pass puts the operand an index answers first.
    {"INDEXED", "B + 0 = 2 AND Qty > 4", false},
    {"INDEXED", "(A + 0 = 1 AND B + 0 = 2) AND Qty > 2", false},
    {"PLAIN", "5 < Qty AND NOT (A = 2)", false},
};

TEST_F(PreparedFilterReuseTest, ASecondCursorTakesTheTreeAndFindsWhatAFreshParseFinds) {
    for (const TTextCase& c : kCases) {
        Refill();
        std::unique_ptr<TDataCursor> first = Open(c.Table);
        TFilter* firstFilter = Activate(*first, Options(c));
        const std::vector<std::int32_t> firstIds = VisibleIds(*first);
        TDataTable& table = *first->Table();
        const std::int64_t reuses = table.PreparedFilters().Reuses();

        std::unique_ptr<TDataCursor> second = Open(c.Table);
        TFilter* secondFilter = Activate(*second, Options(c));
        EXPECT_EQ(table.PreparedFilters().Reuses(), reuses + 1) << Describe(c);
        EXPECT_NE(secondFilter->Tree(), firstFilter->Tree()) << Describe(c);
        EXPECT_TRUE(SameExpression(secondFilter->Tree(), firstFilter->Tree())) << Describe(c);
        EXPECT_EQ(secondFilter->OptimizeLevel(), firstFilter->OptimizeLevel()) << Describe(c);
        EXPECT_EQ(VisibleIds(*second), firstIds) << Describe(c);
        EXPECT_EQ(Sorted(firstIds), FreshIds(c)) << Describe(c);
    }
}

// A filter reorders its tree and evaluates into its nodes: the tree kept for the next cursor is
// the prepared one, untouched by the filters that took it.
TEST_F(PreparedFilterReuseTest, TheKeptTreeStaysAsPrepared) {
    const TTextCase c{"INDEXED", "B + 0 = 2 AND Qty > 4", false};
    std::unique_ptr<TDataCursor> first = Open(c.Table);
    TFilter* filter = Activate(*first, Options(c));
    VisibleIds(*first);
    ASSERT_EQ(filter->Tree()->First->Operator, opGreater);
    TDataSession& session = tables_->Session();
    const ExpressionPtr kept = first->Table()->PreparedFilters().Find(
        {.Filter = {.Text = c.Text, .Language = first->GetLanguageID(), .Sort = first->GetSortID()},
         .SessionLanguage = session.LanguageID,
         .SessionSort = session.SortID});
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->First->Operator, opEqual);
    EXPECT_EQ(kept->Second->Operator, opGreater);
    EXPECT_NE(kept->First, filter->Tree()->Second);
    EXPECT_TRUE(SameExpression(kept->First, filter->Tree()->Second));
}

// Each filter evaluates into its own tree: records the two cursors write and test again one
// after the other keep each view what its own scan would find.
TEST_F(PreparedFilterReuseTest, FiltersOfOneTreeTestRecordsApart) {
    const TTextCase c{"PLAIN", "Qty > 4 AND Name IS NULL", false};
    std::unique_ptr<TDataCursor> first = Open(c.Table);
    Activate(*first, Options(c));
    std::unique_ptr<TDataCursor> second = Open(c.Table);
    Activate(*second, Options(c));
    const std::vector<std::vector<TestValue>> inserts = {
        {std::int32_t(20), std::int32_t(8), kNull, std::int32_t(1), std::int32_t(2)},
        {std::int32_t(21), std::int32_t(2), kNull, std::int32_t(1), std::int32_t(2)},
        {std::int32_t(22), std::int32_t(9), std::string("fig"), std::int32_t(1), std::int32_t(2)},
    };
    for (std::size_t i = 0; i < inserts.size(); ++i) {
        TDataCursor& writer = i % 2 == 0 ? *first : *second;
        std::vector<std::uint8_t> record = MakeRecord(writer.Table()->DataFile(), inserts[i]);
        writer.InsertRecord(record.data(), false);
    }
    const std::vector<std::int32_t> expected = FreshIds(c);
    EXPECT_EQ(Sorted(VisibleIds(*first)), expected);
    EXPECT_EQ(Sorted(VisibleIds(*second)), expected);
    EXPECT_NE(std::find(expected.begin(), expected.end(), 20), expected.end());
}

// A cursor with fields of its own reads records of another layout: it neither takes a tree nor
// leaves one, and its filter finds what the table's cursors find.
TEST_F(PreparedFilterReuseTest, ACursorWithFieldsOfItsOwnParsesForItself) {
    const TTextCase c{"PLAIN", "Qty > 4 AND A = 1", false};
    for (const bool calculated : {true, false}) {
        SCOPED_TRACE(calculated ? "a calculated field" : "three of the fields");
        Refill();
        std::unique_ptr<TDataCursor> shared = Open(c.Table);
        Activate(*shared, Options(c));
        TDataTable& table = *shared->Table();
        ASSERT_EQ(table.PreparedFilters().Size(), 1u);

        std::unique_ptr<TDataCursor> own = OpenWithOwnFields(c.Table, calculated);
        Activate(*own, Options(c));
        Activate(*own, {.Text = "Qty IS NOT NULL"});
        EXPECT_EQ(table.PreparedFilters().Reuses(), 0);
        EXPECT_EQ(table.PreparedFilters().Size(), 1u);
        EXPECT_EQ(Sorted(VisibleIds(*own)), FreshIds(c));

        // Nor does its clone, which has its fields.
        std::unique_ptr<TDataCursor> clone = own->CloneCursor();
        Activate(*clone, {.Text = "Qty IS NOT NULL"});
        EXPECT_EQ(table.PreparedFilters().Reuses(), 0);
    }
}

// Each option and the session's language give a tree of their own; the same ones again take
// the one stored for them.
TEST_F(PreparedFilterReuseTest, AnotherOptionOrLanguageParsesAgain) {
    const char* text = "Name = 'pe*'";
    std::unique_ptr<TDataCursor> first = Open("INDEXED");
    Activate(*first, {.Text = text});
    TDataTable& table = *first->Table();
    TDataSession& session = tables_->Session();
    const std::uint16_t language = session.LanguageID;
    const std::uint16_t otherLanguage = language == 0x0407 ? 0x0409 : 0x0407;

    struct TVariant {
        const char* Name;
        TFilterOptions Options;
        std::uint16_t SessionLanguage;
    };
    const TVariant variants[] = {
        {"case-insensitive", {.Text = text, .CaseInsensitive = true}, language},
        {"no partial compare", {.Text = text, .NoPartialCompare = true}, language},
        {"another session language", {.Text = text}, otherLanguage},
    };
    for (const TVariant& variant : variants) {
        session.LanguageID = variant.SessionLanguage;
        const std::size_t stored = table.PreparedFilters().Size();
        std::unique_ptr<TDataCursor> cursor = Open("INDEXED");
        Activate(*cursor, variant.Options);
        EXPECT_EQ(table.PreparedFilters().Reuses(), 0) << variant.Name;
        EXPECT_EQ(table.PreparedFilters().Size(), stored + 1) << variant.Name;
    }
    session.LanguageID = language;

    std::unique_ptr<TDataCursor> again = Open("INDEXED");
    Activate(*again, {.Text = text, .CaseInsensitive = true});
    EXPECT_EQ(table.PreparedFilters().Reuses(), 1);
    EXPECT_EQ(Sorted(VisibleIds(*again)), FreshIds({"INDEXED", text, true}));
    std::unique_ptr<TDataCursor> sensitive = Open("INDEXED");
    Activate(*sensitive, {.Text = text});
    EXPECT_EQ(Sorted(VisibleIds(*sensitive)), FreshIds({"INDEXED", text, false}));
    EXPECT_NE(VisibleIds(*again), VisibleIds(*sensitive));
}

// Only the most recent few texts are kept.
TEST_F(PreparedFilterReuseTest, TheLeastRecentlyUsedTreeGoesFirst) {
    std::unique_ptr<TDataCursor> cursor = Open("PLAIN");
    TDataTable& table = *cursor->Table();
    const auto text = [](std::size_t i) { return "Qty > " + std::to_string(i); };
    for (std::size_t i = 0; i < TPreparedFilterCache::kMaxEntries; ++i)
        cursor->AddFilter({.Text = text(i)});
    cursor->AddFilter({.Text = text(0)});
    cursor->AddFilter({.Text = text(TPreparedFilterCache::kMaxEntries)});
    EXPECT_EQ(table.PreparedFilters().Size(), TPreparedFilterCache::kMaxEntries);
    EXPECT_EQ(table.PreparedFilters().Reuses(), 1);
    cursor->AddFilter({.Text = text(0)});
    EXPECT_EQ(table.PreparedFilters().Reuses(), 2);
    cursor->AddFilter({.Text = text(1)});
    EXPECT_EQ(table.PreparedFilters().Reuses(), 2);
}

// Texts as long as a search's ids: a new one pushes the least recently used out until the texts
// kept fit their bound, whatever the count of entries.
TEST_F(PreparedFilterReuseTest, OnlyTheMostRecentLongTextIsKept) {
    std::unique_ptr<TDataCursor> cursor = Open("PLAIN");
    TPreparedFilterCache& prepared = cursor->Table()->PreparedFilters();
    const std::string padding(TPreparedFilterCache::kMaxTextBytes / 2 + 1, ' ');
    cursor->AddFilter({.Text = "Qty > 1" + padding});
    cursor->AddFilter({.Text = "Qty > 2"});
    EXPECT_EQ(prepared.Size(), 2u);
    cursor->AddFilter({.Text = "Qty > 3" + padding});
    EXPECT_EQ(prepared.Size(), 2u);
    cursor->AddFilter({.Text = "Qty > 2"});
    cursor->AddFilter({.Text = "Qty > 3" + padding});
    EXPECT_EQ(prepared.Reuses(), 2);
    cursor->AddFilter({.Text = "Qty > 1" + padding});
    EXPECT_EQ(prepared.Reuses(), 2);
    EXPECT_EQ(prepared.Size(), 1u);
}

// A text that fails is not kept: every cursor that sets it hears the same error.
TEST_F(PreparedFilterReuseTest, AFailingTextRaisesTheSameErrorEachTime) {
    for (const char* text : {"Weight > 5", "Qty + 1", "Qty > 5 )", "Name = 'abc"}) {
        std::string messages[2];
        for (std::string& message : messages) {
            std::unique_ptr<TDataCursor> cursor = Open("PLAIN");
            EXPECT_EQ(CodeOf([&] { cursor->AddFilter({.Text = text}); }, &message), errFilter)
                << text;
            EXPECT_EQ(cursor->Table()->PreparedFilters().Size(), 0u) << text;
        }
        EXPECT_EQ(messages[0], messages[1]) << text;
    }
}

// A tree names the fields it was prepared against: a field renamed while the table was closed
// is not found by its old name, whatever the cursors before the renaming set.
TEST_F(PreparedFilterReuseTest, AClosedAndRestructuredTableParsesAfresh) {
    const TTextCase c{"PLAIN", "Qty > 4", false};
    std::vector<std::int32_t> before;
    TTableDefinitionRequest definition;
    {
        std::unique_ptr<TDataCursor> cursor = Open(c.Table);
        Activate(*cursor, Options(c));
        before = Sorted(VisibleIds(*cursor));
        definition.Fields.assign(cursor->Table()->TableFields().begin(),
                                 cursor->Table()->TableFields().end());
    }
    {
        std::unique_ptr<TDataCursor> cursor = Open(c.Table);
        EXPECT_EQ(cursor->Table()->PreparedFilters().Size(), 0u);
    }
    definition.Fields[1].FieldName = "Amount";
    // PLAIN has no index, the primary one included.
    definition.Indexes.resize(1);
    definition.Indexes[0].Unique = true;
    definition.AllowNoPrimaryIndex = true;
    {
        TDataCursor restructure(tables_->Directory());
        restructure.SetTableName(c.Table);
        restructure.SetExclusive(true);
        restructure.RestructureTable(definition, true);
    }
    std::unique_ptr<TDataCursor> cursor = Open(c.Table);
    EXPECT_EQ(CodeOf([&] { cursor->AddFilter(Options(c)); }), errFilter);
    Activate(*cursor, {.Text = "Amount > 4"});
    EXPECT_EQ(Sorted(VisibleIds(*cursor)), before);
}

}  // namespace
}  // namespace koralind::engine::cursor_testing

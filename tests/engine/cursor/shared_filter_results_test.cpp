// Cursors of one session that filter a table alike share one scan of it: the second cursor's
// records must be those its own scan would find, before and after writes of the session or of
// another one.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/cursor/data_cursor.h"
#include "engine/table/data_table.h"
#include "tests/engine/cursor/cursor_test_support.h"
#include "tests/engine/cursor/filter_fixture.h"

namespace koralind::engine::cursor_testing {
namespace {

constexpr std::uint16_t kQty = 2;
constexpr std::uint16_t kA = 4;

struct TFilterCase {
    const char* Table;
    const char* Text;
    bool CaseInsensitive;
};

// The items tables of filter_fixture.h on disk, so that a second session can open them.
class SharedFilterResultsTest : public ::testing::Test {
protected:
    void SetUp() override { Refill(); }

    // Tables of the rows anew, in a folder of their own.
    void Refill() {
        tables_ = std::make_unique<CursorTables>(false);
        CreateItemsTables(*tables_);
    }

    static std::unique_ptr<TDataCursor> Open(CursorTables& tables, const std::string& name) {
        auto cursor = std::make_unique<TDataCursor>(tables.Directory());
        cursor->SetTableName(name);
        cursor->Open();
        return cursor;
    }

    static std::unique_ptr<TDataCursor> Filtered(CursorTables& tables, const TFilterCase& c) {
        std::unique_ptr<TDataCursor> cursor = Open(tables, c.Table);
        cursor->ActivateFilter(
            cursor->AddFilter({.Text = c.Text, .CaseInsensitive = c.CaseInsensitive}));
        return cursor;
    }

    // What a cursor of a session of its own finds: no scan of this session's is shared with it.
    std::vector<std::int32_t> FreshIds(const TFilterCase& c) {
        CursorTables other(tables_->Folder());
        std::unique_ptr<TDataCursor> cursor = Filtered(other, c);
        return VisibleIds(*cursor);
    }

    // The record of id, the cursor (unfiltered) on it.
    static std::vector<std::uint8_t> MoveTo(TDataCursor& cursor, std::int32_t id) {
        std::vector<std::uint8_t> record(cursor.GetRecordSize());
        cursor.First();
        while (cursor.Next(record.data()) == 0)
            if (IntegerOf(cursor.Table()->DataFile(), record.data(), kId) == id) return record;
        ADD_FAILURE() << "no record " << id;
        return record;
    }

    static void SetInt(TDataCursor& cursor, std::vector<std::uint8_t>& record,
                       std::uint16_t field, std::int32_t value) {
        std::uint8_t bytes[4];
        PutI32(bytes, 0, value);
        cursor.SetField(field, record.data(), false, bytes);
    }

    std::unique_ptr<CursorTables> tables_;
};

const TFilterCase kFilterCases[] = {
    {"PLAIN", "Qty > 4", false},          {"INDEXED", "Qty > 4", false},
    {"DOWN", "Qty > 4", false},           {"PLAIN", "Qty < 5", false},
    {"DOWN", "Qty <= 5", false},          {"PLAIN", "Name = 'pear'", false},
    {"PLAIN", "Name = 'pear'", true},     {"INDEXED", "Name = 'PEAR'", true},
    {"DOWN", "Name = 'pe'", true},        {"PLAIN", "Name IS NULL", false},
    {"INDEXED", "Qty IS NULL", false},    {"PLAIN", "Qty IS NULL OR A = 2", false},
    {"PLAIN", "NOT (Qty > 4)", false},    {"DOWN", "NOT (Qty > 4)", false},
    {"PLAIN", "A = 1 AND B = 2", false},  {"INDEXED", "B = 2 AND A = 1", false},
    {"PLAIN", "Qty <> 5", false},         {"INDEXED", "Name <> 'apple'", false},
};

std::string Describe(const TFilterCase& c) {
    return std::string(c.Table) + ": " + c.Text + (c.CaseInsensitive ? " (case-insensitive)" : "");
}

TEST_F(SharedFilterResultsTest, ASecondCursorFindsWhatItsOwnScanWould) {
    for (const TFilterCase& c : kFilterCases) {
        std::unique_ptr<TDataCursor> first = Filtered(*tables_, c);
        const std::vector<std::int32_t> firstIds = VisibleIds(*first);
        std::unique_ptr<TDataCursor> second = Filtered(*tables_, c);
        EXPECT_EQ(VisibleIds(*second), firstIds) << Describe(c);
        EXPECT_EQ(second->GetRecordCount(), first->GetRecordCount()) << Describe(c);
        EXPECT_EQ(Sorted(firstIds), Sorted(FreshIds(c))) << Describe(c);
    }
}

// Also when an index bounds the records and a scan decides among them: the second cursor
// takes the bounds with the set and walks as the first one does.
TEST_F(SharedFilterResultsTest, OnlyTheFirstCursorReadsTheRecords) {
    for (const TFilterCase& c : {TFilterCase{"PLAIN", "Qty > 4", false},
                                 TFilterCase{"INDEXED", "Qty > 4 AND B + 0 = 2", false},
                                 TFilterCase{"DOWN", "A = 1 AND Qty + 0 > 0", false}}) {
        Refill();
        std::unique_ptr<TDataCursor> first = Filtered(*tables_, c);
        EXPECT_GT(first->FilterRecordReads(), 0) << Describe(c);
        std::unique_ptr<TDataCursor> second = Filtered(*tables_, c);
        EXPECT_EQ(second->FilterRecordReads(), 0) << Describe(c);
        EXPECT_EQ(VisibleIds(*second), VisibleIds(*first)) << Describe(c);
        EXPECT_EQ(Sorted(VisibleIds(*second)), Sorted(FreshIds(c))) << Describe(c);
    }
    std::unique_ptr<TDataCursor> other = Filtered(*tables_, {"PLAIN", "Qty > 5", false});
    EXPECT_GT(other->FilterRecordReads(), 0);
}

// The case option changes only comparisons with text: a number condition filtered both ways is
// one scan, a text condition two, each finding what its own scan would.
TEST_F(SharedFilterResultsTest, TheCaseOptionSeparatesOnlyConditionsOnText) {
    const struct {
        const char* Text;
        bool SharesTheScan;
    } conditions[] = {{"Qty > 4", true}, {"A = 1 AND Qty IS NULL", true},
                      {"Name = 'PEAR'", false}, {"Name = 'pe*'", false}};
    for (const auto& condition : conditions) {
        Refill();
        const TFilterCase sensitive{"PLAIN", condition.Text, false};
        const TFilterCase insensitive{"PLAIN", condition.Text, true};
        std::unique_ptr<TDataCursor> first = Filtered(*tables_, sensitive);
        std::unique_ptr<TDataCursor> second = Filtered(*tables_, insensitive);
        EXPECT_EQ(second->FilterRecordReads() == 0, condition.SharesTheScan) << condition.Text;
        EXPECT_EQ(VisibleIds(*first), FreshIds(sensitive)) << condition.Text;
        EXPECT_EQ(VisibleIds(*second), FreshIds(insensitive)) << condition.Text;
    }
}

// A record inserted, changed into or out of the filter, or deleted after the set was made: a
// cursor filtered afterwards sees it as its own scan does.
TEST_F(SharedFilterResultsTest, WritesOfTheSessionAfterTheSetWasMadeShow) {
    struct TWrite {
        const char* Name;
        void (*Apply)(TDataCursor& writer);
    };
    const TWrite writes[] = {
        {"insert",
         [](TDataCursor& writer) {
             std::vector<std::uint8_t> record = MakeRecord(
                 writer.Table()->DataFile(), {std::int32_t(20), std::int32_t(8), kNull,
                                              std::int32_t(1), std::int32_t(2)});
             writer.InsertRecord(record.data(), false);
         }},
        {"change into",
         [](TDataCursor& writer) {
             std::vector<std::uint8_t> record = MoveTo(writer, 1);
             SetInt(writer, record, kQty, 40);
             writer.ModifyRecord(record.data(), false, false);
         }},
        {"change out of",
         [](TDataCursor& writer) {
             std::vector<std::uint8_t> record = MoveTo(writer, 9);
             SetInt(writer, record, kQty, 2);
             writer.ModifyRecord(record.data(), false, false);
         }},
        {"change beside",
         [](TDataCursor& writer) {
             std::vector<std::uint8_t> record = MoveTo(writer, 5);
             SetInt(writer, record, kA, 7);
             writer.ModifyRecord(record.data(), false, false);
         }},
        {"delete",
         [](TDataCursor& writer) {
             const std::vector<std::uint8_t> record = MoveTo(writer, 4);
             writer.DeleteRecord(record.data(), false);
         }},
    };
    for (const char* table : {"PLAIN", "INDEXED"}) {
        for (const TWrite& write : writes) {
            Refill();
            const TFilterCase c{table, "Qty > 4", false};
            std::unique_ptr<TDataCursor> before = Filtered(*tables_, c);
            VisibleIds(*before);
            {
                std::unique_ptr<TDataCursor> writer = Open(*tables_, table);
                write.Apply(*writer);
            }
            std::unique_ptr<TDataCursor> after = Filtered(*tables_, c);
            const std::vector<std::int32_t> expected = Sorted(FreshIds(c));
            EXPECT_EQ(Sorted(VisibleIds(*after)), expected) << table << ", " << write.Name;
            EXPECT_EQ(Sorted(VisibleIds(*before)), expected) << table << ", " << write.Name;
        }
    }
}

TEST_F(SharedFilterResultsTest, AnotherSessionsWriteShows) {
    const TFilterCase c{"PLAIN", "Qty > 4", false};
    std::unique_ptr<TDataCursor> before = Filtered(*tables_, c);
    const std::vector<std::int32_t> beforeIds = VisibleIds(*before);
    {
        CursorTables other(tables_->Folder());
        std::unique_ptr<TDataCursor> writer = Open(other, "PLAIN");
        std::vector<std::uint8_t> record = MoveTo(*writer, 1);
        SetInt(*writer, record, kQty, 40);
        writer->ModifyRecord(record.data(), false, false);
    }
    std::unique_ptr<TDataCursor> after = Filtered(*tables_, c);
    const std::vector<std::int32_t> ids = Sorted(VisibleIds(*after));
    EXPECT_EQ(ids, Sorted(FreshIds(c)));
    EXPECT_NE(ids, Sorted(beforeIds));
}

}  // namespace
}  // namespace koralind::engine::cursor_testing

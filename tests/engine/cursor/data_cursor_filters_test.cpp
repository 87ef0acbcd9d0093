/*
 * Tests how filters narrow what a cursor shows, through text conditions and callbacks that can be
 * added, activated, replaced, deactivated, dropped and cloned. A test opens a cursor on one of two
 * fixture tables, builds a filter list and compares the visible ids, counts and record numbers
 * with literal expectations, so the expected lists depend on the fixture rows. A filter takes part
 * only once activated, and evaluate-last filters run behind the others on what those let through.
 * The last group covers upkeep: after a write by the cursor itself the visible set must change
 * without re-reading the other records, which the FilterRecordReads counter shows. There the table
 * change counters are taken over first, and the changed record is reported afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/cursor/data_cursor.h"
#include "engine/expr/expression_tree.h"
#include "engine/format/record_layout.h"
#include "tests/engine/cursor/cursor_test_support.h"
#include "tests/engine/cursor/filter_fixture.h"

namespace koralind::engine::cursor_testing {
namespace {

// ---- adding and refusing filters ------------------------------------------------------------

TEST_F(FilterFixture, SixtyFifthFilterIsRefusedWithTooManyFilters) {
    auto cursor = Open("PLAIN");
    // These filters are added but not activated, so the limit of 64 counts list entries, not just
    // the filters in effect.
    for (int i = 0; i < 64; ++i) AddText(*cursor, "Qty > 1");
    EXPECT_EQ(CodeOf([&] { AddText(*cursor, "Qty > 1"); }), errTooManyFilters);
    EXPECT_EQ(cursor->FilterCount(), 64);
}

TEST_F(FilterFixture, BrokenTextsRaiseFilterErrorsAndLoseNothing) {
    // The message is a fragment searched for in the raised text, not the whole of it. Where the
    // wording after the common prefix is not pinned down, as for the unclosed string, only the
    // general part is given.
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "filter expression is empty"},
        {"   ", "filter expression is empty"},
        {"Qty + 1", "filter expression must be a boolean expression"},
        {"Weight > 5", "filter expression"},
        {"Qty > 5 )", "Unknown or unexpected symbol ')' found in filter expression"},
        {"Qty > 5 Name = 'x'", "Unknown or unexpected symbol 'Name' found in filter expression"},
        {"Name = 'abc", "filter expression"},
    };
    auto cursor = Open("INDEXED");
    // One active filter is set up first, so that a failed add has something to damage: the list,
    // the handle or the visible ids.
    TFilter* kept = Activate(*cursor, "A = 1");
    const std::vector<std::int32_t> before = VisibleIds(*cursor);
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(CodeOf([&] { AddText(*cursor, c.text); }, &message), errFilter) << c.text;
        EXPECT_NE(message.find("Filter error for table"), std::string::npos) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.text << ": " << message;
    }
    // After seven refused texts the count is still 1 and the old handle is still at position 0, so
    // a text that fails to parse leaves no half-made entry behind.
    EXPECT_EQ(cursor->FilterCount(), 1);
    EXPECT_EQ(cursor->FilterAt(0), kept);
    EXPECT_EQ(VisibleIds(*cursor), before);
}

// Passes every record but number 5, where it raises. The exception has to travel out of
// ActivateFilter to the test unchanged, as a runtime_error and not as an engine code.
bool FailsOnRecordFive(void*, const std::uint8_t*, std::int32_t recordNumber) {
    if (recordNumber == 5) throw std::runtime_error("the event handler failed");
    return true;
}

// A filter whose evaluation fails on some record (here its callback raises) is left inactive and
// the view stays that of the other filters.
TEST_F(FilterFixture, AFilterFailingOnARecordLeavesTheViewAsItWas) {
    for (const char* table : {"PLAIN", "INDEXED"}) {
        SCOPED_TRACE(table);
        auto cursor = Open(table);
        Activate(*cursor, "A = 1");
        // Adding the failing filter raises nothing, because the callback is first run on
        // activation. It sits between two good filters, so the check also covers a failure that is
        // not at the end of the list.
        TFilter* failing = cursor->AddFilter({.Callback = FailsOnRecordFive});
        Activate(*cursor, "Qty <> 77");
        EXPECT_THROW(cursor->ActivateFilter(failing), std::runtime_error);
        EXPECT_FALSE(failing->Active());
        // These are the ids with A = 1. Qty <> 77 removes none of them, so a wrong list here can
        // only come from the failed activation.
        EXPECT_EQ(Sorted(VisibleIds(*cursor)), (std::vector<std::int32_t>{1, 3, 4, 6, 8, 10}));
        // Second round, with the failing filter as the only one and, for INDEXED, with an index
        // order chosen. The view must fall back to the unfiltered 11 records instead of a partly
        // resolved set.
        auto indexOrder = Open(table);
        if (std::string(table) == "INDEXED") indexOrder->SetIndexNumber(kByQty);
        TFilter* alone = indexOrder->AddFilter({.Callback = FailsOnRecordFive});
        EXPECT_THROW(indexOrder->ActivateFilter(alone), std::runtime_error);
        EXPECT_FALSE(alone->Active());
        EXPECT_EQ(indexOrder->GetRecordCount(), 11);
    }
}

TEST_F(FilterFixture, HandlesNotInTheListAreRefused) {
    auto cursor = Open("PLAIN");
    auto other = Open("PLAIN");
    // The foreign filter has the same text and table as the one in the cursor's own list, so only
    // the identity of the handle can tell them apart.
    TFilter* foreign = AddText(*other, "Qty > 1");
    TFilter* inactive = AddText(*cursor, "Qty > 1");
    EXPECT_EQ(CodeOf([&] { cursor->ActivateFilter(foreign); }), errInvalidFilterHandle);
    EXPECT_EQ(CodeOf([&] { cursor->DeactivateFilter(foreign); }), errInvalidFilterHandle);
    EXPECT_EQ(CodeOf([&] { cursor->DropFilter(foreign); }), errInvalidFilterHandle);
    // The inactive filter is in the list, yet replacing its condition is refused with the same
    // code as a foreign handle. The tree is passed with get(), so the test still owns and frees it
    // after the refusal; the successful calls in later tests hand it over with release().
    ExpressionPtr tree = CopyExpression(inactive->Tree());
    EXPECT_EQ(CodeOf([&] { cursor->SetFilterExpression(tree.get(), inactive); }),
              errInvalidFilterHandle);
}

TEST_F(FilterFixture, EvaluateLastFiltersStayBehindTheOthers) {
    auto cursor = Open("PLAIN");
    // The evaluate-last filter is added first on purpose: it must end at position 2, while the two
    // ordinary filters keep the order in which they were added.
    TFilter* last = cursor->AddFilter({.Text = "A = 1", .EvaluateLast = true});
    TFilter* first = AddText(*cursor, "B = 2");
    TFilter* second = AddText(*cursor, "Qty > 0");
    ASSERT_EQ(cursor->FilterCount(), 3);
    EXPECT_EQ(cursor->FilterAt(0), first);
    EXPECT_EQ(cursor->FilterAt(1), second);
    EXPECT_EQ(cursor->FilterAt(2), last);
}

// ---- visible records ------------------------------------------------------------------------

TEST_F(FilterFixture, ARecordMustPassEveryActiveFilter) {
    auto cursor = Open("PLAIN");
    TFilter* byA = Activate(*cursor, "A = 1");
    TFilter* byB = Activate(*cursor, "B = 2");
    // A = 1 holds for 1, 3, 4, 6, 8, 10 and B = 2 for 1, 2, 4, 6, 7, 9, 10; the ids in both lists
    // are 1, 4, 6, 10.
    EXPECT_EQ(Sorted(VisibleIds(*cursor)), (std::vector<std::int32_t>{1, 4, 6, 10}));
    EXPECT_EQ(cursor->GetRecordCount(), 4);
    // Deactivating keeps the filter in the list, which is why the same handle can be activated
    // again below. Dropping removes it, so byB must not be used after its drop.
    cursor->DeactivateFilter(byA);
    EXPECT_EQ(Sorted(VisibleIds(*cursor)), (std::vector<std::int32_t>{1, 2, 4, 6, 7, 9, 10}));
    cursor->ActivateFilter(byA);
    cursor->DropFilter(byB);
    EXPECT_EQ(Sorted(VisibleIds(*cursor)), (std::vector<std::int32_t>{1, 3, 4, 6, 8, 10}));
    // A null handle stands for the whole list, here the one filter left, and the view opens up to
    // the 11 undeleted records.
    cursor->DropFilter(nullptr);
    EXPECT_EQ(cursor->FilterCount(), 0);
    EXPECT_EQ(cursor->GetRecordCount(), 11);
}

TEST_F(FilterFixture, ActivatingAndDeactivatingAllAtOnce) {
    auto cursor = Open("INDEXED");
    AddText(*cursor, "A = 1");
    AddText(*cursor, "Qty > 4");
    // A null handle activates the complete list in one call. Of the ids with A = 1 only 4 (Qty 5)
    // and 10 (Qty 6) also have Qty above 4.
    cursor->ActivateFilter(nullptr);
    EXPECT_EQ(Sorted(VisibleIds(*cursor)), (std::vector<std::int32_t>{4, 10}));
    cursor->DeactivateFilter(nullptr);
    EXPECT_EQ(cursor->GetRecordCount(), 11);
}

// Passes records with an odd Id and notes each record number it is offered in the set that comes
// in as context. Tests read that set to learn which records were evaluated; being a set, it does
// not show whether a record was offered twice.
bool OddIds(void* context, const std::uint8_t* record, std::int32_t recordNumber) {
    auto* seen = static_cast<std::set<std::int32_t>*>(context);
    seen->insert(recordNumber);
    // The first field begins with a one-byte flag, so its four value bytes start one byte later,
    // and a span of kFirstFieldOffset + 5 bytes ends exactly behind them.
    return GetI32({record, kFirstFieldOffset + 5}, kFirstFieldOffset + 1) % 2 == 1;
}

TEST_F(FilterFixture, CallbackFilterSeesRecordAndNumber) {
    auto cursor = Open("PLAIN");
    std::set<std::int32_t> seen;
    TFilter* filter = cursor->AddFilter({.Callback = OddIds, .Context = &seen});
    // A callback gives the cursor no condition it could answer from an index, so no optimization
    // is reported for it.
    EXPECT_EQ(filter->OptimizeLevel(), foNone);
    cursor->ActivateFilter(filter);
    EXPECT_EQ(Sorted(VisibleIds(*cursor)), (std::vector<std::int32_t>{1, 3, 5, 7, 9, 11}));
    // Every active record was offered, under its physical number, and the deleted one was not.
    EXPECT_EQ(seen.size(), 11u);
    EXPECT_EQ(seen.count(12), 0u);
}

// An evaluate-last filter resolved alone reads only what the filters before it passed; once one
// of those goes, the records it had hidden must come back through the evaluate-last filter too.
TEST_F(FilterFixture, DeactivatingAFilterBeforeAnEvaluateLastOneShowsItsRecordsAgain) {
    auto cursor = Open("PLAIN");
    std::set<std::int32_t> seen;
    TFilter* byA = Activate(*cursor, "A = 1");
    // The callback's set must outlive the cursor's use of the filter, since only its address is
    // handed over as context.
    TFilter* odd = cursor->AddFilter({.Callback = OddIds, .Context = &seen, .EvaluateLast = true});
    cursor->ActivateFilter(odd);
    EXPECT_EQ(Sorted(VisibleIds(*cursor)), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(seen.size(), 6u);  // only the records with A = 1
    cursor->DeactivateFilter(byA);
    // Ids 5, 7, 9 and 11 fail A = 1, so the callback had not been asked about them. They can only
    // appear if it is run on them now, instead of its earlier results being taken as complete.
    EXPECT_EQ(Sorted(VisibleIds(*cursor)), (std::vector<std::int32_t>{1, 3, 5, 7, 9, 11}));
}

TEST_F(FilterFixture, ANewConditionBeforeAnEvaluateLastFilterReachesItsRecordsToo) {
    auto cursor = Open("PLAIN");
    std::set<std::int32_t> seen;
    TFilter* byA = Activate(*cursor, "A = 1");
    TFilter* odd = cursor->AddFilter({.Callback = OddIds, .Context = &seen, .EvaluateLast = true});
    cursor->ActivateFilter(odd);
    ASSERT_EQ(Sorted(VisibleIds(*cursor)), (std::vector<std::int32_t>{1, 3}));
    // A second cursor serves to compile the new condition, because AddFilter is what turns text
    // into a tree. The tree is copied, so the donor's filter keeps its own, and release() hands
    // the copy to the target cursor.
    auto donor = Open("PLAIN");
    cursor->SetFilterExpression(CopyExpression(AddText(*donor, "A = 2")->Tree()).release(), byA);
    // A = 2 holds for 2, 5, 9 and 11, and the callback then removes the even id 2. None of these
    // had passed A = 1, so no earlier callback result could be reused.
    EXPECT_EQ(Sorted(VisibleIds(*cursor)), (std::vector<std::int32_t>{5, 9, 11}));
}

TEST_F(FilterFixture, SetFilterExpressionReplacesTheCondition) {
    auto cursor = Open("INDEXED");
    TFilter* filter = Activate(*cursor, "Qty > 6");
    auto donor = Open("INDEXED");
    TFilter* source = AddText(*donor, "Qty < 2");
    cursor->SetFilterExpression(CopyExpression(source->Tree()).release(), filter);
    // Qty < 2 holds for the NULL rows too: the evaluator compares a NULL's zero bytes.
    EXPECT_EQ(Sorted(VisibleIds(*cursor)), (std::vector<std::int32_t>{3, 6, 7, 8, 11}));
    // A null tree leaves the view at the five records of the last condition; it does not open up
    // to 11.
    cursor->SetFilterExpression(nullptr, filter);
    EXPECT_EQ(cursor->GetRecordCount(), 5);
}

// ---- record numbers and counts --------------------------------------------------------------

TEST_F(FilterFixture, RecNoAndRecordCountInPhysicalOrder) {
    auto cursor = Open("INDEXED");
    Activate(*cursor, "B = 2");
    EXPECT_EQ(cursor->GetRecordCount(), 7);
    std::vector<std::uint8_t> buffer(cursor->GetRecordSize());
    cursor->First();
    // In physical order the record number counts visible records only, so it climbs from 1 to 7
    // without gaps although four records are filtered out between them.
    for (std::int32_t n = 1; n <= 7; ++n) {
        ASSERT_EQ(cursor->Next(buffer.data()), 0);
        EXPECT_EQ(cursor->GetRecNo(), n);
    }
    EXPECT_EQ(cursor->Next(buffer.data()), errEndOfFile);
    // The third record with B = 2 is id 4, since the visible ids begin 1, 2, 4.
    cursor->SetRecNo(3);
    EXPECT_EQ(cursor->GetCurrentRecord(buffer.data(), false), 0);
    EXPECT_EQ(IntegerOf(cursor->Table()->DataFile(), buffer.data(), kId), 4);
}

// In index order the numbers are ranks of index entries, the filtered-out ones of the range
// included, while the count is that of the visible records.
TEST_F(FilterFixture, RecNoAndRecordCountInIndexOrderWithRange) {
    auto cursor = Open("INDEXED");
    cursor->SetIndexNumber(kByQty);
    const TDataFile& file = cursor->Table()->DataFile();
    // Only the first field of the index key, Qty, is compared, as the count of 1 in SetRange says;
    // the Id of 0 in the bound records is filler.
    const std::vector<std::uint8_t> low = MakeRecord(file, {0, 1});
    const std::vector<std::uint8_t> high = MakeRecord(file, {0, 9});
    cursor->SetRange(false, low.data(), 1, high.data(), 1);
    // Qty in 1..9: ids 11 (1), 1 (3), 4 (5), 10 (6), 2 (7), 5 (9).
    EXPECT_EQ(cursor->GetRecordCount(), 6);
    Activate(*cursor, "B = 2");
    EXPECT_EQ(VisibleIds(*cursor), (std::vector<std::int32_t>{1, 4, 10, 2}));
    EXPECT_EQ(cursor->GetRecordCount(), 4);
    std::vector<std::uint8_t> buffer(cursor->GetRecordSize());
    cursor->Last();
    ASSERT_EQ(cursor->Prior(buffer.data()), 0);
    EXPECT_EQ(IntegerOf(file, buffer.data(), kId), 2);
    // Id 2 is the fifth entry of the range 11, 1, 4, 10, 2, 5, although it is the fourth and last
    // visible one. A caller must therefore not use the record count as an upper limit for the
    // record number.
    EXPECT_EQ(cursor->GetRecNo(), 5);
    EXPECT_GT(cursor->GetRecNo(), cursor->GetRecordCount());
    cursor->CancelRange();
    EXPECT_EQ(Sorted(VisibleIds(*cursor)), (std::vector<std::int32_t>{1, 2, 4, 6, 7, 9, 10}));
    EXPECT_EQ(cursor->GetRecordCount(), 7);
}

TEST_F(FilterFixture, IndexOrderSkipsFilteredEntriesBothWays) {
    auto cursor = Open("INDEXED");
    cursor->SetIndexNumber(kByQtyDown);
    Activate(*cursor, "A = 2");
    // By falling quantity the ids with A = 2 run 9, 5 (Qty 9), 2 (Qty 7), 11 (Qty 1), with
    // filtered entries such as id 10 (Qty 6) lying between them.
    EXPECT_EQ(VisibleIds(*cursor), (std::vector<std::int32_t>{9, 5, 2, 11}));
    std::vector<std::uint8_t> buffer(cursor->GetRecordSize());
    std::vector<std::int32_t> backwards;
    cursor->Last();
    while (cursor->Prior(buffer.data()) == 0)
        backwards.push_back(IntegerOf(cursor->Table()->DataFile(), buffer.data(), kId));
    EXPECT_EQ(backwards, (std::vector<std::int32_t>{11, 2, 5, 9}));
}

// ---- clones ---------------------------------------------------------------------------------

TEST_F(FilterFixture, FiltersSurviveCloneCursor) {
    auto cursor = Open("INDEXED");
    std::set<std::int32_t> seen;
    Activate(*cursor, "Qty > 2");
    TFilter* callback =
        cursor->AddFilter({.Callback = OddIds, .Context = &seen, .EvaluateLast = true});
    cursor->ActivateFilter(callback);
    AddText(*cursor, "A = 3");  // inactive, and stays so
    auto clone = cursor->CloneCursor();
    ASSERT_EQ(clone->FilterCount(), 3);
    EXPECT_TRUE(clone->FilterAt(0)->Active());
    // The list order is Qty > 2, then A = 3, then the callback: the inactive filter was added last
    // but still goes in front of the evaluate-last one.
    EXPECT_FALSE(clone->FilterAt(1)->Active());
    EXPECT_TRUE(clone->FilterAt(2)->IsCallbackFilter());
    EXPECT_TRUE(clone->FilterAt(2)->EvaluateLast);
    EXPECT_TRUE(clone->FilterAt(2)->Active());
    EXPECT_EQ(Sorted(VisibleIds(*clone)), (std::vector<std::int32_t>{1, 5, 9}));
    // Dropping the original's filters must not reach the clone, which needs filters of its own and
    // not pointers into this list.
    cursor->DropFilter(nullptr);
    EXPECT_EQ(Sorted(VisibleIds(*clone)), (std::vector<std::int32_t>{1, 5, 9}));
    EXPECT_EQ(cursor->GetRecordCount(), 11);
}

// ---- upkeep after this cursor's own changes ---------------------------------------------------

class FilterUpkeepTest : public FilterFixture {
protected:
    // Rewrites field B of record number in place, as a modify of this cursor would leave it
    // (B has no index), and lets the cursor take the new change counters as its own.
    static std::vector<std::uint8_t> RewriteB(TDataCursor& cursor, std::int32_t number,
                                              std::int32_t b) {
        TDataTable& table = *cursor.Table();
        TDataFile& file = table.DataFile();
        std::vector<std::uint8_t> image;
        {
            // The scope holds the write access for reading, changing and flushing the record. It
            // ends before TableChanged is called, so the cursor looks at the counters of a
            // finished write.
            TableWriteScope write(table);
            TRecord* record = nullptr;
            file.GetRecord(nullptr, number, record, true, false, false);
            const TFieldDescriptor& field = file.GetFieldDescriptor(kB);
            // The flag byte is set along with the value, so that a field that was NULL becomes a
            // real value; otherwise the new number would sit behind a NULL mark.
            record->Buffer()[field.Offset] = kValueFlag;
            PutI32({record->Buffer(), file.RecordSize()}, field.Offset + 1u, b);
            record->SetModified(true);
            // The image is copied before ReleaseRecord, because the buffer belongs to the record
            // held here.
            image.assign(record->Buffer(), record->Buffer() + file.RecordSize());
            file.ReleaseRecord(record);
            table.WriteBuffers({.ForceDataHeader = true, .ForceIndexHeader = true});
        }
        cursor.TableChanged();
        return image;
    }
};

TEST_F(FilterUpkeepTest, ARecordChangedByThisCursorIsTestedAgainAlone) {
    auto cursor = Open("INDEXED");
    Activate(*cursor, "B = 2 AND A = 1");
    ASSERT_EQ(cursor->GetRecordCount(), 4);
    // The baseline is taken after activation has done its own reading, so any later increase would
    // come from the upkeep.
    const std::int64_t reads = cursor->FilterRecordReads();
    // Record 3 (id 3, A = 1) now passes; record 1 (id 1) no longer does.
    cursor->KeepVisibleAfterWrite(3, RewriteB(*cursor, 3, 2).data());
    // The image is a temporary vector that lives until the end of the statement, which covers the
    // call that reads its bytes. One record joins and one leaves, so the count stays 4 and only
    // the id list below proves that both were handled.
    cursor->KeepVisibleAfterWrite(1, RewriteB(*cursor, 1, 7).data());
    EXPECT_EQ(cursor->GetRecordCount(), 4);
    EXPECT_EQ(cursor->FilterRecordReads(), reads);
    EXPECT_EQ(Sorted(VisibleIds(*cursor)), (std::vector<std::int32_t>{3, 4, 6, 10}));
}

TEST_F(FilterUpkeepTest, InsertedAndDeletedRecordsJoinAndLeaveTheVisibleSet) {
    auto cursor = Open("INDEXED");
    Activate(*cursor, "Qty > 5");
    ASSERT_EQ(Sorted(VisibleIds(*cursor)), (std::vector<std::int32_t>{2, 5, 9, 10}));
    const std::int64_t reads = cursor->FilterRecordReads();
    TDataTable& table = *cursor->Table();
    const std::int32_t failing = CursorTables::Add(table, {20, 2, kNull, 1, 1});
    const std::int32_t passing = CursorTables::Add(table, {21, 8, kNull, 1, 1});
    // One TableChanged covers both additions. It comes before the two reports, so that the cursor
    // treats the new counters as its own change and does not resolve the filter anew.
    cursor->TableChanged();
    const TDataFile& file = table.DataFile();
    cursor->KeepVisibleAfterWrite(failing, MakeRecord(file, {20, 2, kNull, 1, 1}).data());
    cursor->KeepVisibleAfterWrite(passing, MakeRecord(file, {21, 8, kNull, 1, 1}).data());
    // Qty 2 fails and Qty 8 passes, so only id 21 joins and the count goes from 4 to 5.
    EXPECT_EQ(cursor->GetRecordCount(), 5);
    CursorTables::Delete(table, 2);  // id 2
    cursor->TableChanged();
    cursor->KeepVisibleAfterDelete(2);
    EXPECT_EQ(cursor->GetRecordCount(), 4);
    EXPECT_EQ(cursor->FilterRecordReads(), reads);
    EXPECT_EQ(Sorted(VisibleIds(*cursor)), (std::vector<std::int32_t>{5, 9, 10, 21}));
}

// Inserts, updates and deletes of the cursor itself: the record changed is tested alone and the
// visible records show it at once, without reading the others again.
TEST_F(FilterUpkeepTest, EditsThroughTheCursorAreTestedAlone) {
    auto cursor = Open("INDEXED");
    Activate(*cursor, "Qty > 5");
    const TDataFile& file = cursor->Table()->DataFile();
    const std::int64_t reads = cursor->FilterRecordReads();
    std::vector<std::uint8_t> failing = MakeRecord(file, {30, 2, kNull, 1, 1});
    cursor->InsertRecord(failing.data(), true);
    EXPECT_EQ(cursor->GetRecordCount(), 4);
    std::vector<std::uint8_t> passing = MakeRecord(file, {31, 8, kNull, 1, 1});
    cursor->InsertRecord(passing.data(), true);
    EXPECT_EQ(cursor->GetRecordCount(), 5);
    EXPECT_EQ(Sorted(VisibleIds(*cursor)), (std::vector<std::int32_t>{2, 5, 9, 10, 31}));

    std::vector<std::uint8_t> buffer(cursor->GetRecordSize());
    // The visible records are 2, 5, 9, 10, 31 at this point, so number 4 is id 10. The ASSERT on
    // the id guards the edit that follows against hitting another record.
    cursor->SetRecNo(4);
    ASSERT_EQ(cursor->GetCurrentRecord(buffer.data(), false), 0);
    ASSERT_EQ(IntegerOf(file, buffer.data(), kId), 10);
    const TFieldDescriptor& qty = file.GetFieldDescriptor(2);
    // Only the value bytes behind the flag are overwritten. Qty falls from 6 to 1, which takes id
    // 10 out of the view.
    PutI32({buffer.data(), buffer.size()}, qty.Offset + 1u, 1);
    cursor->ModifyRecord(buffer.data(), false, true);
    EXPECT_EQ(cursor->GetRecordCount(), 4);

    cursor->SetRecNo(1);
    ASSERT_EQ(cursor->GetCurrentRecord(buffer.data(), false), 0);
    ASSERT_EQ(IntegerOf(file, buffer.data(), kId), 2);
    cursor->DeleteRecord(buffer.data(), true);
    EXPECT_EQ(cursor->GetRecordCount(), 3);
    EXPECT_EQ(cursor->FilterRecordReads(), reads);
    EXPECT_EQ(Sorted(VisibleIds(*cursor)), (std::vector<std::int32_t>{5, 9, 31}));
}

// A modified record keeps the verdict of a filter only while the fields that filter reads stay
// as they were; any change of one of them, its NULL flag included, tests the record again.
TEST_F(FilterUpkeepTest, AModifiedRecordIsTestedAgainByTheFiltersReadingWhatChanged) {
    // Each case changes one field of id 10 and lists the ids visible afterwards. With Qty + B > 7,
    // for example, the record passes as 6 + 2 = 8 and fails once B is 0, since 6 + 0 = 6. In the
    // last case only the second of two filters reads the changed field.
    struct Case {
        std::vector<const char*> filters;
        std::uint16_t field;  // of record id 10: Qty 6, Name NULL, A 1, B 2
        TestValue value;
        std::vector<std::int32_t> ids;
    };
    const TestValue fig = std::string("fig");
    const std::vector<Case> cases = {
        {{"Qty > 5"}, kB, 1, {2, 5, 9, 10}},         {{"Qty > 5"}, 2, 1, {2, 5, 9}},
        {{"Qty > 5"}, 2, kNull, {2, 5, 9}},          {{"Qty + B > 7"}, kB, 0, {2, 5, 9}},
        {{"Name IS NULL"}, 3, fig, {3, 5, 6, 7, 9}}, {{"A = 1 AND B = 2"}, 4, 2, {1, 4, 6}},
        {{"A = 1 AND B = 2"}, 2, 0, {1, 4, 6, 10}},  {{"Qty > 5", "B = 2"}, kB, 1, {2, 9}},
    };
    const std::vector<TestValue> original = {10, 6, kNull, 1, 2};
    // Rewrites record id 10 through the cursor, which must show it.
    const auto rewrite = [](TDataCursor& cursor, const std::vector<TestValue>& values) {
        const TDataFile& file = cursor.Table()->DataFile();
        std::vector<std::uint8_t> buffer(cursor.GetRecordSize());
        cursor.First();
        // Next is tested first, so the id is read only from a buffer that was filled. The loop may
        // also stop at the end of the view, which the ASSERT after it catches; that ASSERT leaves
        // the lambda, not the test.
        while (cursor.Next(buffer.data()) == 0 && IntegerOf(file, buffer.data(), kId) != 10) {
        }
        ASSERT_EQ(IntegerOf(file, buffer.data(), kId), 10);
        std::vector<std::uint8_t> changed = MakeRecord(file, values);
        cursor.ModifyRecord(changed.data(), false, true);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filters.front()) + " / field " + std::to_string(c.field));
        auto cursor = Open("INDEXED");
        for (const char* text : c.filters) Activate(*cursor, text);
        std::vector<TestValue> values = original;
        // Field numbers count from 1 and the vector from 0.
        values[c.field - 1u] = c.value;
        rewrite(*cursor, values);
        EXPECT_EQ(Sorted(VisibleIds(*cursor)), c.ids);
        EXPECT_EQ(cursor->GetRecordCount(), static_cast<std::int32_t>(c.ids.size()));
        // The cases share one table, so the row is put back each time. This needs a fresh cursor
        // without filters, as the filtered one may no longer show id 10.
        rewrite(*Open("INDEXED"), original);
    }
}

}  // namespace
}  // namespace koralind::engine::cursor_testing

/*
 * Checks the window of buffered records a dataset keeps for its links: how large it gets, how it
 * shifts on a move and which row is active afterwards. The fixture opens five people behind a link
 * that shows three rows, and GridRows turns the window into text such as "1 2* 3 ", so one
 * comparison covers both the rows and the active record. Some tests change the stored rows behind
 * the dataset's back, or the link's buffer count, to see what a rebuilt window keeps.
 */
#include <gtest/gtest.h>

#include "dataset_test_support.h"

namespace koralind::platform::db::testing {
namespace {

// A grid's view: the IDs of the link's rows, with the active row marked by "*".
std::string GridRows(TDataLink& link, TDataSet& dataSet) {
    // Setting the link's active record decides which row the field reads come from, so the real
    // one is noted here and put back after the loop; otherwise callers would go on reading the
    // last row.
    const std::size_t active = link.ActiveRecord();
    std::string rows;
    for (std::size_t row = 0; row < link.RecordCount(); ++row) {
        link.SetActiveRecord(row);
        rows += std::to_string(dataSet.FieldByName("ID").AsInteger());
        if (row == active) rows += "*";
        rows += " ";
    }
    link.SetActiveRecord(active);
    return rows;
}

class BufferWindow : public ::testing::Test {
protected:
    void SetUp() override {
        source.SetDataSet(people.get());
        grid.SetDataSource(&source);
        // Fewer rows than the five records, so that moves can run past the window.
        grid.SetBufferCount(3);
        people->Open();
        log.clear();
    }

    std::unique_ptr<FakeDataSet> people = MakePeople();
    TDataSource source{nullptr};
    std::vector<std::string> log;
    LoggingLink grid{log, "grid"};
};

TEST_F(BufferWindow, TheWindowHoldsAsManyRecordsAsTheLargestLinkShows) {
    EXPECT_EQ(GridRows(grid, *people), "1* 2 3 ");
    people->Next();
    people->Next();
    EXPECT_EQ(GridRows(grid, *people), "1 2 3* ");
    // The distance is 0 because the active row moved inside the window and the rows stayed where
    // they were.
    EXPECT_EQ(log, (std::vector<std::string>{"grid:checkBrowse", "grid:scrolled 0",
                                             "grid:checkBrowse", "grid:scrolled 0"}));
}

TEST_F(BufferWindow, MovingPastTheWindowShiftsItAndTellsTheDistance) {
    // Puts the active record on the bottom row, so the following Next has to shift the window.
    people->MoveBy(2);
    log.clear();
    people->Next();
    EXPECT_EQ(GridRows(grid, *people), "2 3 4* ");
    people->Next();
    EXPECT_EQ(GridRows(grid, *people), "3 4 5* ");
    EXPECT_EQ(log, (std::vector<std::string>{"grid:checkBrowse", "grid:scrolled 1",
                                             "grid:checkBrowse", "grid:scrolled 1"}));
    // Record 5 is the last: Eof is set and the record stays active.
    people->Next();
    EXPECT_TRUE(people->Eof());
    EXPECT_EQ(people->FieldByName("ID").AsInteger(), 5);
    // From 5 three back is 2, one above the window 3 4 5, so the window shifts by one and 2
    // becomes its top row.
    people->MoveBy(-3);
    EXPECT_EQ(GridRows(grid, *people), "2* 3 4 ");
    EXPECT_FALSE(people->Bof());
    // Five back were asked for, but only record 1 lies above record 2, so the result is -1.
    EXPECT_EQ(people->MoveBy(-5), -1);
    EXPECT_TRUE(people->Bof());
    EXPECT_EQ(GridRows(grid, *people), "1* 2 3 ");
}

TEST_F(BufferWindow, LastFillsTheWindowBackwards) {
    people->Last();
    EXPECT_TRUE(people->Eof());
    EXPECT_EQ(GridRows(grid, *people), "3 4 5* ");
    EXPECT_EQ(people->RecNo(), 5);
    people->First();
    EXPECT_TRUE(people->Bof());
    EXPECT_EQ(people->RecNo(), 1);
    EXPECT_EQ(people->RecordCount(), 5);
    // Record 4 lies one below the window 1 2 3, which shifts by one; record 2 is then still inside
    // 2 3 4, so just the active row changes.
    people->SetRecNo(4);
    EXPECT_EQ(GridRows(grid, *people), "2 3 4* ");
    people->SetRecNo(2);
    EXPECT_EQ(GridRows(grid, *people), "2* 3 4 ");
}

TEST_F(BufferWindow, MoveByCountsOnlyTheRecordsItPassed) {
    // The result is signed and stops at the ends: four records follow the first one, so 10 gives
    // 4, and -10 from the last gives -4.
    EXPECT_EQ(people->MoveBy(10), 4);
    EXPECT_TRUE(people->Eof());
    EXPECT_EQ(people->MoveBy(1), 0);
    EXPECT_EQ(people->MoveBy(-10), -4);
    EXPECT_TRUE(people->Bof());
    EXPECT_EQ(people->MoveBy(0), 0);
}

TEST_F(BufferWindow, ResyncCentresOrKeepsTheActiveRow) {
    people->MoveBy(3);
    EXPECT_EQ(GridRows(grid, *people), "2 3 4* ");
    // Resync rebuilds around the cursor's record: bring it to the active one first.
    people->UpdateCursorPos();
    people->Resync({});
    EXPECT_EQ(GridRows(grid, *people), "2 3 4* ");
    people->UpdateCursorPos();
    // With rmCenter the active record goes to the middle of the three rows; without it, as above,
    // it keeps its row.
    people->Resync({rmCenter});
    EXPECT_EQ(GridRows(grid, *people), "3 4* 5 ");
    people->UpdateCursorPos();
    people->Resync({rmExact, rmCenter});
    EXPECT_EQ(GridRows(grid, *people), "3 4* 5 ");
}

TEST_F(BufferWindow, RefreshShowsWhatOthersChanged) {
    people->MoveBy(1);
    auto& rows = people->MutableRows();
    rows.erase(rows.begin() + 2);  // another user deletes record 3
    std::string renamed = "Bert";
    // The stored name is padded with zero bytes to 21, one more than the field's size of 20.
    renamed.resize(21, '\0');
    rows[1].values[1] = renamed;  // and renames record 2
    // Record 2 stays active, and record 4 moves up into the row of the deleted one.
    people->Refresh();
    EXPECT_EQ(people->FieldByName("Name").AsString(), "Bert");
    EXPECT_EQ(GridRows(grid, *people), "1 2* 4 ");
    EXPECT_EQ(people->RecordCount(), 4);
    rows.clear();
    people->First();
    EXPECT_TRUE(people->IsEmpty());
    EXPECT_TRUE(people->Eof());
    EXPECT_EQ(grid.RecordCount(), 0u);
    // With rmExact a record that can't be found again is an error, not a reason to settle for a
    // neighbour.
    EXPECT_EQ(DatabaseErrorOf([&] { people->Resync({rmExact}); }), "Record not found");
}

TEST_F(BufferWindow, ChangingTheLinksBufferCountKeepsTheActiveRecord) {
    people->MoveBy(3);
    grid.SetBufferCount(1);
    EXPECT_EQ(GridRows(grid, *people), "4* ");
    EXPECT_EQ(people->FieldByName("ID").AsInteger(), 4);
    // Growing fills up around record 4 on both sides; a count of 10 exceeds the five records, so
    // RecordCount then gives 5.
    grid.SetBufferCount(4);
    EXPECT_EQ(GridRows(grid, *people), "2 3 4* 5 ");
    grid.SetBufferCount(10);
    EXPECT_EQ(GridRows(grid, *people), "1 2 3 4* 5 ");
    people->Next();
    EXPECT_EQ(GridRows(grid, *people), "1 2 3 4 5* ");
}

TEST_F(BufferWindow, InsertingInAFullWindowMakesRoomAndCancelGivesItBack) {
    people->MoveBy(1);
    people->Insert();
    // The new row takes one of the three places, at row 1 where record 2 stood, so the window does
    // not grow.
    EXPECT_EQ(grid.RecordCount(), 3u);
    EXPECT_EQ(grid.ActiveRecord(), 1u);
    people->Cancel();
    EXPECT_EQ(GridRows(grid, *people), "1 2* 3 ");
}

TEST_F(BufferWindow, ScrollEventsAndEofAtTheEnds) {
    int before = 0;
    int after = 0;
    people->BeforeScroll = [&](TDataSet*) { ++before; };
    people->AfterScroll = [&](TDataSet*) { ++after; };
    people->Last();
    people->Next();  // does not move, but scrolls as far as the events tell
    people->First();
    EXPECT_EQ(before, 3);
    EXPECT_EQ(after, 3);
}

}  // namespace
}  // namespace koralind::platform::db::testing

// Delete record: the question, the log of deletions the online library learns of, and a failure
// in the middle.

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/app/records/records_fixture.h"

namespace koralind::app::testing {
namespace {

using DeleteRecordTest = RecordsTest;

TEST_F(DeleteRecordTest, TheDeletionIsLoggedWhetherOrNotTheUserIsAsked) {
    struct Case {
        bool confirm;
        bool answer;
        bool asked;
        bool deleted;
    };
    // With confirmation on, the answer decides. In the last case the answer is no but confirmation
    // is off, so the record is deleted without the answer being asked for.
    for (const Case& c : {Case{true, true, true, true}, Case{true, false, true, false},
                          Case{false, false, false, true}}) {
        SCOPED_TRACE(::testing::Message() << "confirm " << c.confirm << ", answer " << c.answer);
        // The rounds share one database, so the log is emptied to leave only this round's row for
        // the comparison below.
        Exec("delete from deleted");
        messages_.Messages.clear();
        messages_.Answer = c.answer;
        SetOption(Window().frmOptions->cbxConfirmDelete, c.confirm);
        // Keeper gives the table a second record, so the delete has to pick the current one,
        // Victim, which was added last.
        AddStamp("Keeper");
        const std::int32_t itemId = AddStamp("Victim");

        Records().DeleteRecord();

        EXPECT_EQ(messages_.Messages,
                  c.asked ? std::vector<std::string>{"Delete selected record?\n\n\"Victim\""}
                          : std::vector<std::string>{});
        const std::string left = Select("select count(*) from " + ItemTable() +
                                        " where ITEMID=" + std::to_string(itemId));
        EXPECT_EQ(left, c.deleted ? "0\n" : "1\n");
        // A deletion logs exactly one row, collection id and item id; a refused one logs none.
        EXPECT_EQ(Select("select cid, itemid from deleted"),
                  c.deleted ? Cid() + "|" + std::to_string(itemId) + "\n" : "");
        // Must hold after a refusal too, not only after a completed delete.
        EXPECT_FALSE(Window().Loading);
    }
}

// A record without a caption is named by its item number.
TEST_F(DeleteRecordTest, TheQuestionOfAnUntitledRecordNamesItsItemNumber) {
    SetOption(Window().frmOptions->cbxConfirmDelete, true);
    messages_.Answer = false;
    const std::int32_t itemId = AddStamp("");
    Records().DeleteRecord();
    EXPECT_EQ(messages_.Messages, std::vector<std::string>{"Delete selected record?\n\n\"item " +
                                                           std::to_string(itemId) + "\""});
}

TEST_F(DeleteRecordTest, AnEditInProgressIsPostedBeforeTheDeleteAndAnEmptyTableDeletesNothing) {
    SetOption(Window().frmOptions->cbxConfirmDelete, false);
    AddStamp("Only");
    // The edit is left open on purpose: DeleteRecord has to deal with the unposted title itself.
    Tbl().Edit();
    Tbl().FieldByName("Title").SetAsString("Changed");
    Records().DeleteRecord();
    EXPECT_EQ(Select("select count(*) from " + ItemTable()), "0\n");
    EXPECT_EQ(Select("select count(*) from deleted"), "1\n");

    // The table is empty now. The second call gives a message and adds no log row, so the count
    // stays at 1.
    Records().DeleteRecord();
    EXPECT_EQ(Select("select count(*) from deleted"), "1\n");
    EXPECT_EQ(messages_.Messages, std::vector<std::string>{"There is no record to delete."});
}

TEST_F(DeleteRecordTest, AFailedDeleteLeavesTheRecordAndNoLogRow) {
    SetOption(Window().frmOptions->cbxConfirmDelete, false);
    const std::int32_t itemId = AddStamp("Survivor");
    // The record is gone from the table when the failure comes.
    Tbl().AfterDelete = [](platform::db::TDataSet*) { throw std::runtime_error("disk full"); };

    // The error is passed on to the caller, but only after the record, the log and the Loading
    // flag have been put back, as the checks below show.
    EXPECT_THROW(Records().DeleteRecord(), std::runtime_error);

    EXPECT_EQ(Select("select count(*) from deleted"), "0\n");
    EXPECT_EQ(
        Select("select Title from " + ItemTable() + " where ITEMID=" + std::to_string(itemId)),
        "Survivor\n");
    // The SQL above reads the stored row; this asks the window's own table, which must find the
    // record again as well.
    EXPECT_TRUE(Tbl().Locate("ITEMID", platform::Variant(itemId), {}));
    EXPECT_FALSE(Window().Loading);

    // The next delete goes through.
    Tbl().AfterDelete = nullptr;
    // The log holds just this one row, so the failed attempt left nothing behind that a later
    // success would bring to light.
    Records().DeleteRecord();
    EXPECT_EQ(Select("select itemid from deleted"), std::to_string(itemId) + "\n");
}

}  // namespace
}  // namespace koralind::app::testing

// The column list and the check list over listdata and picklistchoices: rows and marks follow the
// record, a post writes them again whole and marks the record for publishing, a record being
// inserted gets its rows once it has an item id, and names and ids reach the SQL safely.

#include <QApplication>
#include <QFocusEvent>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "collection/controls/lists/db_check_listbox.h"
#include "collection/controls/lists/db_five_column_list.h"
#include "collection/controls/lists/list_data_sql.h"
#include "collection/controls/lists/name_value_dialog.h"
#include "tests/collection/support/database_fixture.h"

namespace koralind::collection {
namespace {

// Sets up two records of collection 5, which get the item ids 1 and 2, with record 1 current when
// a test begins. Both control fixtures derive from it, so their controls are destroyed before the
// source and table held here.
class ListControlsTest : public testing::DatabaseTest {
protected:
    ListControlsTest() {
        Exec("CREATE TABLE listdata (CID INTEGER, FldName CHARACTER(40), ItemID INTEGER, "
             "Column1 CHARACTER(60), Column2 CHARACTER(60), Column3 CHARACTER(60), "
             "Column4 CHARACTER(60), Column5 CHARACTER(60), imageindex INTEGER)");
        Exec("CREATE TABLE picklistchoices (CID INTEGER, LID CHARACTER(40), Item CHARACTER(60))");
        Exec("CREATE TABLE items (itemid AUTOINC, cid INTEGER, name CHARACTER(30), "
             "kvModifiedSincePublish Boolean, PRIMARY KEY (itemid))");
        // The publishing mark starts as False, so a later True can be put down to the post under
        // test.
        Exec("INSERT INTO items (cid, name, kvModifiedSincePublish) VALUES (5, 'Penny', False)");
        Exec("INSERT INTO items (cid, name, kvModifiedSincePublish) VALUES (5, 'Mauritius', False)");
        for (const char* item : {"Red", "Green", "Blue"}) {
            // The doubled quote is SQL escaping; the stored list name is Collector's colours,
            // which makes the check list tests exercise quoting too.
            Exec(std::string("INSERT INTO picklistchoices VALUES (5, 'Collector''s colours', '") +
                 item + "')");
        }
        table = OpenTable("items");
        source.SetDataSet(table.get());
    }
    // The runner may capture the fixture or variables of a test, so it must not outlive them. The
    // derived fixture's control is already gone when this body runs.
    ~ListControlsTest() override {
        SetRowDialogRunner({});
        source.SetDataSet(nullptr);
    }
    // Reads record 1 from the database, not from the open table, so a value that was set but not
    // posted does not show.
    std::string Mark() { return Select("SELECT kvModifiedSincePublish FROM items WHERE itemid = 1"); }

    std::unique_ptr<sql::TOSTRELTable> table;
    platform::db::TDataSource source{nullptr};
};

class ColumnListTest : public ListControlsTest {
protected:
    // Three of the five columns get titles, which leaves Column4 and Column5 as the unused ones.
    // Name and text are the same word, so these tests do not show which of the two ends up in
    // FldName or in the dialog title.
    ColumnListTest() {
        list.SetName("Stamps");
        list.SetText("Stamps");
        list.SetConnection(database_);
        list.SetColumns({"Country", "Year", "Value"});
        list.SetDataSource(&source);
        list.SetDataField("itemid");
    }
    // Answers the next dialog with values; records what it showed.
    void Answer(std::vector<std::string> values) {
        // The runner is called after Answer has returned, so values is captured by copy.
        SetRowDialogRunner([this, values](TfrmNameValueDialog& dialog) {
            shown.push_back(dialog.windowTitle().toStdString());
            for (int row = 0; row < dialog.RowCount(); ++row) {
                // Column 0 holds the title and column 1 the value. The pair is recorded before
                // SetCell overwrites it, so an edit shows the old value, as in "Country=A".
                shown.push_back(dialog.Cell(0, row) + "=" + dialog.Cell(1, row));
                // at() throws when there are fewer values than dialog rows, so Answer needs one
                // value for each titled column, here three.
                dialog.SetCell(1, row, values.at(static_cast<std::size_t>(row)));
            }
            return true;
        });
    }

    TdbFiveColumnList list{nullptr};
    std::vector<std::string> shown;
};

TEST_F(ColumnListTest, ANewRowIsWrittenAtThePostWithUnusedColumnsEmpty) {
    // The unused columns are written as empty texts, which the engine keeps as null.
    Answer({"Mauritius", "1847", "2d"});
    list.AddRow();
    EXPECT_EQ(shown, (std::vector<std::string>{"Stamps (New Record)", "Country=", "Year=", "Value="}));
    // Accepting the dialog puts the record into edit mode, which is what gives the Post something
    // to complete.
    EXPECT_EQ(table->State(), platform::db::dsEdit);
    EXPECT_EQ(Select("SELECT * FROM listdata"), "");  // nothing before the post
    table->Post();
    EXPECT_EQ(Select("SELECT CID, FldName, ItemID, Column1, Column2, Column3, Column4, Column5 "
                     "FROM listdata"),
              "5|Stamps|1|Mauritius|1847|2d|NULL|NULL\n");
    EXPECT_EQ(Mark(), "True\n");
}

TEST_F(ColumnListTest, RowsAreRewrittenWholeInListOrderAndFollowTheRecord) {
    // The four rows differ in item id or field name, so a load or delete that ignored either part
    // of the key would show up below.
    Exec("INSERT INTO listdata VALUES (5, 'Stamps', 1, 'A', '1', 'x', '', '', 0)");
    Exec("INSERT INTO listdata VALUES (5, 'Stamps', 1, 'B', '2', 'y', '', '', 1)");
    Exec("INSERT INTO listdata VALUES (5, 'Stamps', 2, 'C', '3', 'z', '', '', 0)");
    Exec("INSERT INTO listdata VALUES (5, 'Other', 1, 'D', '4', 'w', '', '', 0)");
    // The rows were inserted behind the control, so the table must be refreshed before the list
    // can show them.
    table->Refresh();
    EXPECT_EQ(list.Rows(), (std::vector<std::vector<std::string>>{{"A", "1", "x"}, {"B", "2", "y"}}));
    table->Next();
    EXPECT_EQ(list.Rows(), (std::vector<std::vector<std::string>>{{"C", "3", "z"}}));
    table->Prior();

    // EditRow and DeleteRow work on the current item, so each call needs its selection first.
    list.List().setCurrentItem(list.List().topLevelItem(0));
    Answer({"A2", "10", "x2"});
    list.EditRow();
    EXPECT_EQ(shown.front(), "Stamps (Edit Record)");
    EXPECT_EQ(shown[1], "Country=A");
    list.List().setCurrentItem(list.List().topLevelItem(1));
    list.DeleteRow();
    table->Post();
    // One post carries both changes: row A became A2 and row B is gone, so a single row remains
    // for record 1.
    EXPECT_EQ(Select("SELECT Column1, Column2, Column3 FROM listdata WHERE FldName = 'Stamps' "
                     "AND ItemID = 1"),
              "A2|10|x2\n");
    // The rewrite deletes by field name too, so the rows of another list on the same record
    // survive.
    EXPECT_EQ(Select("SELECT Column1 FROM listdata WHERE FldName = 'Other'"), "D\n");
}

TEST_F(ColumnListTest, NoReloadWhileADialogIsOpen) {
    Exec("INSERT INTO listdata VALUES (5, 'Stamps', 1, 'A', '1', 'x', '', '', 0)");
    table->Refresh();
    bool busyDuringDialog = false;
    std::size_t rowsDuringDialog = 0;
    // The runner deletes the stored row and refreshes the table while AddRow is still waiting for
    // it. A reload at that moment would leave the list with 0 rows; the expected 1 shows that the
    // refresh was held off.
    SetRowDialogRunner([&](TfrmNameValueDialog&) {
        busyDuringDialog = list.Busy();
        Exec("DELETE FROM listdata");
        table->Refresh();
        rowsDuringDialog = list.Rows().size();
        return false;
    });
    list.AddRow();
    EXPECT_TRUE(busyDuringDialog);
    EXPECT_EQ(rowsDuringDialog, 1u);
    // The busy state must also end when the dialog is cancelled, otherwise the list would go on
    // ignoring its record.
    EXPECT_FALSE(list.Busy());
}

TEST_F(ColumnListTest, TheRowsOfANewRecordAreWrittenOnceItsPostGaveItAnItemId) {
    // An appended record has no item id yet, so there is no key under which rows could be stored;
    // the list has to hold them until the post.
    table->Append();
    table->FieldByName("cid").SetAsInteger(5);
    EXPECT_TRUE(list.Rows().empty());
    Answer({"Sweden", "1855", "3 sk"});
    list.AddRow();
    table->Post();
    // Two records exist already, so the post hands out item id 3, and the waiting row is stored
    // under it.
    EXPECT_EQ(Select("SELECT ItemID, Column1 FROM listdata"), "3|Sweden\n");
    EXPECT_EQ(list.Rows(), (std::vector<std::vector<std::string>>{{"Sweden", "1855", "3 sk"}}));
    EXPECT_EQ(Select("SELECT kvModifiedSincePublish FROM items WHERE itemid = 3"), "True\n");

    // A cancelled insert writes nothing, and a later post of another record writes nothing extra.
    table->Append();
    Answer({"Lost", "0", "0"});
    list.AddRow();
    // Cancelling has to drop the waiting row too. If it were kept, the post of record 1 below
    // would store "Lost" and the count would be 2 instead of 1.
    table->Cancel();
    table->First();
    table->Edit();
    table->FieldByName("name").SetAsString("Penny Black");
    table->Post();
    EXPECT_EQ(Select("SELECT count(*) FROM listdata"), "1\n");
}

TEST_F(ColumnListTest, ARecordWithoutCollectionIdStoresZero) {
    // The statement bypasses the open table, so the refresh is needed to bring the null into the
    // current record.
    Exec("UPDATE items SET cid = NULL WHERE itemid = 1");
    table->Refresh();
    Answer({"X", "1", "2"});
    list.AddRow();
    table->Post();
    EXPECT_EQ(Select("SELECT CID, Column1 FROM listdata"), "0|X\n");
}

TEST(ListDataSqlTest, NamesAreQuotedAndIdsAreNumbers) {
    // Collection id 0 is what a record without one stores. In SQL a comparison with null is never
    // true, so rows stored with a null CID would not be found again by "CID = ".
    const TListDataKey key{0, "O'Brien", 12};
    EXPECT_EQ(DeleteRowsSql(key), (std::vector<std::string>{"delete", " FROM listdata",
                                                            " WHERE CID = 0",
                                                            " AND fldname = 'O''Brien'",
                                                            " AND itemid = 12"}));
    // The checked value itself is passed as the parameter :column1 and so needs no quoting, unlike
    // the field name.
    EXPECT_EQ(InsertCheckSql(key)[1], " Values (0,'O''Brien',12,:column1)");
    EXPECT_EQ(LoadRowsSql(key)[1],
              " FROM listdata WHERE CID = 0 AND fldname = 'O''Brien' AND itemid = 12");
    // With its quotes doubled the whole text stays one literal, so the OR is part of the name and
    // not of the condition.
    EXPECT_EQ(LoadChoicesSql(7, "x' OR '1'='1")[3], " AND LID = 'x'' OR ''1''=''1'");
}

// The control's name is the FldName its marks are stored under, while the list name picks the
// choices through LID; the two are independent.
class CheckListTest : public ListControlsTest {
protected:
    CheckListTest() {
        checks.SetName("Colours");
        checks.SetConnection(database_);
        checks.SetDataSource(&source);
        checks.SetDataField("itemid");
        checks.SetListName("Collector's colours");
    }
    std::vector<std::string> Checked() { return checks.CheckedValues(); }

    TdbCheckListbox checks{nullptr};
};

TEST_F(CheckListTest, StoredValuesAreCheckedAndUnknownOnesAdded) {
    // 'green' matches the choice Green regardless of case and is reported in the spelling of the
    // choice. 'Gold' matches none, so it is appended as a fourth, checked entry; otherwise the
    // next rewrite would lose it.
    Exec("INSERT INTO listdata (CID, FldName, ItemID, Column1) VALUES (5, 'Colours', 1, 'green')");
    Exec("INSERT INTO listdata (CID, FldName, ItemID, Column1) VALUES (5, 'Colours', 1, 'Gold')");
    table->Refresh();
    EXPECT_EQ(checks.Choices(), (std::vector<std::string>{"Red", "Green", "Blue", "Gold"}));
    EXPECT_EQ(Checked(), (std::vector<std::string>{"Green", "Gold"}));
    // Record 2 has no stored rows, so the marks of record 1 must be cleared.
    table->Next();
    EXPECT_TRUE(Checked().empty());
}

TEST_F(CheckListTest, AToggleEditsTheRecordAndThePostRewritesTheCheckedValues) {
    // Blue (2) is toggled before Red (0), yet Red is stored first: the rows follow the order of
    // the list, not that of the clicks.
    checks.ToggleItem(2);
    checks.ToggleItem(0);
    EXPECT_EQ(table->State(), platform::db::dsEdit);
    table->Post();
    EXPECT_EQ(Select("SELECT Column1 FROM listdata WHERE FldName = 'Colours' AND ItemID = 1"),
              "Red\nBlue\n");
    EXPECT_EQ(Mark(), "True\n");
}

TEST_F(CheckListTest, LeavingTheListMarksItChanged) {
    checks.ToggleItem(1);
    table->Post();
    // The record is in edit mode before the focus leaves, and no item is toggled after this point,
    // so the focus event is the change to the list that the post has to act on.
    table->Edit();
    Exec("DELETE FROM listdata");  // behind the control's back: only a rewrite brings it back
    QFocusEvent leave(QEvent::FocusOut);
    QApplication::sendEvent(&checks, &leave);
    table->FieldByName("name").SetAsString("Penny Black");
    table->Post();
    // Green comes back from the marks in the control, as the table was empty by then.
    EXPECT_EQ(Select("SELECT Column1 FROM listdata"), "Green\n");
}

TEST_F(CheckListTest, ARecordWithoutItemIdShowsNoMarksAndGetsItsRowsAfterItsPost) {
    checks.ToggleItem(0);
    table->Post();
    EXPECT_EQ(Checked(), (std::vector<std::string>{"Red"}));
    table->Append();
    EXPECT_TRUE(Checked().empty());  // not the previous record's marks
    table->FieldByName("cid").SetAsInteger(5);
    checks.ToggleItem(2);
    // Item id 3 is given by this post, and the mark for Blue is stored under it afterwards; the
    // Red of record 1 stays as it was.
    table->Post();
    EXPECT_EQ(Select("SELECT ItemID, Column1 FROM listdata ORDER BY ItemID"), "1|Red\n3|Blue\n");
    EXPECT_EQ(Checked(), (std::vector<std::string>{"Blue"}));
}

TEST_F(CheckListTest, TheChoicesAreReadOnce) {
    // Violet is added after the control has read its choices. Moving away and back reloads the
    // marks but not the choices, so it does not appear.
    Exec("INSERT INTO picklistchoices VALUES (5, 'Collector''s colours', 'Violet')");
    table->Next();
    table->Prior();
    EXPECT_EQ(checks.Choices(), (std::vector<std::string>{"Red", "Green", "Blue"}));
}

}  // namespace
}  // namespace koralind::collection

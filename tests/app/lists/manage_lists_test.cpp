/*
 * Exercises the dialog that edits a collection's pick lists, and the controller action that opens
 * it, on the picklistchoices table. Rows are inserted by SQL before a dialog is constructed. The
 * tests then act through the dialog's grid and compare what it shows with what a separate query
 * finds stored, so an edit that reached only the grid would be noticed. The fixture is also the
 * controller's host and decides through a flag whether a collection counts as open.
 */
#include <QAction>
#include <QComboBox>
#include <QTableWidget>
#include <string>
#include <vector>

#include "app/lists/lists_controller.h"
#include "app/lists/manage_lists_dialog.h"
#include "collection/install/database_access.h"
#include "platform/db/field.h"
#include "sql/query.h"
#include "tests/app/support/system_database.h"
#include "tests/collection/support/message_recorder.h"

namespace koralind::app::lists {
namespace {

constexpr std::int32_t kCollection = 3;

class ManageListsTest : public test::SystemDatabaseTest, public IListsHost {
protected:
    sql::TOSTRELDatabase& Database() override { return *database_; }
    bool RequireOpenCollection() override { return CollectionOpen; }
    std::int32_t CollectionID() const override { return kCollection; }

    void AddChoice(std::int32_t cid, const std::string& list, const std::string& item) {
        Exec("insert into picklistchoices (cid, lid, item) values (" + std::to_string(cid) + ", " +
             Quoted(list) + ", " + Quoted(item) + ")");
    }
    // Makes an SQL literal by doubling each single quote, so "Maker's mark" becomes 'Maker''s
    // mark'. The search resumes two characters on, past the pair just made; resuming any earlier
    // would find the same quote again and never end.
    static std::string Quoted(std::string text) {
        for (std::size_t at = text.find('\''); at != std::string::npos;
             at = text.find('\'', at + 2))
            text.insert(at, 1, '\'');
        return "'" + text + "'";
    }
    // Reads the first column from top to bottom, so comparing the result checks the sort order as
    // well as the contents.
    static std::vector<std::string> Rows(const TfrmManageLists& dialog) {
        std::vector<std::string> rows;
        for (int row = 0; row < dialog.Grid()->rowCount(); ++row)
            rows.push_back(dialog.Grid()->item(row, 0)->text().toStdString());
        return rows;
    }
    // The stored items of a collection's list, in order.
    std::vector<std::string> Stored(std::int32_t cid, const std::string& list) {
        // Asks the database directly instead of the dialog. The order by clause makes the result
        // independent of the order of insertion.
        auto query = collection::NewQuery(
            *database_, "select item from picklistchoices where cid=" + std::to_string(cid) +
                            " and lid=" + Quoted(list) + " order by item");
        query->Open();
        std::vector<std::string> items;
        for (query->First(); !query->Eof(); query->Next())
            items.push_back(query->Fields()[0]->AsString());
        return items;
    }

    bool CollectionOpen = true;
    collection::testing::MessageRecorder messages_;
};

TEST_F(ManageListsTest, WithoutListsNoRowsOfAnyCollectionShow) {
    AddChoice(kCollection + 1, "Country", "Malta");
    TfrmManageLists dialog(*database_, kCollection);
    EXPECT_EQ(dialog.ListChooser()->count(), 0);
    EXPECT_TRUE(Rows(dialog).empty());
    // With no list chosen, a new item would belong nowhere, so no row may appear.
    dialog.InsertItem();
    EXPECT_EQ(dialog.Grid()->rowCount(), 0);
}

TEST_F(ManageListsTest, ShowsOnlyTheChosenListSortedAndChoosesTheFirst) {
    AddChoice(kCollection, "Country", "Malta");
    AddChoice(kCollection, "Country", "Austria");
    AddChoice(kCollection, "Maker's mark", "Zeta");
    AddChoice(kCollection, "Maker's mark", "Alpha");
    AddChoice(kCollection + 1, "Country", "Peru");
    TfrmManageLists dialog(*database_, kCollection);
    ASSERT_EQ(dialog.ListChooser()->count(), 2);
    // "Country" sorts before "Maker's mark" and is chosen at the start. "Peru" is missing because
    // it belongs to another collection's list of the same name.
    EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"Austria", "Malta"}));

    // A quote in the list's name neither breaks the filter nor widens it.
    dialog.ChooseList("Maker's mark");
    EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"Alpha", "Zeta"}));
    dialog.resize(300, 320);
    test::SaveScreenshot(dialog, "manage_lists");
}

TEST_F(ManageListsTest, NewItemsJoinTheChosenListAndDeletingAsks) {
    AddChoice(kCollection, "Country", "Malta");
    TfrmManageLists dialog(*database_, kCollection);
    dialog.InsertItem();
    // The new row is row 1, below "Malta". Setting its text stores it and sorts the grid again,
    // which moves "Chile" to row 0 and "Malta" to row 1.
    dialog.Grid()->item(1, 0)->setText("Chile");
    EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"Chile", "Malta"}));
    EXPECT_EQ(Stored(kCollection, "Country"), (std::vector<std::string>{"Chile", "Malta"}));

    // Row 1 is "Malta" after the sorting, so this changes an existing item and the stored count
    // stays at two.
    dialog.Grid()->item(1, 0)->setText("Malta!");
    EXPECT_EQ(Stored(kCollection, "Country"), (std::vector<std::string>{"Chile", "Malta!"}));

    // Selects "Chile", the item named in both questions. The refused delete leaves two items
    // stored, and the confirmed one leaves only "Malta!".
    dialog.Grid()->setCurrentCell(0, 0);
    messages_.Answer = false;
    dialog.DeleteItem();
    EXPECT_EQ(Stored(kCollection, "Country").size(), 2u);
    messages_.Answer = true;
    dialog.DeleteItem();
    EXPECT_EQ(messages_.Messages, (std::vector<std::string>{"Delete record?\n\n\"Chile\"",
                                                             "Delete record?\n\n\"Chile\""}));
    EXPECT_EQ(Stored(kCollection, "Country"), std::vector<std::string>{"Malta!"});
}

TEST_F(ManageListsTest, CommandNeedsAnOpenCollection) {
    // Declared before the controller that is given its address, so it is destroyed after it.
    QWidget window;
    TListsController controller(*this, &window);
    int shown = 0;
    // Counts the calls instead of running a modal dialog, which would block the test.
    controller.RunDialog = [&shown](TfrmManageLists&) { ++shown; };
    CollectionOpen = false;
    controller.ManageListsAction()->trigger();
    EXPECT_EQ(shown, 0);
    CollectionOpen = true;
    controller.ManageListsAction()->trigger();
    EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace koralind::app::lists

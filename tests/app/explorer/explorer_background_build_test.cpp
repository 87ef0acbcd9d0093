// The collection explorer's grouped query on its reader thread (the record threshold lowered to
// one, so that every build runs there): the tree it gives, the builds and closings that overtake
// it, and what the user selects while it runs.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCheckBox>
#include <QSignalSpy>

#include "app/browser/browser_controller.h"
#include "app/browser/record_grid.h"
#include "app/browser/record_grid_model.h"
#include "app/settings/options_form.h"
#include "sql/database.h"
#include "sql/session.h"
#include "sql/session_passwords.h"
#include "sql/table.h"
#include "tests/app/explorer/explorer_fixture.h"

namespace koralind::app::testing {
namespace {

using FieldNames = std::vector<std::string>;

// Long enough for a loaded machine; the waits end on the signal, not on this.
constexpr int kLongestBuildMs = 60000;

// The base fixture's constructor has already opened "My Stamps" and inserted its six records when
// this one lowers the threshold, so each later Rebuild() goes to the reader until a test raises
// the threshold again.
class ExplorerBackgroundBuildTest : public ExplorerFixture {
protected:
    ExplorerBackgroundBuildTest() { Explorer().SetBackgroundBuildRecords(1); }

    // The tree of a build on the window's own session.
    std::string WindowBuiltShape(const FieldNames& fields) {
        // A threshold of about a billion records keeps this build in the window, so the tree is
        // complete when Rebuild() returns and Shape() can be read without waiting. The threshold
        // then goes back to one for the builds that follow.
        Explorer().SetBackgroundBuildRecords(1 << 30);
        Window().Collection.GroupedFields = fields;
        Explorer().Rebuild();
        Explorer().SetBackgroundBuildRecords(1);
        return Shape();
    }

    // Until every reader's rows, those of dropped builds too, have come back to the window.
    void WaitForEveryReader() {
        // The loop asks for running readers and not for GroupsShown, because a dropped build sends
        // no such signal. Each pass sleeps until an event arrives, and handling that event is what
        // lets a reader's rows reach the window.
        while (Explorer().ReadersRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
};

TEST_F(ExplorerBackgroundBuildTest, GivesTheTreeOfTheWindowsOwnQuery) {
    // Between them the groupings have text, check box and date fields, with each kind at the outer
    // level at least once and a check box also as the inner level.
    const std::vector<FieldNames> groupings = {
        {"Country", "Condition"}, {"Mounted"}, {"Acquired", "Country"}, {"Condition", "Mounted"}};
    for (const FieldNames& fields : groupings) {
        SCOPED_TRACE(fields.front());
        const std::string expected = WindowBuiltShape(fields);
        // The spy is made after the reference build, so it can record only what the reader's build
        // shows.
        QSignalSpy shown(&Explorer(), &explorer::TExplorerTree::GroupsShown);
        Explorer().Rebuild();
        EXPECT_TRUE(Explorer().Building());
        // Until the event loop runs, the tree holds the root alone. The group nodes come in with
        // GroupsShown, during the wait below.
        EXPECT_EQ(Shape(), "My Stamps\n");
        ASSERT_TRUE(shown.wait(kLongestBuildMs));
        EXPECT_FALSE(Explorer().Building());
        EXPECT_EQ(Shape(), expected);
        EXPECT_TRUE(tree().topLevelItem(0)->isExpanded());
    }
}

TEST_F(ExplorerBackgroundBuildTest, ANewerBuildDropsTheRowsOfAnOlderOne) {
    QSignalSpy shown(&Explorer(), &explorer::TExplorerTree::GroupsShown);
    Window().Collection.GroupedFields = {"Country"};
    // No events are handled between the two calls, so the rows by Country cannot be shown before
    // the build by Condition overtakes them.
    Explorer().Rebuild();
    Window().Collection.GroupedFields = {"Condition"};
    Explorer().Rebuild();
    WaitForEveryReader();
    EXPECT_EQ(shown.count(), 1);
    // The line with two blanks and no caption is the group of the Peru record whose Condition is
    // NULL. It sorts before Mint and Used.
    EXPECT_EQ(Shape(), "My Stamps\n  \n  Mint\n  Used\n");
}

TEST_F(ExplorerBackgroundBuildTest, ClosingOrOpeningAnotherCollectionDropsTheRows) {
    QSignalSpy shown(&Explorer(), &explorer::TExplorerTree::GroupsShown);
    Window().Collection.GroupedFields = {"Country"};
    Explorer().Rebuild();
    Groups().Collections->CloseCollection();
    // The reader may still be at work after the closing, so the test lets it finish before
    // checking that nothing was shown. Even the root is gone then.
    WaitForEveryReader();
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(tree().topLevelItemCount(), 0);

    Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid_));
    // The grouping is set after opening, because an opening takes the grouping stored in the
    // collection's row, as the next test relies on.
    Window().Collection.GroupedFields = {"Country"};
    Explorer().Rebuild();
    Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(other_));
    Window().Collection.GroupedFields = {"Country"};
    Explorer().Rebuild();
    WaitForEveryReader();
    // The count covers the whole test: nothing from the closed collection, nothing from "My
    // Stamps" when it was overtaken, and one showing for "Other Stamps".
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(Shape(), "Other Stamps\n  Peru\n  Spain\n");
}

// The grid's first page and records are what the collector waits for on opening a large
// collection: the explorer's reader starts once the grid has them, not beside its reading.
TEST_F(ExplorerBackgroundBuildTest, AnOpeningGroupsOnceTheGridHasReadItsRecords) {
    // The grouping is written to the stored row because the opening itself has to start the build.
    // This test never calls Rebuild().
    Exec("update Collections set groupedfields='Country' where cid=" + std::to_string(cid_));
    Groups().Collections->CloseCollection();
    // Partial loading and grid mode are turned off and the grid's own threshold is lowered to one,
    // so that the grid is still loading when OpenCollection() returns. Without that there would be
    // no wait to observe.
    Window().frmOptions->cbxPartialLoad->setChecked(false);
    Groups().Browser->ApplyGridMode(false);
    TRecordGridModel& grid = Groups().Browser->Grid->Model();
    grid.SetBackgroundLoadThreshold(1);
    QSignalSpy loaded(&grid, &TRecordGridModel::Loaded);
    QSignalSpy shown(&Explorer(), &explorer::TExplorerTree::GroupsShown);

    Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid_));
    ASSERT_TRUE(grid.Loading());
    EXPECT_TRUE(Explorer().Building());
    // A build that is still waiting for the grid counts as a running reader too: ReadersRunning()
    // is already true while ReadDue() says that the reading has yet to start.
    EXPECT_TRUE(Explorer().ReadersRunning());
    while (grid.Loading()) {
        // This is checked before every pass of the event loop, so a reader that started while the
        // grid was still loading would fail here.
        ASSERT_TRUE(Explorer().ReadDue());
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    ASSERT_TRUE(shown.wait(kLongestBuildMs));
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_FALSE(Explorer().Building());
    EXPECT_EQ(Shape(), "My Stamps\n  Côte d'Ivoire\n  France\n  Peru\n");
}

TEST_F(ExplorerBackgroundBuildTest, TheRootSelectedDuringTheBuildStaysSelectedAndFiltering) {
    Window().Collection.GroupedFields = {"Country", "Condition"};
    QSignalSpy shown(&Explorer(), &explorer::TExplorerTree::GroupsShown);
    Explorer().Rebuild();
    // Only the root exists at this point. Its filter needs no group rows, so the records and the
    // status text must follow at once, before the build ends.
    tree().setCurrentItem(tree().topLevelItem(0));
    EXPECT_EQ(Window().tbl->Filter(), "cid=" + std::to_string(cid_));
    EXPECT_EQ(Window().StatusText(3), "6 records in current filter");
    ASSERT_TRUE(shown.wait(kLongestBuildMs));
    // The item itself is compared, not its caption: the selection has to be on the root that the
    // finished tree shows.
    EXPECT_EQ(tree().currentItem(), tree().topLevelItem(0));
    EXPECT_EQ(Window().tbl->Filter(), "cid=" + std::to_string(cid_));
    EXPECT_EQ(Window().tbl->RecordCount(), 6);

    // The countries are sorted, so child 0 is Côte d'Ivoire and child 1 is France, which has two
    // Mint records and one Used.
    tree().setCurrentItem(tree().topLevelItem(0)->child(1));  // France
    EXPECT_EQ(Window().tbl->RecordCount(), 3);
    EXPECT_EQ(Window().Collection.GroupValues, "Country=France");
}

// A saved edit that kept the record's grouped values groups nothing again; one that moved the
// record to another group, or a delete, does.
TEST_F(ExplorerBackgroundBuildTest, OnlyChangesThatMayMoveRecordsBetweenGroupsGroupThemAgain) {
    Window().Collection.GroupedFields = {"Country"};
    QSignalSpy shown(&Explorer(), &explorer::TExplorerTree::GroupsShown);
    Explorer().Rebuild();
    ASSERT_TRUE(shown.wait(kLongestBuildMs));
    sql::TOSTRELTable& records = *Window().tbl;
    records.Refresh();
    // Peru has two records and only the one found here is changed below. The other keeps the Peru
    // node in the tree after the move to Chile.
    ASSERT_TRUE(records.Locate("Country", platform::Variant("Peru"), {}));

    records.Edit();
    records.FieldByName("Title").SetAsString("Inca");
    // Condition could be grouped by, but the current grouping is Country alone, so changing it
    // moves the record to no other group.
    records.FieldByName("Condition").SetAsString("Used");
    records.Post();
    // The window reacts to a saved record from the event loop. Without this call the next check
    // would pass before the window had a chance to start a build.
    QCoreApplication::processEvents();
    EXPECT_FALSE(Explorer().Building());

    records.Edit();
    records.FieldByName("Country").SetAsString("Chile");
    records.Post();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Explorer().Building());
    ASSERT_TRUE(shown.wait(kLongestBuildMs));
    EXPECT_EQ(Shape(), "My Stamps\n  Chile\n  Côte d'Ivoire\n  France\n  Peru\n");

    // The table is still on the record that was moved, the only one of Chile, so deleting it takes
    // the Chile node away.
    records.Delete();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Explorer().Building());
    ASSERT_TRUE(shown.wait(kLongestBuildMs));
    EXPECT_EQ(Shape(), "My Stamps\n  Côte d'Ivoire\n  France\n  Peru\n");
}

// The records changed while the reader grouped them: its rows may be of before the change.
TEST_F(ExplorerBackgroundBuildTest, RecordsChangedDuringTheBuildAreInTheTree) {
    Window().Collection.GroupedFields = {"Country"};
    QSignalSpy shown(&Explorer(), &explorer::TExplorerTree::GroupsShown);
    Explorer().Rebuild();
    // The record is inserted by an SQL statement and not through the window's table, so the test
    // sends RecordsChanged itself. No events run between Rebuild() and here, so the first build is
    // still open.
    Add(cid_, "'Chile'", "'Mint'", "True", "NULL");
    Q_EMIT Window().RecordsChanged(true);
    WaitForEveryReader();
    // One showing and not two: the rows of the build that was under way are dropped, and only the
    // build that includes Chile reaches the tree.
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(Shape(), "My Stamps\n  Chile\n  Côte d'Ivoire\n  France\n  Peru\n");
}

TEST_F(ExplorerBackgroundBuildTest, ChangedGroupsComeBackWithTheExpandedAndSelectedNodesKept) {
    Window().Collection.GroupedFields = {"Country", "Condition"};
    QSignalSpy shown(&Explorer(), &explorer::TExplorerTree::GroupsShown);
    Explorer().Rebuild();
    ASSERT_TRUE(shown.wait(kLongestBuildMs));
    // France is child 1 now and child 2 once Chile is added, so its state can be kept only by
    // matching the node's values, not its position. The reference is not used after the second
    // build; the nodes are looked up again.
    QTreeWidgetItem& france = *tree().topLevelItem(0)->child(1);
    france.setExpanded(true);
    tree().setCurrentItem(france.child(0));
    EXPECT_EQ(Window().tbl->RecordCount(), 2);

    Add(cid_, "'Chile'", "'Used'", "True", "NULL");
    Q_EMIT Window().RecordsChanged(true);
    EXPECT_TRUE(Explorer().Building());
    ASSERT_TRUE(shown.wait(kLongestBuildMs));
    const QTreeWidgetItem& root = *tree().topLevelItem(0);
    ASSERT_EQ(root.childCount(), 4);
    EXPECT_EQ(root.child(0)->text(0), "Chile");
    ASSERT_EQ(root.child(0)->childCount(), 1);
    EXPECT_EQ(root.child(0)->child(0)->text(0), "Used");
    const QTreeWidgetItem* current = tree().currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(0), "Mint");
    EXPECT_EQ(current->parent()->text(0), "France");
    EXPECT_TRUE(current->parent()->isExpanded());
    // Only nodes that were expanded before come back expanded. A group that is new to the tree
    // starts collapsed.
    EXPECT_FALSE(root.child(0)->isExpanded());
    EXPECT_TRUE(root.isExpanded());
    EXPECT_EQ(Window().tbl->RecordCount(), 2);
    EXPECT_EQ(Window().Collection.GroupValues, "Condition=Mint|Country=France");
}

// The reader's session holds none of the window's table passwords and asks for none: the window
// groups the records itself.
TEST_F(ExplorerBackgroundBuildTest, AReaderThatCannotOpenTheTableLeavesTheBuildToTheWindow) {
    // The password is given to the window's session alone. That lets the window read the encrypted
    // table while the reader's session cannot.
    Window().Koralind->Session()->AddPassword("secret");
    Exec("CREATE TABLE Vault (CID INTEGER, Country CHAR(40), Condition CHAR(20), "
         "ENCRYPTED WITH 'secret')");
    Exec("INSERT INTO Vault (CID, Country, Condition) SELECT CID, Country, Condition FROM Stamps");
    Window().Collection.ItemTable = "Vault";
    int passwordRequests = 0;
    // The handler counts the requests and declines them. The one it replaces is kept and put back
    // at the end, because this one refers to a local counter that does not outlive the test.
    const sql::TPasswordRequest installed = sql::SetPasswordRequest([&](sql::TSessionPasswords&) {
        ++passwordRequests;
        return false;
    });
    // The window's build must succeed without a password request as well, since the counter is
    // already in place here and is expected to stay at zero.
    const std::string expected = WindowBuiltShape({"Country", "Condition"});
    QSignalSpy shown(&Explorer(), &explorer::TExplorerTree::GroupsShown);
    Explorer().Rebuild();
    // GroupsShown arrives although the reader fails, so code that waits for the signal need not
    // know which side grouped the records.
    ASSERT_TRUE(shown.wait(kLongestBuildMs));
    EXPECT_EQ(Shape(), expected);
    sql::SetPasswordRequest(installed);
    EXPECT_EQ(passwordRequests, 0);
}

}  // namespace
}  // namespace koralind::app::testing

// The collection explorer on the real main window: the tree grouped from the item table, and the
// record filters and group values of a selected node.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QToolButton>
#include <QTreeWidget>

#include "app/browser/browser_controller.h"
#include "app/collections/collections_controller.h"
#include "app/explorer/explorer_tree.h"
#include "app/explorer/grouping_dialog.h"
#include "app/shell/main_window.h"
#include "platform/format_settings.h"
#include "sql/table.h"
#include "sql/query.h"
#include "platform/db/field.h"
#include "tests/app/explorer/explorer_fixture.h"
#include "tests/app/support/program_fixture.h"
#include "tests/app/support/system_database.h"

namespace koralind::app::testing {
namespace {

using Names = std::vector<std::string>;

// The threshold for background builds is left alone here. With the fixture's few records Rebuild()
// finishes in the window, so the tests read the tree right after it.
class ExplorerTreeTest : public ExplorerFixture {
protected:
    void GroupBy(const Names& fields) {
        // The grouping is changed in memory only; the stored row in Collections keeps its old
        // value.
        Window().Collection.GroupedFields = fields;
        Groups().Explorer->Rebuild();
    }

    // Selects the node reached through the captions from the root.
    void SelectPath(const Names& captions) {
        // An empty list of captions leaves the walk at the root and selects it. Captions must be
        // given as shown, so a check box node is "Mounted:True" and an empty group is "".
        QTreeWidgetItem* node = tree().topLevelItem(0);
        for (const std::string& caption : captions) {
            QTreeWidgetItem* child = nullptr;
            for (int i = 0; i < node->childCount() && child == nullptr; ++i) {
                if (node->child(i)->text(0).toStdString() == caption) child = node->child(i);
            }
            // A failed assertion leaves only this helper, before the selection is changed. The
            // calling test goes on with the node that was selected earlier.
            ASSERT_NE(child, nullptr) << caption;
            node = child;
        }
        tree().setCurrentItem(node);
    }
};

TEST_F(ExplorerTreeTest, RepeatedOuterValuesShareANodeAndInnerValuesStartAgainUnderEachOne) {
    GroupBy({"Country", "Condition"});
    // Six records give five inner nodes, because the two Mint records of France share one. Mint
    // appears again under each country, and the blank line under Peru is its record without a
    // Condition.
    EXPECT_EQ(Shape(),
              "My Stamps\n"
              "  Côte d'Ivoire\n"
              "    Mint\n"
              "  France\n"
              "    Mint\n"
              "    Used\n"
              "  Peru\n"
              "    \n"
              "    Mint\n");
    EXPECT_TRUE(tree().topLevelItem(0)->isExpanded());
    EXPECT_FALSE(tree().topLevelItem(0)->child(1)->isExpanded());

    GroupBy({"Mounted"});
    // A check box has three groups, not two: "Mounted:" holds the French record whose value is
    // NULL.
    EXPECT_EQ(Shape(), "My Stamps\n  Mounted:\n  Mounted:False\n  Mounted:True\n");
}

TEST_F(ExplorerTreeTest, SelectionFiltersTheRecordsOfTheGroupAndKeepsItsValues) {
    struct TCase {
        Names grouped;
        Names path;
        int count;
        std::string groupValues;
    };
    // The counts come from the fixture's six records; five of them have no Acquired date, for
    // example. The Peru record with a NULL Condition is found through the text comparison with '',
    // so the filter has to treat NULL text as empty.
    const std::vector<TCase> cases = {
        {{"Country", "Condition"}, {"Peru", ""}, 1, "Condition=|Country=Peru"},
        {{"Country", "Condition"}, {"France", "Mint"}, 2, "Condition=Mint|Country=France"},
        {{"Country"}, {"Côte d'Ivoire"}, 1, "Country=Côte d'Ivoire"},
        {{"Mounted"}, {"Mounted:True"}, 3, "Mounted=True"},
        {{"Mounted"}, {"Mounted:"}, 1, ""},
        {{"Acquired"}, {""}, 5, ""},
        {{"Acquired", "Country"}, {"2021-05-03", "France"}, 1, "Country=France|Acquired=2021-05-03"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.path.front());
        GroupBy(c.grouped);
        SelectPath(c.path);
        EXPECT_EQ(Window().tbl->RecordCount(), c.count);
        // Both of the window's tables must carry the filter, so their counts are checked
        // separately.
        EXPECT_EQ(Window().ftbl->RecordCount(), c.count);
        EXPECT_EQ(Window().Collection.GroupValues, c.groupValues);
        EXPECT_EQ(Window().Collection.BaseFilter, Window().tbl->Filter());
        EXPECT_EQ(Window().StatusText(3), std::to_string(c.count) + " records in current filter");
    }
    // This is the filter left by the last case, with the inner level first. The condition brings
    // its own leading blank, which is why two blanks stand before the first "and".
    EXPECT_EQ(Window().Collection.BaseFilter,
              "cid=" + std::to_string(cid_) + "  and (Country='France') and (Acquired='2021-05-03')");

    // Going back to the root must drop the group conditions and values of the node selected
    // before, leaving all six records of the collection.
    SelectPath({});
    EXPECT_EQ(Window().tbl->Filter(), "cid=" + std::to_string(cid_));
    EXPECT_EQ(Window().tbl->RecordCount(), 6);
    EXPECT_EQ(Window().Collection.GroupValues, "");
}

// A caption is written in the program's date settings, which need not be those the engine reads
// a filter's dates in.
TEST_F(ExplorerTreeTest, DateNodesFilterWhateverTheProgramsDateSettings) {
    platform::FormatSettings& settings = platform::CurrentFormatSettings();
    // The settings are shared by the whole program and changed through a reference, so a copy is
    // kept and put back at the end for the tests that run later.
    const platform::FormatSettings saved = settings;
    settings.ShortDateFormat = "dd.mm.yyyy";
    settings.DateSeparator = ".";
    // The tree is built after the settings change because the captions are written during the
    // build.
    GroupBy({"Acquired"});
    SelectPath({"03.05.2021"});
    EXPECT_EQ(Window().tbl->RecordCount(), 1);
    EXPECT_EQ(Window().Collection.GroupValues, "Acquired=03.05.2021");
    settings = saved;
}

TEST_F(ExplorerTreeTest, GroupedNamesThatAreNoColumnsAreNamedAndLeftOut) {
    messages_.Messages.clear();
    // The third name contains SQL text. It has to be handled like any other name that is no
    // column: reported to the user and kept out of the grouped query.
    Window().Collection.GroupedFields = {"Country", "Nope", "Title) from x;--"};
    Groups().Explorer->Rebuild();
    // The second build meets the same unknown names and must not report them again, hence the
    // single message expected below.
    Groups().Explorer->Rebuild();
    ASSERT_EQ(messages_.Messages.size(), 1u);
    EXPECT_NE(messages_.Messages[0].find("Nope, Title) from x;--"), std::string::npos);
    EXPECT_EQ(tree().topLevelItem(0)->childCount(), 3);  // the countries
    SelectPath({"Peru"});
    EXPECT_EQ(Window().tbl->RecordCount(), 2);
}

TEST_F(ExplorerTreeTest, CustomizingStoresTheGroupingAlsoAfterCancelAndRegroups) {
    GroupBy({"Condition"});
    // Cancelling makes the stored value telling: GroupBy() set the grouping only in memory, so the
    // row can hold "Condition" only if the command stored it after the cancelled dialog.
    dialogs_ = [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
    Window().ActionList1->Find("actCustomizeExplorer")->trigger();
    EXPECT_EQ(Select("select groupedfields from Collections where cid=" + std::to_string(cid_)),
              "Condition\n");
    EXPECT_EQ(Shape(), "My Stamps\n  \n  Mint\n  Used\n");
}

// The panel's own buttons and its context menu reach both commands: a user looking at the
// explorer finds how to regroup it there, not only in the View menu.
TEST_F(ExplorerTreeTest, ThePanelsButtonsAndMenuCustomizeAndRefreshIt) {
    QAction* customize = Window().ActionList1->Find("actCustomizeExplorer");
    QAction* refresh = Window().ActionList1->Find("actRefreshTree");
    std::vector<QAction*> buttons;
    for (auto* button : Window().ExplorerButtons->findChildren<QToolButton*>())
        buttons.push_back(button->defaultAction());
    // The order matters too, since the clicks below pick the buttons by position: 0 customizes and
    // 1 refreshes.
    EXPECT_EQ(buttons, (std::vector<QAction*>{customize, refresh}));
    EXPECT_EQ(tree().actions(), (QList<QAction*>{customize, refresh}));

    GroupBy({"Condition"});
    int shown = 0;
    dialogs_ = [&shown](QDialog&) {
        ++shown;
        return static_cast<int>(QDialog::Rejected);
    };
    Window().ExplorerButtons->findChildren<QToolButton*>().at(0)->click();
    EXPECT_EQ(shown, 1);
    // The tree is emptied first, so the shape checked below can only come from the refresh button.
    tree().clear();
    Window().ExplorerButtons->findChildren<QToolButton*>().at(1)->click();
    EXPECT_EQ(Shape(), "My Stamps\n  \n  Mint\n  Used\n");
}

// The picture is the result here; the test itself checks only that the path to the selected node
// exists.
TEST_F(ExplorerTreeTest, Screenshot) {
    GroupBy({"Country", "Condition"});
    tree().expandAll();
    SelectPath({"France", "Mint"});
    Window().ShowSidePanel(TForm1::spExplorer);
    Window().resize(1000, 640);
    // Laid out as on the screen: the panel's page was hidden until now.
    QCoreApplication::processEvents();
    test::SaveScreenshot(Window(), "collection_explorer");
}

}  // namespace
}  // namespace koralind::app::testing

// The collection explorer and the record count follow the records the window adds, changes and
// deletes, without "Refresh Tree"; and the explorer lists values in the grid's order.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QTreeWidget>

#include "app/browser/browser_controller.h"
#include "app/browser/record_grid.h"
#include "app/collections/collections_controller.h"
#include "app/explorer/explorer_tree.h"
#include "app/records/records_controller.h"
#include "app/settings/options_form.h"
#include "app/shell/main_window.h"
#include "platform/db/field.h"
#include "sql/table.h"
#include "tests/app/support/program_fixture.h"

namespace koralind::app::testing {
namespace {

class ExplorerFollowsRecordsTest : public ProgramTest {
protected:
    ExplorerFollowsRecordsTest() {
        Seed();
        Start();
        cid_ = AddCollection("koralind-stamps", "My Stamps");
        messages_.Messages.clear();
    }
    void Add(const std::string& country, const std::string& title, int year) {
        Exec("insert into Stamps (CID, Title, Country, Year) values (" + std::to_string(cid_) + ", '" + title +
             "', '" + country + "', " + std::to_string(year) + ")");
    }
    void Open() { Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid_)); }
    QTreeWidget& Tree() { return *Window().tvGroup; }
    // The captions under the root.
    std::vector<std::string> Level1() {
        std::vector<std::string> captions;
        const QTreeWidgetItem& root = *Tree().topLevelItem(0);
        for (int i = 0; i < root.childCount(); ++i) captions.push_back(root.child(i)->text(0).toStdString());
        return captions;
    }
    QTreeWidgetItem* Node(const std::string& caption) {
        QTreeWidgetItem& root = *Tree().topLevelItem(0);
        for (int i = 0; i < root.childCount(); ++i) {
            if (root.child(i)->text(0).toStdString() == caption) return root.child(i);
        }
        return nullptr;
    }
    // The grid's group rows, grouped by the one field, as their values.
    std::vector<std::string> GridGroups() {
        TRecordGridModel& model = Groups().Browser->Grid->Model();
        std::vector<std::string> values;
        for (int row = 0; row < model.rowCount(); ++row) {
            if (!model.IsGroupRow(row)) continue;
            const QString caption = model.index(row, 0).data(TRecordGridModel::GroupCaptionRole).toString();
            const qsizetype from = caption.indexOf(QStringLiteral(": ")) + 2;
            values.push_back(caption.mid(from, caption.lastIndexOf(QStringLiteral(" (")) - from).toStdString());
        }
        return values;
    }
    // What the window does once the command has returned to the event loop.
    static void Settle() { QCoreApplication::processEvents(); }

    std::int32_t cid_ = -1;
};

TEST_F(ExplorerFollowsRecordsTest, TheExplorerListsValuesInTheGridsOrder) {
    struct TCase {
        const char* Field;
        std::vector<std::string> Expected;
    };
    for (const auto& [title, year] : std::vector<std::pair<std::string, int>>{
             {"10", 1900}, {"2", 850}, {"Item 10", 1840}, {"0", 1900}, {"100", 2001},
             {"1", 1840}, {"Item 9", 850}}) {
        Add("Peru", title, year);
    }
    Open();
    const TCase cases[] = {
        {"Title", {"0", "1", "2", "10", "100", "Item 9", "Item 10"}},
        {"Year", {"850", "1840", "1900", "2001"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Field);
        Window().Collection.GroupedFields = {test.Field};
        Groups().Explorer->Rebuild();
        EXPECT_EQ(Level1(), test.Expected);
        TRecordGridModel& grid = Groups().Browser->Grid->Model();
        grid.SetGrouping({grid.ColumnOfField(test.Field)});
        EXPECT_EQ(GridGroups(), test.Expected);
    }
}

TEST_F(ExplorerFollowsRecordsTest, AddedChangedAndDeletedRecordsShowInTheTreeAndTheCount) {
    Add("France", "Mint", 1900);
    Open();
    ASSERT_EQ(Level1(), std::vector<std::string>{"France"});
    EXPECT_EQ(Window().StatusText(3), "1 records in current filter");
    Tree().setCurrentItem(Node("France"));
    Node("France")->setExpanded(true);

    // A new record in the selected group: the tree has nothing new, the count has.
    Groups().Records->NewRecord();
    Groups().Records->SaveRecord();
    Settle();
    EXPECT_EQ(Level1(), std::vector<std::string>{"France"});
    EXPECT_EQ(Window().StatusText(3), "2 records in current filter");

    // A record moved to a country the tree does not have yet: the node appears, the selection
    // and the records shown stay.
    Window().tbl->Edit();
    Window().tbl->FieldByName("Country").SetAsString("Peru");
    Groups().Records->SaveRecord();
    Settle();
    EXPECT_EQ(Level1(), (std::vector<std::string>{"France", "Peru"}));
    ASSERT_NE(Tree().currentItem(), nullptr);
    EXPECT_EQ(Tree().currentItem()->text(0), QStringLiteral("France"));
    EXPECT_TRUE(Node("France")->isExpanded());
    EXPECT_EQ(Window().Collection.BaseFilter.find("France") != std::string::npos, true);

    // Eight records added on the root's node.
    Tree().setCurrentItem(Tree().topLevelItem(0));
    for (int i = 0; i < 8; ++i) {
        Groups().Records->NewRecord();
        Window().tbl->FieldByName("Country").SetAsString(i % 2 == 0 ? "Chile" : "Peru");
        Groups().Records->SaveRecord();
    }
    Settle();
    EXPECT_EQ(Level1(), (std::vector<std::string>{"Chile", "France", "Peru"}));
    EXPECT_EQ(Window().StatusText(3), "10 records in current filter");

    // Deleting the last French record takes its node and one from the count.
    Window().frmOptions->cbxConfirmDelete->setChecked(false);
    ASSERT_TRUE(Window().tbl->Locate("Country", platform::Variant(std::string("France")), {}));
    Groups().Records->DeleteRecord();
    Settle();
    EXPECT_EQ(Level1(), (std::vector<std::string>{"Chile", "Peru"}));
    EXPECT_EQ(Window().StatusText(3), "9 records in current filter");
}

}  // namespace
}  // namespace koralind::app::testing

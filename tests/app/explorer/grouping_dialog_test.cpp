/*
 * Checks the choice of fields to group by, first in the dialog's two lists and then through the
 * controller that opens the dialog. Moving a field takes it out of one list and puts it into the
 * other, by drop position, button or double click. The controller reads the grouping from its host
 * and hands it back after the dialog closes, changed only on OK. The test class is that host, with
 * a real table behind it and the grouping held in memory.
 */
#include "app/explorer/grouping_dialog.h"

#include <QAction>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "app/explorer/grouping_controller.h"
#include "sql/table.h"
#include "tests/app/support/system_database.h"

namespace koralind::app::explorer {
namespace {

using Names = std::vector<std::string>;

// The test stands in for the main window: it always reports an open collection and records what
// the controller stores.
class GroupingTest : public test::SystemDatabaseTest, public IExplorerHost {
protected:
    GroupingTest() {
        // Besides fields of many types the table has internal columns such as kvFavorites and
        // CachePreviewField. Their types could be grouped by, so only their names can keep them
        // out of the dialog.
        Exec(
            "CREATE TABLE items (ITEMID AUTOINC, PARENTID INTEGER, CID INTEGER, "
            "kvFavorites Boolean, kvModifiedSincePublish Boolean, "
            "CachePreviewField CHARACTER(40), CachePreviewSize CHARACTER(10), "
            "CachedPreview BLOB(0,5), Temprecord boolean, Title CHARACTER(60), "
            "Country CHARACTER(30), Price Money, Weight FLOAT, Notes BLOB(0,1), "
            "Cover BLOB(0,5), Owned boolean, Bought timestamp, PRIMARY KEY (ITEMID))");
        table_ = collection::NewTable(*database_, "items");
        table_->Open();
    }
    // The table is released here, before the base class that provides its database is torn down.
    ~GroupingTest() override { table_.reset(); }

    bool RequireOpenCollection() override { return true; }
    platform::db::TDataSet& ItemTable() override { return *table_; }
    Names GroupedFields() const override { return grouped_; }
    void SetGroupedFields(const Names& fields) override {
        grouped_ = fields;
        // The count tells storing an unchanged grouping from not storing at all, which the value
        // alone cannot show.
        ++stores_;
    }

    std::unique_ptr<sql::TOSTRELTable> table_;
    Names grouped_{"Country"};
    int stores_ = 0;
};

TEST_F(GroupingTest, OffersOnlyTextCheckBoxAndDateFieldsNotYetGrouped) {
    TfrmCollection dialog(*table_, grouped_);
    // Price, Weight, Notes and Cover are missing because of their types, the internal columns in
    // spite of theirs, and Country because it is grouped already.
    EXPECT_EQ(dialog.Available()->Names(), (Names{"Title", "Owned", "Bought"}));
    EXPECT_EQ(dialog.Grouped()->Names(), Names{"Country"});
    test::SaveScreenshot(dialog, "collection_explorer_grouping");
}

TEST_F(GroupingTest, DroppedFieldsGoBeforeTheItemUnderThePointElseToTheEnd) {
    TfrmCollection dialog(*table_, grouped_);
    dialog.resize(420, 340);
    TFieldList& available = *dialog.Available();
    TFieldList& grouped = *dialog.Grouped();
    available.show();
    grouped.show();
    // The drop row is worked out from where the items lie, so the dialog is given a size and both
    // lists are shown before any point is taken.
    const QPoint onCountry = grouped.visualItemRect(grouped.item(0)).center();
    grouped.TakeField(available, 2, grouped.DropRow(onCountry));                        // Bought
    // Bought was the last available field, so Title is still at row 0 after it left. The point
    // near the bottom edge lies under no item, which means the end of the list.
    grouped.TakeField(available, 0, grouped.DropRow(QPoint(5, grouped.height() - 5)));  // Title
    EXPECT_EQ(grouped.Names(), (Names{"Bought", "Country", "Title"}));
    EXPECT_EQ(available.Names(), Names{"Owned"});
    available.TakeField(grouped, 1, available.DropRow(QPoint(5, available.height() - 5)));
    EXPECT_EQ(available.Names(), (Names{"Owned", "Country"}));
}

// The dialog answers to more than dragging: the buttons and a double click move the chosen field
// to the other list's end.
TEST_F(GroupingTest, ButtonsAndDoubleClicksMoveTheChosenField) {
    TfrmCollection dialog(*table_, grouped_);
    TFieldList& available = *dialog.Available();
    TFieldList& grouped = *dialog.Grouped();
    available.setCurrentRow(2);  // Bought
    dialog.GroupButton()->click();
    EXPECT_EQ(grouped.Names(), (Names{"Country", "Bought"}));
    // The signal is sent directly in place of a real double click. Row 0 is still Title, since
    // only Bought has left the list.
    Q_EMIT available.itemDoubleClicked(available.item(0));  // Title
    EXPECT_EQ(grouped.Names(), (Names{"Country", "Bought", "Title"}));
    grouped.setCurrentRow(0);
    dialog.UngroupButton()->click();
    EXPECT_EQ(grouped.Names(), (Names{"Bought", "Title"}));
    EXPECT_EQ(available.Names(), (Names{"Owned", "Country"}));
    Q_EMIT grouped.itemDoubleClicked(grouped.item(1));
    EXPECT_EQ(available.Names(), (Names{"Owned", "Country", "Title"}));
    test::SaveScreenshot(dialog, "collection_explorer_grouping_buttons");
}

// Cancel stores the grouping as it was, so the tree is regrouped from the stored row either way.
TEST_F(GroupingTest, OkStoresTheGroupedOrderAndCancelStoresItUnchanged) {
    QWidget window;
    TGroupingController controller(*this, &window);
    // RunDialog replaces showing the dialog. This one moves Title to the front and then answers as
    // Cancel does, so the change made in the lists must not reach the host.
    controller.RunDialog = [](TfrmCollection& dialog) {
        dialog.Grouped()->TakeField(*dialog.Available(), 0, 0);
        return false;
    };
    controller.CustomizeAction()->trigger();
    // Cancelling still stores once, with the old value.
    EXPECT_EQ(stores_, 1);
    EXPECT_EQ(grouped_, Names{"Country"});

    controller.RunDialog = [](TfrmCollection& dialog) {
        dialog.Grouped()->TakeField(*dialog.Available(), 0, 0);
        return true;
    };
    controller.CustomizeAction()->trigger();
    // Title was put in at row 0, so it comes before Country: the order of the list is the order of
    // the levels stored.
    EXPECT_EQ(grouped_, (Names{"Title", "Country"}));
}

}  // namespace
}  // namespace koralind::app::explorer

// Opening a collection, showing its edit pages and moving through its records only shows the
// records: the stored values, the date-times of the edit pages' date controls above all, stay as
// they were.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/collections/collections_controller.h"
#include "app/shell/main_window.h"
#include "collection/controls/lists/db_five_column_list.h"
#include "collection/controls/tabs/gs_custom_pages.h"
#include "platform/db/db_types.h"
#include "sql/table.h"
#include "tests/app/support/program_fixture.h"

namespace koralind::app::testing {
namespace {

class OpenKeepsRecordsTest : public ProgramTest {
protected:
    OpenKeepsRecordsTest() {
        Seed();
        Start();
        cid_ = AddCollection("koralind-stamps", "My Stamps");
        // A date with a time of day, a plain date, no date: each must survive being shown.
        AddStamp("Penny Black", "'2021-05-03 14:30:00'");
        AddStamp("Blue Mauritius", "'1999-12-31'");
        AddStamp("Inverted Jenny", "NULL");
        stored_ = Acquired();
        messages_.Messages.clear();
    }

    void AddStamp(const std::string& title, const std::string& acquired) {
        Exec("insert into Stamps (CID, Title, Acquired) values (" + std::to_string(cid_) + ", '" +
             title + "', " + acquired + ")");
    }
    std::string Acquired() { return Select("select ITEMID, Title, Acquired from Stamps order by ITEMID"); }
    void Open() { Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid_)); }
    void ShowEditPage() { Window().GSPages1->SetActivePage(Window().EditPage()); }
    void ShowGridPage() { Window().GSPages1->SetActivePageIndex(0); }
    // Leaves a record the window may be editing the way the window does on a scroll.
    void Settle() {
        if (Window().tbl->State() != platform::db::dsBrowse) Window().tbl->Post();
    }

    std::int32_t cid_ = -1;
    std::string stored_;
};

TEST_F(OpenKeepsRecordsTest, OpeningShowingTheEditPageAndScrollingWriteNothing) {
    ASSERT_NE(stored_.find("Penny Black|"), std::string::npos);
    ASSERT_EQ(stored_.find("Penny Black||"), std::string::npos) << stored_;

    Open();
    EXPECT_EQ(Window().tbl->State(), platform::db::dsBrowse);
    EXPECT_EQ(Acquired(), stored_) << "after opening";

    ShowEditPage();
    EXPECT_EQ(Window().tbl->State(), platform::db::dsBrowse);
    ShowGridPage();
    Settle();
    EXPECT_EQ(Acquired(), stored_) << "after the Edit page and back";

    ShowEditPage();
    for (int moves = 0; moves < 2; ++moves) {
        Window().tbl->Next();
        EXPECT_EQ(Window().tbl->State(), platform::db::dsBrowse) << "record " << moves + 2;
    }
    Window().tbl->First();
    Settle();
    EXPECT_EQ(Acquired(), stored_) << "after moving through the records";

    // Closing and opening the collection again, on the Edit page, keeps them too.
    Groups().Collections->CloseCollection();
    Open();
    ShowEditPage();
    Window().tbl->Next();
    Settle();
    Groups().Collections->CloseCollection();
    EXPECT_EQ(Acquired(), stored_) << "after reopening";
}

// The opening steps move the table over records of other collections sharing it; the edit
// controls end on the opened collection's first record, lists read from its own rows.
TEST_F(OpenKeepsRecordsTest, TheEditPageShowsTheOpenedCollectionsFirstRecord) {
    const std::int32_t first = cid_;
    cid_ = AddCollection("koralind-stamps", "More Stamps");
    AddStamp("Treskilling Yellow", "NULL");
    const std::string item = Select("select ITEMID from Stamps where CID=" + std::to_string(cid_));
    Exec("insert into listdata (CID, FldName, ItemID, Column1) values (" + std::to_string(cid_) +
         ", 'Provenance', " + item.substr(0, item.size() - 1) + ", 'Ferrary')");
    Exec("insert into listdata (CID, FldName, ItemID, Column1) values (" + std::to_string(first) +
         ", 'Provenance', 1, 'another collection')");

    Open();
    ShowEditPage();
    EXPECT_EQ(Window().tbl->FieldByName("Title").AsString(), "Treskilling Yellow");
    const auto lists = Window().findChildren<collection::TdbFiveColumnList*>();
    ASSERT_EQ(lists.size(), 1);
    const std::vector<std::vector<std::string>> rows = lists.front()->Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().front(), "Ferrary");
}

}  // namespace
}  // namespace koralind::app::testing

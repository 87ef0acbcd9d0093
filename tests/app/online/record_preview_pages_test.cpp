// The open collection's edit pages on a record the online search downloaded: shown on that row,
// with the main window's own record and pages left alone, and what the user types kept.

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "app/collections/collections_controller.h"
#include "app/online/record_preview_pages.h"
#include "app/shell/main_window.h"
#include "collection/pages/koralind.h"
#include "collection/template/field_controls.h"
#include "platform/db/field.h"
#include "sql/table.h"
#include "tests/app/support/program_fixture.h"

namespace koralind::app::testing {
namespace {

class RecordPreviewPagesTest : public ProgramTest {
protected:
    RecordPreviewPagesTest() {
        Seed();
        Start();
        cid_ = AddCollection("koralind-stamps", "My Stamps");
        const std::string cid = std::to_string(cid_);
        Exec("insert into Stamps (CID, Title) values (" + cid + ", 'Penny Black')");
        Exec("insert into Stamps (CID, Title) values (" + cid + ", 'Basel Dove')");
        Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid_));
        Window().tbl->First();
    }
    std::int32_t ItemIdOf(const std::string& title) {
        return std::stoi(Select("select ITEMID from Stamps where Title='" + title + "'"));
    }
    std::int32_t cid_ = 0;
};

TEST_F(RecordPreviewPagesTest, ThePagesShowTheRowAndKeepWhatWasTyped) {
    Window().BuildEditPages();
    const collection::TGSPages* windowPages = Window().Vesk->PageControl();
    ASSERT_NE(windowPages, nullptr);
    QWidget preview;
    TRecordPreviewPages pages(Window());
    pages.Build(preview, ItemIdOf("Basel Dove"));

    auto* title = preview.findChild<collection::TCollectionEdit*>("Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Basel Dove");
    QTest::keyClicks(title, " II");
    pages.Close();

    EXPECT_EQ(preview.findChild<collection::TCollectionEdit*>("Title"), nullptr);
    EXPECT_EQ(Select("select Title from Stamps order by Title"), "Basel Dove II\nPenny Black\n");
    // The main window stays on its record, under its own pages.
    EXPECT_EQ(Window().Vesk->PageControl(), windowPages);
    EXPECT_EQ(Window().tbl->FieldByName("Title").AsString(), "Penny Black");
}

}  // namespace
}  // namespace koralind::app::testing

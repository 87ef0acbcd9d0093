// New record, the page switch and saving on the real main window with a stamps collection open.

#include <gtest/gtest.h>

#include <QListWidget>
#include <stdexcept>

#include "collection/controls/tabs/gs_custom_pages.h"
#include "collection/pages/koralind.h"
#include "tests/app/records/records_fixture.h"

namespace koralind::app::testing {
namespace {

using NewRecordTest = RecordsTest;

// The group text holds two pairs, so the new row must carry both, with the blanks around Mint
// gone. NewRecord stores the row before the user types, so plain selects on the database already
// find it.
TEST_F(NewRecordTest, ANewRecordUnderATwoLevelNodeCarriesBothGroupValuesAndIsKeptForEditing) {
    AddStamp("Marianne", "France");
    TForm1& form = Window();
    // What selecting the node Country "Cote d'Ivoire", Condition "Mint" leaves behind.
    form.Collection.GroupValues = "Country=Cote d'Ivoire|Condition= Mint ";
    // The doubled quote is SQL's way to write the one in Cote d'Ivoire; the group text above has
    // it single.
    form.Collection.BaseFilter = "cid=" + Cid() + " and (Country='Cote d''Ivoire') and (Condition='Mint')";
    Tbl().SetFilter(form.Collection.BaseFilter);

    Records().NewRecord();

    // Select ends each row with a newline and puts a bar between columns: the stamp added above
    // and the new record make "2\n".
    ASSERT_EQ(Select("select count(*) from " + ItemTable()), "2\n");
    const std::int32_t itemId = CurrentItemId();
    EXPECT_EQ(Select("select CID, Country, Condition, kvModifiedSincePublish from " + ItemTable() +
                     " where ITEMID=" + std::to_string(itemId)),
              Cid() + "|Cote d'Ivoire|Mint|True\n");
    // Edit rather than insert: the row is already stored and has been opened again for typing.
    EXPECT_EQ(Tbl().State(), platform::db::dsEdit);
    EXPECT_EQ(Tbl().Filter(), form.Collection.BaseFilter);
    EXPECT_EQ(form.GSPages1->ActivePage(), form.EditPage());
    // Typing goes into the first field of the shown page, the record's title.
    QWidget* typed = form.Vesk->PageControl()->ActivePage()->focusWidget();
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->objectName().toStdString(), "Title");
    EXPECT_FALSE(form.Loading);
    EXPECT_FALSE(form.InDataChange);
    EXPECT_TRUE(form.grdreport->updatesEnabled());
}

TEST_F(NewRecordTest, ANewRecordUndoesASearchAndBelongsToTheCollectionOnly) {
    AddStamp("Marianne");
    TForm1& form = Window();
    form.Collection.GroupValues.clear();
    // No item has the id -1, so tbl is empty here, as after a search without a hit, until
    // NewRecord puts the base filter back.
    Tbl().SetFilter("itemid =-1");

    Records().NewRecord();

    EXPECT_EQ(Tbl().Filter(), form.Collection.BaseFilter);
    EXPECT_EQ(form.Collection.BaseFilter, "cid=" + Cid());
    // The new record is still being edited; posting it makes the row final before the select,
    // whose empty middle column shows that no Country came from the stamp beside it.
    Tbl().Post();
    EXPECT_EQ(Select("select CID, Country, kvModifiedSincePublish from " + ItemTable() +
                     " where ITEMID=" + std::to_string(CurrentItemId())),
              Cid() + "||True\n");
    EXPECT_EQ(Tbl().RecordCount(), 2);
}

TEST_F(NewRecordTest, AFailedNewRecordRestoresTheFlagsAndTheGrid) {
    TForm1& form = Window();
    // Throws from the post inside NewRecord, so nothing is stored and the exception has to travel
    // on to the caller after the flags and the grid are restored.
    Tbl().BeforePost = [](platform::db::TDataSet*) { throw std::runtime_error("disk full"); };

    EXPECT_THROW(Records().NewRecord(), std::runtime_error);

    EXPECT_FALSE(form.Loading);
    EXPECT_FALSE(form.InDataChange);
    EXPECT_TRUE(form.grdreport->updatesEnabled());
    EXPECT_EQ(form.GSPages1->ActivePageIndex(), 0);
    // Gives up the record whose post failed; the count then shows that no row was stored.
    Tbl().Cancel();
    EXPECT_EQ(Select("select count(*) from " + ItemTable()), "0\n");
}

TEST_F(NewRecordTest, EditIsRefusedWithoutACollectionAndOnAnEmptyOne) {
    TForm1& form = Window();
    // A stale entry shows that the refusal also empties the list. An empty collection is refused
    // without a message, a missing one below with exactly one.
    form.lvstamps->addItem(QStringLiteral("left over"));
    Records().ShowPage(1);
    EXPECT_EQ(form.GSPages1->ActivePageIndex(), 0);
    EXPECT_EQ(form.lvstamps->count(), 0);
    EXPECT_TRUE(messages_.Messages.empty());

    Groups().Collections->CloseCollection();
    Records().ShowPage(1);
    EXPECT_EQ(form.GSPages1->ActivePageIndex(), 0);
    EXPECT_EQ(messages_.Messages, std::vector<std::string>{"You must first open a collection"});
}

TEST_F(NewRecordTest, LeavingEditPostsTheChangeAndFreesThePagesWhenSetTo) {
    for (const bool closeEditor : {false, true}) {
        SCOPED_TRACE(closeEditor);
        TForm1& form = Window();
        SetOption(form.frmOptions->cbxCloseEditor, closeEditor);
        const std::int32_t itemId = AddStamp("Before");
        Records().ShowPage(1);
        ASSERT_EQ(form.GSPages1->ActivePage(), form.EditPage());
        ASSERT_NE(form.Vesk->PageControl(), nullptr);
        EXPECT_TRUE(form.Vesk->DataSource()->Enabled());
        // Left unposted here: the switch back to page 0 has to post the change and set the
        // modified flag.
        Tbl().Edit();
        Tbl().FieldByName("Title").SetAsString("After");

        Records().ShowPage(0);

        EXPECT_EQ(form.GSPages1->ActivePageIndex(), 0);
        EXPECT_EQ(Tbl().State(), platform::db::dsBrowse);
        EXPECT_EQ(Select("select Title, kvModifiedSincePublish from " + ItemTable() +
                         " where ITEMID=" + std::to_string(itemId)),
                  "After|True\n");
        EXPECT_FALSE(form.PreviewDirty);
        EXPECT_FALSE(form.Vesk->DataSource()->Enabled());
        // With the option set the page control is gone; otherwise it stays built and just the data
        // source is switched off.
        EXPECT_EQ(form.Vesk->PageControl() == nullptr, closeEditor);
    }
    // Freed pages are built again on the next visit.
    Records().ShowPage(1);
    EXPECT_NE(Window().Vesk->PageControl(), nullptr);
}

TEST_F(NewRecordTest, SaveOnAnEmptyCollectionGoesBackToThePreview) {
    TForm1& form = Window();
    const std::int32_t itemId = AddStamp("Lonely");
    Records().ShowPage(1);
    Tbl().Edit();
    Tbl().FieldByName("Title").SetAsString("Saved");
    Records().SaveRecord();
    EXPECT_EQ(
        Select("select Title from " + ItemTable() + " where ITEMID=" + std::to_string(itemId)),
        "Saved\n");
    EXPECT_EQ(form.GSPages1->ActivePage(), form.EditPage());

    // Removes the row behind the table's back; the refresh lets tbl see that it is empty before
    // the save is tried again.
    Exec("delete from " + ItemTable());
    Tbl().Refresh();
    form.lvstamps->addItem(QStringLiteral("left over"));
    Records().SaveRecord();
    EXPECT_EQ(form.GSPages1->ActivePageIndex(), 0);
    EXPECT_EQ(form.lvstamps->count(), 0);
}

}  // namespace
}  // namespace koralind::app::testing

// Opening, closing, deleting and editing collections through the main window, on the sample
// templates, as the collections panel and its dialogs drive them.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "app/collections/collections_controller.h"
#include "app/collections/new_collection_form.h"
#include "app/collections/template_manager_form.h"
#include "app/records/records_controller.h"
#include "app/shell/main_window.h"
#include "collection/controls/tabs/gs_custom_pages.h"
#include "collection/controls/tabs/gs_page.h"
#include "collection/pages/koralind.h"
#include "sql/table.h"
#include "tests/app/support/program_fixture.h"
#include "tests/app/support/system_database.h"

namespace koralind::app::testing {
namespace {
namespace fs = std::filesystem;

// Runs the whole program on a seeded database and drives collections from opening to deletion,
// through the main window's actions or the controller directly. A test first adds collections and
// rows, then selects or opens one, and afterwards checks both the window's state and what the
// tables hold. Message texts gather in messages_, whose Answer settles confirmations. The handlers
// in dialogs_ and inputs_ stand in for the user, so they have to be set before the action that
// brings up the dialog or prompt. Collections are named by their cid, and -1 means that none is
// open.
class CollectionLifecycleTest : public ProgramTest {
protected:
    // The data has to be seeded before the program starts on it. Messages recorded up to here are
    // dropped, because tests compare the list as a whole or by index from 0.
    CollectionLifecycleTest() {
        Seed();
        Start();
        messages_.Messages.clear();
    }
    TCollectionsController& Collections() { return *Groups().Collections; }
    void Open(std::int32_t cid) { OpenCollection(cid); }
    // Makes the collection the list's current item without opening it. Deleting reads this
    // selection, and so does editing properties while no collection is open.
    void SelectItem(std::int32_t cid) { Window().lvcollections->setCurrentItem(Collections().ItemOf(cid)); }
    // Writes the row straight into the shared Stamps table, past the records controller. The cid
    // is not checked against the collections, which lets tests plant rows that belong to none,
    // such as cid 999. The title goes into the SQL as it stands, so it must hold no single quote.
    void AddStamp(std::int32_t cid, const std::string& title) {
        Exec("insert into Stamps (CID, Title) values (" + std::to_string(cid) + ", '" + title + "')");
    }
    // A table counts as present while a file in the data folder has its name before the extension,
    // whatever the extension is. The comparison is case-sensitive.
    bool TableExists(const std::string& name) {
        for (const auto& entry : fs::directory_iterator(AppPath() + "data")) {
            if (entry.path().stem() == name) return true;
        }
        return false;
    }
    // The names come in list order, top to bottom. Tests rely on that order to see that a new
    // collection is added last and that a renamed one keeps its place.
    std::vector<std::string> Captions() {
        std::vector<std::string> captions;
        for (int row = 0; row < Window().lvcollections->count(); ++row) {
            captions.push_back(Window().lvcollections->item(row)->text().toStdString());
        }
        return captions;
    }
};

TEST_F(CollectionLifecycleTest, OpeningRewiresTheWindowAndClosingUndoesIt) {
    const std::int32_t stamps = AddCollection("koralind-stamps", "My Stamps");
    const std::int32_t cards = AddCollection("koralind-trading-cards", "My Cards");
    AddStamp(stamps, "Penny Black");
    // This row lies in the same table under another cid. Stamps now holds two rows, so the record
    // count of 1 further down can only come from the filter.
    AddStamp(stamps + 100, "Someone elses");
    Open(stamps);
    TForm1& form = Window();
    const std::string filter = "cid=" + std::to_string(stamps);
    EXPECT_EQ(form.Collection.CID, stamps);
    EXPECT_EQ(form.Vesk->Collection(), stamps);
    EXPECT_EQ(form.Collection.ItemTable, "Stamps");
    EXPECT_EQ(form.Collection.Name, "My Stamps");
    EXPECT_EQ(form.CollectionCaption(), " My Stamps");
    EXPECT_EQ(form.Collection.TID, "koralind-stamps");
    EXPECT_EQ(form.Collection.CaptionField, "Title");
    EXPECT_EQ(form.Collection.PictureField, "Picture");
    EXPECT_EQ(form.Collection.GroupedFields, std::vector<std::string>{"Country"});
    // The filter has to reach each of these tables and be switched on there. A filter that is set
    // but not active would let the rows of other collections through.
    for (sql::TOSTRELTable* table : {form.tbl, form.ftbl, form.tblWebLinks}) {
        EXPECT_EQ(table->Filter(), filter) << table->Name();
        EXPECT_TRUE(table->Filtered()) << table->Name();
    }
    EXPECT_EQ(form.Collection.BaseFilter, filter);
    EXPECT_TRUE(form.tbl->Active());
    EXPECT_EQ(form.tbl->RecordCount(), 1);
    EXPECT_EQ(form.StatusText(3), "1 records in current filter");
    EXPECT_TRUE(form.GridViewShown());
    EXPECT_TRUE(form.btnThumbnailView->isEnabled());
    // Both flags must be down again once the open has finished. The failed open below is held to
    // the same rule.
    EXPECT_FALSE(form.Busy);
    EXPECT_FALSE(form.Loading);
    // The edit pages of the stamps template are built on the first visit to the Edit page, into
    // it.
    EXPECT_EQ(form.Vesk->PageControl(), nullptr);
    Groups().Records->ShowPage(1);
    collection::TGSPages* pages = form.Vesk->PageControl();
    ASSERT_NE(pages, nullptr);
    // It is not enough that the pages exist: they must sit inside the Edit page's content, or they
    // would not appear when that page is shown.
    EXPECT_TRUE(form.EditPage()->Content()->isAncestorOf(pages));
    EXPECT_GT(pages->PageCount(), 0u);

    // The second collection is opened without closing the first, so opening must itself replace
    // the table, the filter and the cid, and drop the pages built for the stamps.
    Open(cards);
    EXPECT_EQ(form.Collection.CID, cards);
    EXPECT_EQ(form.Collection.ItemTable, "TradingCards");
    EXPECT_EQ(form.tbl->Filter(), "cid=" + std::to_string(cards));
    // An empty collection shows its count too.
    EXPECT_EQ(form.StatusText(3), "0 records in current filter");
    EXPECT_EQ(form.Vesk->PageControl(), nullptr);
    // Closing needs something to clear. Without a filled field list and some typed text, the two
    // checks right after the close would pass even if it cleared nothing.
    ASSERT_GT(form.cbSrchField->count(), 0);
    form.edsearch->setEditText(QStringLiteral("gehrig"));

    Collections().CloseCollection();
    EXPECT_EQ(form.cbSrchField->count(), 0);
    EXPECT_EQ(form.edsearch->currentText().toStdString(), "");
    EXPECT_EQ(form.Collection.CID, -1);
    EXPECT_EQ(form.Vesk->Collection(), -1);
    EXPECT_EQ(form.Vesk->PageControl(), nullptr);
    EXPECT_FALSE(form.tbl->Active());
    EXPECT_FALSE(form.ftbl->Active());
    EXPECT_EQ(form.tbl->Filter(), "");
    EXPECT_EQ(form.CollectionCaption(), "");
    EXPECT_FALSE(form.GridViewShown());
    // The count panel goes back to a single blank, not to an empty text, unlike the filter and the
    // caption.
    EXPECT_EQ(form.StatusText(3), " ");
    EXPECT_TRUE(form.Collection.GroupedFields.empty());
    EXPECT_EQ(form.focusWidget(), form.lvcollections);
}

TEST_F(CollectionLifecycleTest, ThumbnailButtonsNeedBothACaptionAndAPictureField) {
    const std::int32_t cid = AddCollection("koralind-stamps", "My Stamps");
    // The four pairs are every combination of a field given or left empty. Only the first, with
    // both given, may enable the buttons.
    const std::pair<const char*, const char*> fields[] = {
        {"Title", "Picture"}, {"", "Picture"}, {"Title", ""}, {"", ""}};
    for (const auto& [caption, picture] : fields) {
        // There is no where clause because this test has a single collection. The row is changed
        // behind the program's back, so each Open must read the two fields again, even though from
        // the second round on the same collection is already open.
        Exec(std::string("update collections set PreviewCaptionField='") + caption +
             "', PreviewPictureField='" + picture + "'");
        Open(cid);
        // The first character tells whether a name is empty. For {"Title", ""} this gives true &&
        // false, so the buttons are expected to be disabled.
        const bool expected = *caption != '\0' && *picture != '\0';
        EXPECT_EQ(Window().btnThumbnailView->isEnabled(), expected) << caption << "/" << picture;
        EXPECT_EQ(Window().btnSlideshow->isEnabled(), expected) << caption << "/" << picture;
    }
}

// With no collection open no view button is down, and none can be pressed: a "Thumbnail View"
// shown pressed over an empty window looked like a view of nothing.
TEST_F(CollectionLifecycleTest, ViewButtonsAreUpAndDisabledWithoutACollection) {
    TForm1& form = Window();
    // The enabled state is expected of all three buttons alike, while the pressed state is given
    // for the grid button alone. The thumbnail button must be up in every phase, since opening a
    // collection shows the grid.
    const auto expectViewButtons = [&](bool enabled, bool gridDown, const char* when) {
        for (QToolButton* button : {form.btnGridView, form.btnThumbnailView, form.btnSlideshow})
            EXPECT_EQ(button->isEnabled(), enabled) << when << ": " << button->text().toStdString();
        EXPECT_EQ(form.btnGridView->isChecked(), gridDown) << when;
        EXPECT_FALSE(form.btnThumbnailView->isChecked()) << when;
    };
    expectViewButtons(false, false, "at start");
    const std::int32_t cid = AddCollection("koralind-stamps", "My Stamps");
    Open(cid);
    expectViewButtons(true, true, "open");
    Collections().CloseCollection();
    expectViewButtons(false, false, "closed");
}

// A failed open leaves no half-wired window: the collection is closed again.
TEST_F(CollectionLifecycleTest, AFailedOpenLeavesNoCollectionOpen) {
    const std::int32_t good = AddCollection("koralind-stamps", "My Stamps");
    const std::int32_t bad = AddCollection("koralind-trading-cards", "Broken");
    // The names fail in different ways: a table that does not exist, one that exists but holds the
    // list of collections, a name with SQL after it, and a path leading out of the data folder.
    // The template stays valid throughout, so the table name is the only thing wrong.
    for (const char* tableName : {"Vanished", "collections", "Stamps where 1=1", "../Stamps"}) {
        // A good collection is opened again in every round. Otherwise the -1 checked below could
        // simply be left over from the round before, and would not show that the failed open let
        // go of the earlier collection.
        Open(good);
        Exec(std::string("update collections set tablename='") + tableName + "' where cid=" +
             std::to_string(bad));
        EXPECT_ANY_THROW(Open(bad)) << tableName;
        EXPECT_EQ(Window().Collection.CID, -1) << tableName;
        EXPECT_EQ(Window().Vesk->Collection(), -1) << tableName;
        EXPECT_FALSE(Window().tbl->Active()) << tableName;
        EXPECT_FALSE(Window().Busy || Window().Loading) << tableName;
        // The refused name must not have cost the program its list of collections. Both spellings
        // are tried because TableExists compares case.
        EXPECT_TRUE(TableExists("collections") || TableExists("Collections")) << tableName;
    }
}

TEST_F(CollectionLifecycleTest, OpenOrEditWithoutASelectionSaysSo) {
    AddCollection("koralind-stamps", "My Stamps");
    // Another side panel is shown first, so that index 0 afterwards is the action's own doing. The
    // same is done again before the edit action, because the open action has already switched
    // panels.
    Window().ShowSidePanel(TForm1::spReports);
    Window().ActionList1->Find("actOpenCollection")->trigger();
    EXPECT_EQ(messages_.Messages, std::vector<std::string>{"You must select a collection to open."});
    EXPECT_EQ(Window().Tabs->currentIndex(), 0);
    EXPECT_EQ(Window().Collection.CID, -1);

    messages_.Messages.clear();
    Window().ShowSidePanel(TForm1::spReports);
    int dialogs = 0;
    // The handler only counts. It must stay at 0, which shows that the missing selection is
    // noticed before any dialog is made.
    dialogs_ = [&dialogs](QDialog&) {
        ++dialogs;
        return static_cast<int>(QDialog::Rejected);
    };
    Window().ActionList1->Find("actEditCollection")->trigger();
    EXPECT_EQ(messages_.Messages, std::vector<std::string>{"You must select a collection to edit."});
    EXPECT_EQ(Window().Tabs->currentIndex(), 0);
    EXPECT_EQ(dialogs, 0);
}

TEST_F(CollectionLifecycleTest, DeleteIsRefusedWhileOpenOrWithoutSelectionOrAnswer) {
    const std::int32_t cid = AddCollection("koralind-stamps", "My Stamps");
    Open(cid);
    // Three deletions follow, each stopped at a different point: a collection is open, nothing is
    // selected, and the question is answered with no. The messages are checked by index, so this
    // order matters.
    Collections().DeleteCollection();
    Collections().CloseCollection();
    // The selection is cleared explicitly, so the second attempt does not depend on what closing
    // leaves selected.
    Window().lvcollections->setCurrentItem(nullptr);
    Collections().DeleteCollection();
    SelectItem(cid);
    // Only now, with the collection closed and selected, does the deletion get as far as its
    // question, and the answer is no.
    messages_.Answer = false;
    Collections().DeleteCollection();
    EXPECT_EQ(messages_.Messages.at(0), "You must close any opened collection first.");
    EXPECT_EQ(messages_.Messages.at(1), "You must select a collection first.");
    EXPECT_EQ(messages_.Messages.at(2),
              "Delete selected collection (the collection selected in the collections window)? "
              "(You cannot undo this action and all records and data for the collection will be "
              "deleted)\n\n\"My Stamps\"");
    EXPECT_EQ(Captions(), std::vector<std::string>{"My Stamps"});
}

// Item tables are shared: one is dropped with its last collection only when nothing else is in
// it or names it.
TEST_F(CollectionLifecycleTest, DeleteDropsAnItemTableOnlyWhenEmptyAndNamedByNoCollection) {
    messages_.Answer = true;
    const std::int32_t first = AddCollection("koralind-stamps", "First");
    const std::int32_t second = AddCollection("koralind-stamps", "Second");
    AddStamp(first, "Penny Black");
    AddStamp(second, "Inverted Jenny");
    // Gives the first collection a row in fields besides its stamp, so that the count of 0 below
    // shows the deletion cleaning up there as well.
    Exec("insert into fields (CID, FieldName) values (" + std::to_string(first) + ", 'Title')");

    SelectItem(first);
    Collections().DeleteCollection();
    EXPECT_EQ(Captions(), std::vector<std::string>{"Second"});
    // Only the rows with the deleted cid are gone. The second collection still names Stamps and
    // has a row in it, so the table has to stay.
    EXPECT_EQ(Select("select Title from Stamps"), "Inverted Jenny\n");
    EXPECT_EQ(Select("select count(*) from fields where cid=" + std::to_string(first)), "0\n");

    // A row of no collection keeps the table.
    AddStamp(999, "Orphan");
    SelectItem(second);
    Collections().DeleteCollection();
    EXPECT_TRUE(TableExists("Stamps"));
    // Removes the orphan row, so that in the next case the table is empty and only a collection
    // naming it can keep it.
    Exec("delete from Stamps");

    // A collection of another template naming the table keeps it too.
    const std::int32_t third = AddCollection("koralind-stamps", "Third");
    const std::int32_t cards = AddCollection("koralind-trading-cards", "Cards");
    // The cards collection now names Stamps although its template uses TradingCards. What counts
    // is the table name stored in the collection's row, not the template it came from.
    Exec("update collections set tablename='Stamps' where cid=" + std::to_string(cards));
    SelectItem(third);
    Collections().DeleteCollection();
    EXPECT_TRUE(TableExists("Stamps"));

    // The last one naming it, with the table empty, drops it.
    SelectItem(cards);
    Collections().DeleteCollection();
    EXPECT_FALSE(TableExists("Stamps"));
    EXPECT_TRUE(Captions().empty());
}

TEST_F(CollectionLifecycleTest, AFailureMidDeleteChangesNothing) {
    messages_.Answer = true;
    const std::int32_t cid = AddCollection("koralind-stamps", "My Stamps");
    AddStamp(cid, "Penny Black");
    // The number is read rather than assumed, because creating a collection may already write
    // fields rows. The text is compared with the same query after the failure.
    const std::string before = Select("select count(*) from fields where cid=" + std::to_string(cid));
    // The last table the deletion writes cannot be opened.
    for (const auto& entry : fs::directory_iterator(AppPath() + "data")) {
        // Opening the stream for writing empties the file before the text goes in. The stream is a
        // temporary that closes at the end of the statement, so the damage is on disk before the
        // deletion starts.
        if (entry.path().stem() == "weblinks") std::ofstream(entry.path()) << "damaged";
    }
    SelectItem(cid);
    std::string failure;
    // The exception is caught by hand because its text matters too: it must name the damaged
    // table, which proves that the deletion got that far and did not stop earlier for another
    // reason.
    try {
        Collections().DeleteCollection();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    EXPECT_NE(failure.find("weblinks"), std::string::npos) << failure;
    // The record, the collection and its fields rows are all checked, since a deletion that wrote
    // table by table would already have removed some of them when weblinks failed.
    EXPECT_EQ(Select("select Title from Stamps"), "Penny Black\n");
    EXPECT_EQ(Select("select FriendlyName from collections"), "My Stamps\n");
    EXPECT_EQ(Select("select count(*) from fields where cid=" + std::to_string(cid)), before);
}

// Enter on a template asks for the new collection's name once (the list's activation and the
// dialog's default button both answered it).
TEST_F(CollectionLifecycleTest, EnterOnATemplateAsksForTheNameOnce) {
    int asked = 0;
    inputs_ = [&](const std::string&, std::string&) {
        // Returning false cancels the prompt, so no collection is created and only the number of
        // prompts counts.
        ++asked;
        return false;
    };
    dialogs_ = [&](QDialog& dialog) {
        auto& manager = dynamic_cast<TfrmTemplateMan&>(dialog);
        // Qt treats the dialog as shown, so it can take key events, but nothing appears on the
        // screen.
        manager.setAttribute(Qt::WA_DontShowOnScreen);
        manager.show();
        manager.lvTemplates->setCurrentRow(0);
        test::SaveScreenshot(manager, "template_manager");
        // The key goes to the list, not to the dialog, because from there it can both activate the
        // item and reach the default button. Those are the two ways the prompt could come up
        // twice.
        QTest::keyClick(manager.lvTemplates, Qt::Key_Return);
        return dialog.result();
    };
    Window().ActionList1->Find("actNewCollection")->trigger();
    EXPECT_EQ(asked, 1);
}

// Removing a template asks first, and leaves none selected, so that a second click removes no
// other template.
TEST_F(CollectionLifecycleTest, RemovingATemplateAsksAndLeavesNoneSelected) {
    const std::string before = Select("select FriendlyName from templates order by FriendlyName");
    std::vector<std::string> lines;
    std::string removed;
    messages_.Messages.clear();
    dialogs_ = [&](QDialog& dialog) {
        auto& manager = dynamic_cast<TfrmTemplateMan&>(dialog);
        auto* remove = manager.findChild<QPushButton*>("btnRemoveTemplate");
        manager.lvTemplates->setCurrentRow(0);
        // The name is read before the clicks, since the item is gone from the list once the
        // template is removed.
        removed = manager.lvTemplates->item(0)->text().toStdString();
        messages_.Answer = false;
        remove->click();
        lines.push_back(std::to_string(manager.lvTemplates->count()));
        messages_.Answer = true;
        // The first click removes the template and the second must find none selected. With two
        // templates at the start the counts are 2 after the refusal and 1 after both clicks; a
        // selection that moved on to the next row would give 0.
        remove->click();
        remove->click();
        lines.push_back(std::to_string(manager.lvTemplates->count()));
        return static_cast<int>(QDialog::Accepted);
    };
    Window().ActionList1->Find("actNewCollection")->trigger();
    EXPECT_EQ(lines, (std::vector<std::string>{"2", "1"}));
    const std::string question = "Delete selected template?\n\n\"" + removed + "\"";
    EXPECT_FALSE(removed.empty());
    // Three clicks give two questions: the refused one and the accepted one. The third click has
    // nothing selected and must not ask.
    EXPECT_EQ(messages_.Messages, (std::vector<std::string>{question, question}));
    EXPECT_NE(Select("select FriendlyName from templates order by FriendlyName"), before);
}

TEST_F(CollectionLifecycleTest, NewCollectionNamesAreComparedExactlyAndStoredAsTyped) {
    AddCollection("koralind-stamps", "My Stamps");
    std::string typed;
    // The handler reads typed when it is called, so each case below sets the name before
    // triggering the action.
    inputs_ = [&](const std::string& prompt, std::string& value) {
        EXPECT_EQ(prompt, "New Collection Name:");
        value = typed;
        return true;
    };
    dialogs_ = [&](QDialog& dialog) {
        auto& manager = dynamic_cast<TfrmTemplateMan&>(dialog);
        manager.lvTemplates->setCurrentRow(0);
        manager.CreateCollection();
        return dialog.result();
    };
    struct Case {
        std::string name;
        bool created;
    };
    // The cases run in order and created collections stay. Starting from one, the list holds 1, 2,
    // 3, 3 and 3 names after them. A leading blank or another case makes a different name, while
    // blanks alone make none.
    const Case cases[] = {{"My Stamps", false}, {" My Stamps", true}, {"my stamps", true},
                          {"   ", false},       {"", false}};
    for (const Case& c : cases) {
        messages_.Messages.clear();
        typed = c.name;
        const std::size_t before = Captions().size();
        Window().ActionList1->Find("actNewCollection")->trigger();
        const std::vector<std::string> captions = Captions();
        EXPECT_EQ(captions.size(), before + (c.created ? 1 : 0)) << "'" << c.name << "'";
        if (c.created) {
            // The new collection comes last in the list, with its name untouched: the leading
            // blank of " My Stamps" must still be there.
            EXPECT_EQ(captions.back(), c.name);
        }
        if (c.name == "My Stamps") {
            EXPECT_EQ(
                messages_.Messages,
                std::vector<std::string>{
                    "You already have a collection named My Stamps duplicate collection names are "
                    "not supported. Unable to create collection."});
        }
    }
}

// The properties dialog compares the typed name with every collection but the one edited, also
// when that one is the open collection rather than the list's selection.
TEST_F(CollectionLifecycleTest, PropertiesRefuseAnothersNameAndKeepTheirOwn) {
    const std::int32_t stamps = AddCollection("koralind-stamps", "My Stamps");
    const std::int32_t cards = AddCollection("koralind-trading-cards", "My Cards");
    std::string typed;
    dialogs_ = [&](QDialog& dialog) {
        auto& properties = dynamic_cast<TfrmNewCollection&>(dialog);
        properties.cname->setText(QString::fromStdString(typed));
        properties.Ok();
        return dialog.result();
    };
    Open(stamps);
    // The open collection and the selected one differ on purpose. Typing "My Stamps" is accepted
    // only if the dialog edits the open collection, whose own name it is; for the selected cards
    // it would be a duplicate.
    SelectItem(cards);
    typed = "My Stamps";
    Window().ActionList1->Find("actCollectionOptions")->trigger();
    EXPECT_TRUE(messages_.Messages.empty());
    typed = "My Cards";
    Window().ActionList1->Find("actCollectionOptions")->trigger();
    EXPECT_EQ(messages_.Messages,
              std::vector<std::string>{
                  "You already have a collection named My Cards duplicate collection names are not "
                  "supported. Unable to edit collection."});
    typed = "Stamps of the World";
    Window().ActionList1->Find("actCollectionOptions")->trigger();
    // The renamed collection keeps its place at the top of the list, and the selected one keeps
    // its name.
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Stamps of the World", "My Cards"}));
    // The open collection shows its new name wherever it showed the old, and stays selected.
    EXPECT_EQ(Window().CollectionCaption(), " Stamps of the World");
    EXPECT_EQ(Window().Collection.Name, "Stamps of the World");
    ASSERT_EQ(Window().tvGroup->topLevelItemCount(), 1);
    EXPECT_EQ(Window().tvGroup->topLevelItem(0)->text(0).toStdString(), "Stamps of the World");
    ASSERT_NE(Window().lvcollections->currentItem(), nullptr);
    EXPECT_EQ(Window().lvcollections->currentItem()->text().toStdString(), "Stamps of the World");

    // A name of blanks alone is no name: the collection keeps its own.
    for (const char* blank : {"", "   "}) {
        messages_.Messages.clear();
        typed = blank;
        Window().ActionList1->Find("actCollectionOptions")->trigger();
        EXPECT_EQ(messages_.Messages, std::vector<std::string>{"A collection needs a name. "
                                                               "Unable to edit collection."});
        EXPECT_EQ(Captions(), (std::vector<std::string>{"Stamps of the World", "My Cards"}));
    }
}

TEST_F(CollectionLifecycleTest, AChosenIconIsCopiedAndStoredUnderItsBlankFreeName) {
    const std::int32_t cid = AddCollection("koralind-stamps", "My Stamps");
    engine::test::ScratchFolder elsewhere;
    // The blank in the file name is the point of the test: "my icon.ico" must become
    // "my_icon.ico", both on disk and in the collection's row.
    const std::string chosen = elsewhere.Path() + "/my icon.ico";
    fs::copy_file(AppPath() + "icons/noicon.ico", chosen);
    dialogs_ = [&](QDialog& dialog) {
        auto& properties = dynamic_cast<TfrmNewCollection&>(dialog);
        // The dialog starts with the collection's current name. The test leaves it alone, so Ok
        // must accept an unchanged name when only the icon is new.
        EXPECT_EQ(properties.cname->text(), QStringLiteral("My Stamps"));
        properties.IconFileChosen(chosen);
        properties.Ok();
        return dialog.result();
    };
    SelectItem(cid);
    // No collection is open here, so the one selected in the list is edited.
    Collections().EditCollectionProperties();
    EXPECT_TRUE(fs::exists(AppPath() + "icons/my_icon.ico"));
    // The row holds the bare file name, without the folder it was chosen from or the icons folder
    // it was copied to.
    EXPECT_EQ(Select("select Icon from collections"), "my_icon.ico\n");
}

}  // namespace
}  // namespace koralind::app::testing

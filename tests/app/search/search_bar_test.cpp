// The search bar on the real main window: each kind of search definition, the filters it leaves,
// the refusal of definitions that cannot be used, the value list and the bar's toggle.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QPushButton>
#include <QTreeWidget>
#include <utility>

#include "app/collections/collections_controller.h"
#include "app/explorer/explorer_tree.h"
#include "app/search/search_bar.h"
#include "app/search/search_definition.h"
#include "app/shell/main_window.h"
#include "platform/db/field.h"
#include "platform/variant.h"
#include "sql/table.h"
#include "tests/app/support/program_fixture.h"
#include "tests/app/support/system_database.h"

namespace koralind::app::testing {
namespace {

using Names = std::vector<std::string>;

// Two collections share the tables Stamps and listdata, with overlapping values: both have a title
// with Penny, the year 1840 and the owner Smith. A search that forgot the collection would
// therefore show Penny Red as well and fail the tests below.
class SearchBarTest : public ProgramTest {
protected:
    SearchBarTest() {
        Seed();
        Start();
        cid_ = AddCollection("koralind-stamps", "My Stamps");
        other_ = AddCollection("koralind-stamps", "Other Stamps");
        Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid_));
        // Title, year and notes are passed as ready SQL literals, so texts bring their own quotes
        // and NULL stays bare.
        const std::string black = Add(cid_, "'Penny Black'", "1840", "'a \"rare\" one'");
        Add(cid_, "'Two Penny Blue'", "1841", "NULL");
        Add(cid_, "'50% off_sale'", "1900", "NULL");
        const std::string red = Add(other_, "'Penny Red'", "1840", "'rare'");
        AddListRow(cid_, black, "Smith");
        AddListRow(other_, red, "Jones");
        AddListRow(other_, red, "Smith");
        // The bar's names come from the search definitions as they stand at this call, so tests
        // that add a definition call it again.
        Groups().Search->FillSearchNames();
    }

    // Adds an item and answers its id.
    std::string Add(std::int32_t cid, const std::string& title, const std::string& year,
                    const std::string& notes) {
        Exec("insert into Stamps (CID, Title, Year, Notes) values (" + std::to_string(cid) + ", " +
             title + ", " + year + ", " + notes + ")");
        std::string id = Select("select max(itemid) from Stamps");
        // Select ends the row with a newline, which would otherwise end up inside the SQL that
        // AddListRow builds.
        id.pop_back();
        return id;
    }
    void AddListRow(std::int32_t cid, const std::string& itemId, const std::string& owner) {
        Exec("insert into listdata (CID, FldName, ItemID, Column1) values (" + std::to_string(cid) +
             ", 'Provenance', " + itemId + ", '" + owner + "')");
    }

    search::TSearchBar& Bar() { return *Groups().Search; }
    void Search(const std::string& name, const std::string& text) {
        const int index = Window().cbSrchField->findText(QString::fromStdString(name));
        // findText answers -1 for an unknown name. The assertion leaves this helper only; the
        // calling test goes on.
        ASSERT_GE(index, 0) << name;
        Window().cbSrchField->setCurrentIndex(index);
        Window().edsearch->setEditText(QString::fromStdString(text));
        Bar().btnSearch->click();
    }
    // The titles tbl shows, in its order.
    Names Titles() {
        Names titles;
        // Moves tbl's current record to the end, so a test that needs a certain record must locate
        // it afterwards.
        for (Window().tbl->First(); !Window().tbl->Eof(); Window().tbl->Next())
            titles.push_back(Window().tbl->FieldByName("Title").AsString());
        return titles;
    }

    std::int32_t cid_ = 0;
    std::int32_t other_ = 0;
};

TEST_F(SearchBarTest, EachKindOfSearchFindsTheOpenCollectionsItemsOnly) {
    struct TCase {
        const char* name;
        const char* text;
        Names titles;
    };
    // The text may stand anywhere in the column, whatever its case, and a typed % or _ works as a
    // wildcard: "p_nny b" finds "Penny Black" and "Two Penny Blue". Jones owns an item of the
    // other collection only, so that search comes back empty.
    const std::vector<TCase> cases = {
        {"Title", "PENNY", {"Penny Black", "Two Penny Blue"}},
        {"Title", "penny%blue", {"Two Penny Blue"}},
        {"Title", "p_nny b", {"Penny Black", "Two Penny Blue"}},
        {"Notes", "\"rare\"", {"Penny Black"}},
        {"Year", "1840", {"Penny Black"}},
        {"Provenance (Owner)", "smi", {"Penny Black"}},
        {"Provenance (Owner)", "jones", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.text);
        Search(c.name, c.text);
        EXPECT_EQ(Titles(), c.titles);
        EXPECT_EQ(Window().ftbl->Filter(), Window().tbl->Filter());
        EXPECT_EQ(Window().StatusText(3),
                  std::to_string(c.titles.size()) + " records in current filter");
    }
}

TEST_F(SearchBarTest, NothingFoundShowsNoRecords) {
    Search("Title", "zzz");
    // A search without a hit filters on an id that no item has, rather than leaving the old
    // records in view.
    EXPECT_EQ(Window().tbl->Filter(), "itemid =-1");
    EXPECT_EQ(Window().StatusText(3), "0 records in current filter");
}

// The same search again, or a clear that leaves the filter as it was, still shows what changed
// in the records meanwhile: an unchanged filter reads nothing anew by itself.
TEST_F(SearchBarTest, ARepeatedSearchOrClearShowsRecordsChangedMeanwhile) {
    Search("Title", "penny");
    // Written straight to the database, so tbl still holds 1840 until the second search reads
    // again.
    Exec("update Stamps set Year = 1850 where Title = 'Penny Black'");
    Search("Title", "penny");
    ASSERT_TRUE(Window().tbl->Locate("Title", platform::Variant("Penny Black"), {}));
    EXPECT_EQ(Window().tbl->FieldByName("Year").AsInteger(), 1850);

    // This first clear does change the filter, from the search back to the collection. The one
    // after the update finds it unchanged and is the case tested.
    Bar().btnClear->click();
    Exec("update Stamps set Year = 1860 where Title = '50% off_sale'");
    Bar().btnClear->click();
    ASSERT_TRUE(Window().tbl->Locate("Title", platform::Variant("50% off_sale"), {}));
    EXPECT_EQ(Window().tbl->FieldByName("Year").AsInteger(), 1860);
}

TEST_F(SearchBarTest, ClearGoesBackToTheExplorersGroup) {
    Search("Title", "penny");
    Bar().btnClear->click();
    EXPECT_EQ(Window().edsearch->currentText(), "");
    EXPECT_EQ(Window().tbl->Filter(), "cid=" + std::to_string(cid_));
    EXPECT_EQ(Window().ftbl->Filter(), Window().tbl->Filter());
    EXPECT_EQ(Window().StatusText(3), "3 records in current filter");

    Window().Collection.GroupedFields = {"Title"};
    Groups().Explorer->Rebuild();
    // Child 1 is the group of Penny Black. The search then finds two titles, and the clear must
    // return to this node's single record rather than to the whole collection.
    Window().tvGroup->setCurrentItem(Window().tvGroup->topLevelItem(0)->child(1));
    Search("Title", "penny");
    Bar().btnClear->click();
    EXPECT_EQ(Window().tbl->Filter(), Window().Collection.BaseFilter);
    EXPECT_EQ(Titles(), Names{"Penny Black"});
}

// However long a search's reader may run here.
constexpr int kLongestSearchMs = 60000;

TEST_F(SearchBarTest, OnAReaderThreadASearchShowsWhatTheWindowsOwnWould) {
    Bar().SetBackgroundSearchRecords(1);
    const std::vector<std::pair<std::string, std::string>> searches = {
        {"Title", "PENNY"}, {"Year", "1840"}, {"Provenance (Owner)", "smi"}, {"Title", "zzz"}};
    for (const auto& [name, text] : searches) {
        SCOPED_TRACE(name + " " + text);
        // The limit is the number of records from which a search goes to a reader thread. At 1 <<
        // 30, about a thousand million, the window searches by itself; at 1 the three items here
        // are enough for a reader.
        Bar().SetBackgroundSearchRecords(1 << 30);
        Search(name, text);
        const Names byWindow = Titles();
        const std::string filter = Window().tbl->Filter();
        // Back to the collection's filter, so that the reader's result can be told from the one
        // just shown.
        Bar().btnClear->click();

        Bar().SetBackgroundSearchRecords(1);
        QSignalSpy shown(&Bar(), &search::TSearchBar::SearchShown);
        Search(name, text);
        EXPECT_TRUE(Bar().Searching());
        // The result is shown from the event loop, which runs again in the wait below, so right
        // after Search the old filter still stands.
        EXPECT_NE(Window().tbl->Filter(), filter) << "shown before the reader ended";
        ASSERT_TRUE(shown.wait(kLongestSearchMs));
        EXPECT_FALSE(Bar().Searching());
        EXPECT_EQ(Titles(), byWindow);
        EXPECT_EQ(Window().tbl->Filter(), filter);
        EXPECT_EQ(Window().ftbl->Filter(), filter);
        Bar().btnClear->click();
    }
}

// A clear, another search or another collection while a reader runs: its items are not shown.
TEST_F(SearchBarTest, WhatCameAfterASearchOnAReaderThreadWins) {
    Bar().SetBackgroundSearchRecords(1);
    // One spy counts through the three parts, so the 1 expected at the end is still the "sale"
    // search of the second part.
    QSignalSpy shown(&Bar(), &search::TSearchBar::SearchShown);
    // Runs the event loop in steps of at most 100 ms until the readers have ended, so a late
    // result would have had its chance to show. The assertion catches a loop that gave up after
    // kLongestSearchMs.
    const auto waitForReaders = [&] {
        QElapsedTimer waited;
        waited.start();
        while (Bar().ReadersRunning() && waited.elapsed() < kLongestSearchMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        ASSERT_FALSE(Bar().ReadersRunning());
    };

    Search("Title", "penny");
    Bar().btnClear->click();
    waitForReaders();
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(Window().tbl->Filter(), "cid=" + std::to_string(cid_));

    // Two searches in a row give one signal: the first one's titles are dropped and those of
    // "sale" are shown.
    Search("Title", "penny");
    Search("Title", "sale");
    ASSERT_TRUE(shown.wait(kLongestSearchMs));
    waitForReaders();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(Titles(), Names{"50% off_sale"});

    Search("Title", "penny");
    Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(other_));
    waitForReaders();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(Window().tbl->Filter(), "cid=" + std::to_string(other_));
    EXPECT_EQ(Titles(), Names{"Penny Red"});
}

TEST_F(SearchBarTest, ATextTheColumnCannotTakeFailsAndLeavesTheFilters) {
    const std::string before = Window().tbl->Filter();
    Window().cbSrchField->setCurrentText(QStringLiteral("Year"));
    Window().edsearch->setEditText(QStringLiteral("19x0"));
    // Calls Search directly instead of clicking the button, so the exception reaches this catch
    // without passing through Qt's signal code.
    try {
        Bar().Search();
        ADD_FAILURE() << "searched";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("19x0"), std::string::npos) << error.what();
    }
    EXPECT_EQ(Window().tbl->Filter(), before);
    EXPECT_EQ(Window().ftbl->Filter(), before);
}

TEST_F(SearchBarTest, DefinitionsThatCannotBeUsedAreRefusedByName) {
    struct TCase {
        const char* name;
        const char* table;
        const char* column;
        const char* criteria;
        bool mainTable;
    };
    // Put into a statement as they are, the first column and the last criteria would close a
    // bracket and add "or (1=1", which matches every row. The others name a column or table that
    // does not exist, or two tables in one name.
    const std::vector<TCase> cases = {
        {"bad column", "Stamps", "Title) like '%' or (1=1", "", true},
        {"no such column", "Stamps", "Colour", "", true},
        {"no such table", "nosuchtable", "Column1", "", false},
        {"table name with SQL", "listdata td, Stamps", "Column1", "", false},
        {"criteria that close early", "listdata", "Column1", "fldname='x') or (1=1", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Double quotes stand around the texts because two of them hold single quotes of their
        // own.
        Exec(std::string("insert into srchdefs (CID, tablename, column, addlcriteria, searchname, "
                         "ismaintable) values (") +
             std::to_string(cid_) + ", \"" + c.table + "\", \"" + c.column + "\", \"" +
             c.criteria + "\", \"" + c.name + "\", " + (c.mainTable ? "True" : "False") + ")");
        Groups().Search->FillSearchNames();
        Window().cbSrchField->setCurrentText(QString::fromLatin1(c.name));
        Window().edsearch->setEditText(QStringLiteral("penny"));
        try {
            Bar().Search();
            ADD_FAILURE() << "searched";
        } catch (const search::ESearchDefinition& error) {
            EXPECT_NE(std::string(error.what()).find(std::string("\"") + c.name + "\""),
                      std::string::npos)
                << error.what();
        }
        EXPECT_EQ(Window().tbl->Filter(), "cid=" + std::to_string(cid_));
    }
}

TEST_F(SearchBarTest, ASearchNameWithQuotesIsFound) {
    // The doubled quote is SQL's escape: the stored name is The "best" one's, with both kinds of
    // quote.
    Exec("insert into srchdefs (CID, tablename, column, addlcriteria, searchname, ismaintable) "
         "values (" + std::to_string(cid_) + ", 'Stamps', 'Title', '', 'The \"best\" one''s', True)");
    Groups().Search->FillSearchNames();
    Search("The \"best\" one's", "blue");
    EXPECT_EQ(Titles(), Names{"Two Penny Blue"});
}

TEST_F(SearchBarTest, TheValueListHoldsTheOpenCollectionsValues) {
    const auto values = [this] {
        Names items;
        for (int i = 0; i < Window().edsearch->count(); ++i)
            items.push_back(Window().edsearch->itemText(i).toStdString());
        return items;
    };
    Window().cbSrchField->setCurrentText(QStringLiteral("Provenance (Owner)"));
    Window().edsearch->setEditText(QStringLiteral("sm"));
    Bar().FillValues();
    // Smith is listed once and Jones not at all: the other collection's rows stay out, and the
    // typed "sm" is still in the box after filling.
    EXPECT_EQ(values(), Names{"Smith"});
    EXPECT_EQ(Window().edsearch->currentText(), "sm");

    Window().cbSrchField->setCurrentText(QStringLiteral("Year"));
    Bar().FillValues();
    EXPECT_EQ(values(), (Names{"1840", "1841", "1900"}));
}

TEST_F(SearchBarTest, F8ShowsTheBarOnlyWithAnOpenCollection) {
    QAction& toggle = *Window().ActionList1->Find("actSearchBar");
    EXPECT_EQ(toggle.shortcut(), QKeySequence(Qt::Key_F8));
    toggle.trigger();
    EXPECT_TRUE(Window().SearchBar->isVisible());
    EXPECT_EQ(Window().focusWidget(), Window().edsearch);
    Window().resize(1000, 640);
    Search("Title", "penny");
    test::SaveScreenshot(Window(), "search_bar");
    toggle.trigger();
    EXPECT_FALSE(Window().SearchBar->isVisible());

    Groups().Collections->CloseCollection();
    messages_.Messages.clear();
    toggle.trigger();
    // Triggering a checkable action flips its mark, so the refusal has to take it back.
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_FALSE(Window().SearchBar->isVisible());
    EXPECT_EQ(messages_.Messages.size(), 1u);
}

}  // namespace
}  // namespace koralind::app::testing

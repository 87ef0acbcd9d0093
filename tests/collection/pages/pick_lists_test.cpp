// The pick lists of a collection as the edit pages read and extend them.

#include "collection/pages/pick_lists.h"

#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QMenu>

#include "tests/collection/pages/pages_fixture.h"

namespace koralind::collection {
namespace {

TEST(PickListSqlTest, ValuesAreQuotedWithTheirQuotesDoubled) {
    // The statement is compared as whole text, so its line breaks and keyword spelling count as
    // well. The list name O'Neil holds one quote in the call and two in the SQL.
    EXPECT_EQ(PickListChoicesSql(3, "O'Neil", true),
              "select Item\nFROM picklistchoices\nWHERE CID = 3\nAND LID = 'O''Neil'\n"
              "Order by item");
    // All four quotes inside the item are doubled, so the text stays one string literal and its OR
    // is compared as data instead of becoming part of the condition.
    EXPECT_EQ(PickListChoiceSql(3, "Kinds", "x' OR '1'='1"),
              "select Item\nFROM picklistchoices\nWHERE CID = 3\nAND LID = 'Kinds'\n"
              "AND Item = 'x'' OR ''1''=''1'");
    EXPECT_EQ(InsertPickListChoiceSql(3, "Kinds", "It's"),
              "insert into picklistchoices(cid,lid,item) \nvalues (\n3,\n'Kinds',\n'It''s')");
}

class PickListTest : public testing::PagesTest {
protected:
    // The pages must be built before the lookup, because Find searches the window's child widgets
    // and Country exists there once Build has run.
    PickListTest() {
        OpenSample("stamps.vsk", "INSERT INTO Stamps (CID, Title) VALUES (1, 'A')");
        Build();
        country = Find<TCollectionEdit>("Country");
    }
    // Sends the focus event straight to the edit, so the window need not be shown or active.
    // sendEvent returns after the event is handled, and a query made afterwards sees the result.
    void Leave(const std::string& text) {
        country->setText(QString::fromStdString(text));
        QFocusEvent leaving(QEvent::FocusOut);
        QApplication::sendEvent(country, &leaving);
    }
    // The item goes into the SQL as given, so a quote in it must already be doubled by the caller.
    // The answer is the count and a line end, such as "1\n".
    std::string Stored(const std::string& item) {
        return Select("SELECT count(*) FROM picklistchoices WHERE CID = " + std::to_string(cid) +
                      " AND LID = 'Countries' AND Item = '" + item + "'");
    }

    TCollectionEdit* country = nullptr;
};

TEST_F(PickListTest, LeavingATextEditAddsANewValueOnce) {
    struct Case {
        const char* name;
        std::string text;
        std::string stored;  // the value as a query finds it
        const char* rows;
    };
    // The order matters: all cases share one collection, so the second Andorra finds the row the
    // first one added and the count stays at 1. Malta with one and then two trailing blanks
    // likewise ends as a single row, stored without blanks.
    const Case cases[] = {
        {"a new value", "Andorra", "Andorra", "1\n"},
        {"the same again", "Andorra", "Andorra", "1\n"},
        {"a quote in it", "Cote d'Ivoire", "Cote d''Ivoire", "1\n"},
        {"trailing blanks", "Malta ", "Malta", "1\n"},
        {"trailing blanks again", "Malta  ", "Malta", "1\n"},
        {"blanks only", "   ", "   ", "0\n"},
        {"a value the template gave", "France", "France", "1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Leave(c.text);
        EXPECT_EQ(Stored(c.stored), c.rows);
    }
}

TEST_F(PickListTest, NothingIsAddedWithoutTheDatabaseOrAList) {
    engine->SetUseDatabase(false);
    Leave("Andorra");
    EXPECT_EQ(Stored("Andorra"), "0\n");
    engine->SetUseDatabase(true);
    auto* title = Find<TCollectionEdit>("Title");  // no list
    title->setText("Andorra");
    QFocusEvent leaving(QEvent::FocusOut);
    QApplication::sendEvent(title, &leaving);
    // This count names no collection or list, so it would also catch a row stored under another
    // list.
    EXPECT_EQ(Select("SELECT count(*) FROM picklistchoices WHERE Item = 'Andorra'"), "0\n");
}

TEST_F(PickListTest, TheDropDownOffersTheListSorted) {
    // The value is inserted after the template's own ones but sorts before them, so finding it at
    // the front shows that the order comes from sorting and not from insertion.
    Exec("INSERT INTO picklistchoices (CID, LID, Item) VALUES (" + std::to_string(cid) +
         ", 'Countries', 'Albania')");
    country->Button1().Click();
    // An empty list must stop the test here, since front and back may not be called on it.
    ASSERT_FALSE(country->PopupItems().empty());
    EXPECT_EQ(country->PopupItems().front(), "Albania");
    EXPECT_EQ(country->PopupItems().back(), "United States");
    EXPECT_TRUE(std::is_sorted(country->PopupItems().begin(), country->PopupItems().end()));
    country->PopupList()->close();
}

}  // namespace
}  // namespace koralind::collection

// The Web Links panel in the main window follows the open collection.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTreeWidget>

#include "app/collections/collections_controller.h"
#include "app/links/links_controller.h"
#include "app/links/web_links_panel.h"
#include "app/shell/main_window.h"
#include "tests/app/support/program_fixture.h"

namespace koralind::app::testing {
namespace {

// Runs the panel inside the started program, where opening and closing a collection is what fills
// and empties it.
class WebLinksWiringTest : public ProgramTest {
protected:
    WebLinksWiringTest() {
        Seed();
        Start();
    }
    // Writes straight to the database, past the panel, so links are added before their collection
    // is opened. The arguments must not contain a single quote.
    void AddLink(std::int32_t cid, const std::string& group, const std::string& text) {
        Exec("insert into weblinks (cid, \"Group\", link, \"Text\") values (" +
             std::to_string(cid) + ", '" + group + "', 'https://example.org/', '" + text + "')");
    }
    QTreeWidget& List() { return *Groups().Links->WebLinksPanel->lstLinks(); }
};

TEST_F(WebLinksWiringTest, ThePanelListsTheOpenCollectionsLinksOnly) {
    const std::int32_t stamps = AddCollection("koralind-stamps", "My Stamps");
    const std::int32_t cards = AddCollection("koralind-trading-cards", "My Cards");
    AddLink(stamps, "Museums", "Postal Museum");
    AddLink(cards, "Dealers", "Card Shop");

    // Both links are stored by now, so a single section shows that the other collection's row was
    // left out.
    Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(stamps));
    ASSERT_EQ(List().topLevelItemCount(), 1);
    QTreeWidgetItem* section = List().topLevelItem(0);
    EXPECT_EQ(section->text(0).toStdString(), "Museums");
    ASSERT_EQ(section->childCount(), 1);
    // The entry's text sits in a label placed over the item. The cast gives null if there is no
    // such label, hence the check before it is used.
    auto* label = qobject_cast<QLabel*>(List().itemWidget(section->child(0), 0));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().contains(QStringLiteral("Postal Museum")));

    Groups().Collections->CloseCollection();
    // No other collection is opened here, so closing by itself has to clear the tree.
    EXPECT_EQ(List().topLevelItemCount(), 0);
}

}  // namespace
}  // namespace koralind::app::testing

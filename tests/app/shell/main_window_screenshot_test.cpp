// The main window with a sample collection open, rendered offscreen into a PNG file for review.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QToolButton>
#include <QPixmap>

#include "app/collections/collections_controller.h"
#include "app/shell/main_window.h"
#include "tests/app/support/program_fixture.h"

namespace koralind::app::testing {
namespace {

// Drives the program into one well-filled state and saves it as two pictures, one at 1100 by 720
// and one after the compact button is clicked. The stamps and links go straight into the tables by
// SQL before the collection is opened, so that opening it finds them. The checks cover only that
// both files are saved, not what the pictures show.
TEST_F(ProgramTest, MainWindowWithASampleCollectionOpen) {
    Seed();
    Start();
    AddCollection("koralind-trading-cards", "Baseball Cards");
    const std::int32_t cid = AddCollection("koralind-stamps", "World Stamps");
    const char* stamps[][3] = {{"Penny Black", "United Kingdom", "1840"},
                               {"Inverted Jenny", "United States", "1918"},
                               {"Basel Dove", "Switzerland", "1845"},
                               {"Mauritius Post Office", "Mauritius", "1847"}};
    // A stamp belongs to its collection through the CID column, and Year goes in unquoted, as a
    // number, unlike the two texts before it.
    for (const auto& stamp : stamps) {
        Exec("insert into Stamps (CID, Title, Country, Year) values (" + std::to_string(cid) +
             ", '" + stamp[0] + "', '" + stamp[1] + "', " + stamp[2] + ")");
    }
    Exec("insert into weblinks (cid, \"Group\", link, \"Text\") values (" + std::to_string(cid) +
         ", 'Societies', 'https://www.rps.example.org/', 'Royal Philatelic Society')");
    Exec("insert into weblinks (cid, \"Group\", link, \"Text\") values (" + std::to_string(cid) +
         ", 'Catalogues', 'https://catalogue.example.org/', 'Online stamp catalogue')");
    Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid));
    Window().lvcollections->setCurrentItem(Groups().Collections->ItemOf(cid));
    Window().ActionList1->Find("actViewEdit")->trigger();
    Window().ShowSidePanel(TForm1::spWebLinks);
    Window().resize(1100, 720);
    // Lets the pending resize and layout work run first; without it the picture could show the
    // window as it was before these steps.
    QCoreApplication::processEvents();
    QDir().mkpath(QStringLiteral(KORALIND_SCREENSHOT_DIR));
    const QString file = QStringLiteral(KORALIND_SCREENSHOT_DIR "/main_window.png");
    EXPECT_TRUE(Window().grab().save(file));

    Window().btnCompactWindow->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Window().grab().save(QStringLiteral(KORALIND_SCREENSHOT_DIR "/main_window_800x600.png")));
}

}  // namespace
}  // namespace koralind::app::testing

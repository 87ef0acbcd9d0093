// The main window's tool bars: the buttons the program's tool bars carry, each with a picture and
// wired to its command, and the collection caption band, which shows its window-size button only
// while a collection is open.

#include <gtest/gtest.h>

#include <QToolBar>
#include <QToolButton>

#include "app/addins/addins_controller.h"
#include "app/backup/backup_controller.h"
#include "app/collections/collections_controller.h"
#include "app/online/online_controller.h"
#include "app/records/records_controller.h"
#include "app/shell/main_window.h"
#include "tests/app/support/program_fixture.h"

namespace koralind::app::testing {
namespace {

// The button of a tool bar whose hint is the text given, or null.
QToolButton* ButtonWithHint(QWidget& bar, const QString& hint) {
    for (QToolButton* button : bar.findChildren<QToolButton*>()) {
        if (button->toolTip() == hint) return button;
    }
    return nullptr;
}

TEST_F(ProgramTest, ToolButtonsShowPicturesAndRunTheirCommands) {
    Seed();
    Start();
    TCommandGroups& groups = Groups();
    auto* main = Window().findChild<QToolBar*>(QStringLiteral("tbMain"));
    ASSERT_NE(main, nullptr);
    const std::pair<const char*, QAction*> expected[] = {
        {"Open Selected Collection", groups.Collections->actOpenCollection},
        {"Close Current Collection", groups.Collections->actCloseCollection},
        {"Manage Collection Templates", groups.Collections->actManageTemplates},
        {"New Record (Shortcut F3)", groups.Records->actNewRecord},
        {"Save Current Record (Shortcut F2)", groups.Records->actSaveRecord},
        {"Delete Current Record", groups.Records->actDeleteRecord},
        {"Duplicate Record (Shortcut CTRL-D)", groups.Records->actDuplicateRecord},
        {"Backup Data", groups.Backup->BackupAction()},
        {"Restore Data (from a previous backup)", groups.Backup->RestoreAction()},
        {"Optimize and Repair Tables", groups.Backup->RepairAction()},
        {"Manage Lists", groups.actManageLists},
        {"Manage Add-Ins", groups.AddIns->actManageAddIns},
        {"Online Collection Sharing", groups.Online->actShareOnline},
        {"Search Koralind Online", groups.Online->actSearchOnline},
        {"Application Options", Window().ActionList1->Find("actApplicationOptions")},
    };
    for (const auto& [hint, action] : expected) {
        SCOPED_TRACE(hint);
        QToolButton* button = ButtonWithHint(*main, QString::fromUtf8(hint));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->defaultAction(), action);
        EXPECT_FALSE(button->icon().isNull());
    }
    QToolButton* toggleSearch = ButtonWithHint(*Window().BrowserBar, QStringLiteral("Toggle Search (Shortcut F8)"));
    ASSERT_NE(toggleSearch, nullptr);
    EXPECT_EQ(toggleSearch->defaultAction(), groups.actSearchBar);
    EXPECT_FALSE(toggleSearch->icon().isNull());

    // Without a collection a button asks for one, as its menu item does.
    messages_.Messages.clear();
    ButtonWithHint(*main, QStringLiteral("Manage Lists"))->click();
    ASSERT_EQ(messages_.Messages.size(), 1u);
    EXPECT_EQ(messages_.Messages[0].rfind("You must first", 0), 0u);
}

TEST_F(ProgramTest, TheCaptionBandShowsItsButtonOnlyWithACollectionOpen) {
    Seed();
    Start();
    const std::int32_t cid = AddCollection("koralind-stamps", "World Stamps");
    EXPECT_FALSE(Window().btnCompactWindow->isVisibleTo(&Window()));
    Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid));
    EXPECT_TRUE(Window().btnCompactWindow->isVisibleTo(&Window()));
    Groups().Collections->CloseCollection();
    EXPECT_FALSE(Window().btnCompactWindow->isVisibleTo(&Window()));
}

}  // namespace
}  // namespace koralind::app::testing

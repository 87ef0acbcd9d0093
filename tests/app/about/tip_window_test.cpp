/*
 * Tests the tip window and the about box. Tips come from a text file in a scratch folder, and the
 * position among them passes from one TTipWindow to the next through a settings file in the same
 * folder, so the order in which windows are made and destroyed matters. Where a dialog is
 * involved, RunDialog is replaced by a function that inspects it and returns, so nobody has to
 * close it.
 */
#include "app/about/tip_window.h"

#include <QAction>
#include <QLabel>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/about/about_box.h"
#include "app/about/about_controller.h"
#include "app/about/tips_dialog.h"
#include "collection/common/ini_file.h"
#include "tests/app/support/system_database.h"
#include "tests/collection/support/qt_application.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::app::about {
namespace {

using Tip = std::vector<std::string>;

class TipWindowTest : public ::testing::Test {
protected:
    // Qt widgets need an application object, so it must exist before a test body makes one.
    TipWindowTest() { collection::testing::EnsureApplication(); }

    // Replaces the tips file but leaves the settings alone, so a new window goes on from the
    // position an earlier one stored.
    std::unique_ptr<TTipWindow> MakeTips(const std::string& text) {
        engine::test::WriteWholeFile(TipsFile(), text);
        auto tips = std::make_unique<TTipWindow>(nullptr, Settings());
        tips->LoadFromFile(TipsFile());
        return tips;
    }
    // Moves the window on by count tips, so a later call continues where this one ended.
    static std::vector<Tip> Sequence(TTipWindow& tips, int count) {
        std::vector<Tip> shown(count);
        for (Tip& tip : shown) tips.NextTip(tip);
        return shown;
    }
    std::string TipsFile() const { return folder_ / "tips.txt"; }
    std::string Settings() const { return folder_ / "koralind.INI"; }

    engine::test::ScratchFolder folder_;
};

// Each expected list is longer than the number of tips, which tests the wrap as well: the first
// case has three tips, and the fourth call gives the two-line first tip again. Extra blank lines
// must not add an empty tip.
TEST_F(TipWindowTest, TipsComeInOrderAndWrapWithoutEverBeingEmpty) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Tip> expected;
    } cases[] = {
        {"single separators, one trailing empty line",
         "First\nline two\n\nSecond\n\nThird\n\n",
         {{"First", "line two"}, {"Second"}, {"Third"}, {"First", "line two"}}},
        {"several trailing empty lines",
         "First\n\nSecond\n\n\n\n",
         {{"First"}, {"Second"}, {"First"}, {"Second"}}},
        {"leading and repeated separators",
         "\n\nFirst\n\n\nSecond",
         {{"First"}, {"Second"}, {"First"}}},
    };
    for (const Case& item : cases) {
        std::filesystem::remove(Settings());  // each case from the first tip
        // This window is gone at the end of the pass, before the next one removes the settings, so
        // its position cannot leak into the next case.
        auto tips = MakeTips(item.text);
        EXPECT_EQ(Sequence(*tips, static_cast<int>(item.expected.size())), item.expected)
            << item.name;
    }
}

TEST_F(TipWindowTest, PositionSurvivesRunsAndAStalePositionStartsOver) {
    {
        auto tips = MakeTips("One\n\nTwo\n\nThree\n");
        // Two of the three tips are used up, and the block then destroys the window as the end of
        // a run would. The next window must start with "Three".
        Sequence(*tips, 2);
    }
    {
        auto tips = MakeTips("One\n\nTwo\n\nThree\n");
        EXPECT_EQ(Sequence(*tips, 1), std::vector<Tip>{{"Three"}});
    }
    // Both earlier windows are destroyed by now, so neither can overwrite this value. 50 lies far
    // beyond the single tip of the next file, which must start over at "Only".
    collection::TIniFile(Settings()).WriteString("KORALIND", "Tip", "50");
    auto shorter = MakeTips("Only\n");
    EXPECT_EQ(Sequence(*shorter, 1), std::vector<Tip>{{"Only"}});
}

TEST_F(TipWindowTest, NoTipsFileGivesEmptyTipsAndAnUnwritablePositionIsNoFailure) {
    // The settings file lies in a folder that does not exist, so the position cannot be stored
    // there.
    auto tips = std::make_unique<TTipWindow>(nullptr, folder_ / "missing/folder/koralind.INI");
    tips->LoadFromFile(folder_ / "none.txt");
    EXPECT_TRUE(tips->Lines.empty());
    EXPECT_EQ(Sequence(*tips, 2), (std::vector<Tip>{{}, {}}));
    // Destroying the window must not raise although its position has nowhere to go.
    EXPECT_NO_THROW(tips.reset());
}

TEST_F(TipWindowTest, ExecuteShowsTheNextTipAndAnswersTheCheckBox) {
    const std::string programFolder = folder_.Path();
    engine::test::WriteWholeFile(programFolder + "/tips.txt",
                                 "Press F3 to search the open collection for any text.\n\n"
                                 "Drag a field to the explorer's grouped fields to group "
                                 "your items by it.\n");
    TTipWindow tips(nullptr, Settings());
    tips.PrepareForMainWindow(programFolder);
    tips.ShowTips = true;
    std::vector<QString> shown;
    // Stands in for the user: reads the first tip, asks for the next and clears the check box.
    // Execute and ShowTips must then both give false, although ShowTips was true before.
    tips.RunDialog = [&](TTips& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Tip for the day");
        EXPECT_TRUE(dialog.ShowOnStart());
        shown.push_back(dialog.TipText());
        dialog.ShowNextTip();
        shown.push_back(dialog.TipText());
        test::SaveScreenshot(dialog, "tip_of_the_day");
        dialog.SetShowOnStart(false);
    };
    EXPECT_FALSE(tips.Execute());
    EXPECT_FALSE(tips.ShowTips);
    // Two texts mean that the dialog ran once, as each run adds two.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].startsWith("Press F3"));
    EXPECT_TRUE(shown[1].startsWith("Drag a field"));
    // Both shown tips count: the first comes next.
    EXPECT_EQ(Sequence(tips, 1),
              std::vector<Tip>{{"Press F3 to search the open collection for any text."}});
}

TEST_F(TipWindowTest, AboutBoxNamesTheProgramAndItsVersion) {
    // Declared before the controller, so that it outlives the object that was given its address.
    QWidget window;
    TAboutController controller(&window);
    std::vector<std::string> texts;
    controller.RunDialog = [&](TAboutBox& box) {
        box.adjustSize();
        for (const QLabel* label : box.findChildren<QLabel*>())
            texts.push_back(label->text().toStdString());
        test::SaveScreenshot(box, "about_box");
    };
    // trigger runs the connected code before it returns, so texts is filled when the checks below
    // look for whole label texts.
    controller.AboutAction()->trigger();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Koralind"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Version 1.2"), texts.end());
}

}  // namespace
}  // namespace koralind::app::about

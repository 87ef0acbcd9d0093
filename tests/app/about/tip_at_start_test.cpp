// The tip of the day at the program's start, as the setting "Show Tips at Startup" asks.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <filesystem>
#include <fstream>

#include "app/about/tips_dialog.h"
#include "app/settings/options_form.h"
#include "app/shell/main_window.h"
#include "tests/app/support/program_fixture.h"

namespace koralind::app::testing {
namespace {

// Records the text of each tip dialog the program opens. The handler is installed before a test
// calls Start and answers every dialog it gets with Rejected, so no test waits for a user.
class TipAtStartTest : public ProgramTest {
protected:
    TipAtStartTest() {
        Seed();
        dialogs_ = [this](QDialog& dialog) {
            if (auto* tips = qobject_cast<about::TTips*>(&dialog))
                shownTips_.push_back(tips->TipText().toStdString());
            return static_cast<int>(QDialog::Rejected);
        };
    }
    void SetShowTips(bool show) {
        // ofstream creates no folders, and without this a missing one would lose the setting
        // silently.
        std::filesystem::create_directories(std::filesystem::path(SettingsFile()).parent_path());
        std::ofstream(SettingsFile())
            << "[TfrmOptions]\ncbxShowTips_Checked=" << (show ? "True" : "False") << "\n";
    }

    std::vector<std::string> shownTips_;
};

TEST_F(TipAtStartTest, ShownOnlyWhenTheSettingSaysSo) {
    SetShowTips(false);
    Start();
    EXPECT_TRUE(shownTips_.empty());
    Stop();

    // Written between Stop and Start so that the new run reads it. shownTips_ is still empty, so a
    // size of 1 below means exactly one dialog.
    SetShowTips(true);
    Start();
    ASSERT_EQ(shownTips_.size(), 1u);
    EXPECT_FALSE(shownTips_[0].empty());
    EXPECT_TRUE(Window().frmOptions->cbxShowTips->isChecked());
}

}  // namespace
}  // namespace koralind::app::testing

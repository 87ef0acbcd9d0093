/*
 * Checks how the options form keeps its values: defaults without a file, saving and restoring
 * through the INI file, the password's separate place in the password store, and what pressing
 * Done does. SaveSettings writes the controls and RestoreSettings fills them again, both taking
 * the INI file and the store as arguments. Round trips are therefore tested by restoring into a
 * second form, which can know a saved value only from those two. ShowOnPage runs the dialog, and a
 * modal handler set by the test answers in the user's place.
 */
#include "app/settings/options_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/common/modal_dialogs.h"
#include "app/settings/settings_table.h"
#include "collection/common/ini_file.h"
#include "collection/common/prompts.h"
#include "script/external_libraries.h"
#include "tests/app/support/program_fixture.h"
#include "tests/app/support/system_database.h"
#include "tests/collection/support/qt_application.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::app {
namespace {

// Each test gets its own folder and password store, so no saved settings carry over from one to
// the next.
class OptionsFormTest : public collection::testing::QtTest {
protected:
    std::string Ini() const { return folder_.Path() + "/koralind.INI"; }
    // Reads the file from disk and not through TIniFile, so it shows what has really been written;
    // a missing file gives an empty text.
    std::string FileText() const {
        std::ifstream file(Ini());
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    engine::test::ScratchFolder folder_;
    testing::FakePasswordStore passwords_;
};

TEST_F(OptionsFormTest, WithoutASettingsFileEveryControlHoldsItsDefault) {
    collection::TIniFile settings(Ini());
    TfrmOptions options;
    options.RestoreSettings(settings, passwords_);
    const std::pair<const char*, const char*> texts[] = {
        {"edUserid", ""}, {"edLastCID", "-1"}, {"edLastItemID", "edLastItemID"}, {"edStampSize", "64 * 64"},
        {"edScriptTimeLimit", "60"}};
    for (const auto& [control, value] : texts) EXPECT_EQ(options.Text(control), value) << control;
    const std::pair<const char*, bool> checks[] = {{"cbxShowTips", false},
                                                   {"cbxCloseEditor", true},
                                                   {"cbxOpenLastCollection", false},
                                                   {"cbxOpenLastItem", false},
                                                   {"cbxRememberColumns", true},
                                                   {"rbDelphiScript", true},
                                                   {"rbVBScript", false},
                                                   {"rbJavaScript", false},
                                                   {"rbRunReport", true},
                                                   {"rbEditReport", false},
                                                   {"cbxCopyof", true},
                                                   {"GroupVisible", false},
                                                   {"cbConnRequired", true},
                                                   {"cbWarnReports", true},
                                                   {"cbxConfirmDelete", true},
                                                   {"cbxPartialLoad", false},
                                                   {"cbxAllowExternalCalls", false}};
    for (const auto& [control, value] : checks) EXPECT_EQ(options.Checked(control), value) << control;
}

TEST_F(OptionsFormTest, SettingsRoundTripThroughTheFileUnderTheirKeys) {
    {
        // The block ends the first form and its settings before the file is read, so the second
        // form starts from the disk alone.
        collection::TIniFile settings(Ini());
        TfrmOptions options;
        options.SetText("edUserid", "collector");
        options.SetText("edLastCID", "7");
        options.SetText("edStampSize", "96 * 96");
        options.SetChecked("cbxShowTips", true);
        options.SetChecked("cbConnRequired", false);
        // Both radio buttons are set, since each is stored under its own key and RestoreSettings
        // has to bring back the pair.
        options.SetChecked("rbVBScript", true);
        options.SetChecked("rbDelphiScript", false);
        options.SaveSettings(settings, passwords_);
    }
    const std::string text = FileText();
    // The keys are the control's name with _Text or _Checked, so renaming a control would lose the
    // value users have saved.
    for (const char* line : {"[TfrmOptions]", "edUserid_Text=collector", "edLastCID_Text=7",
                             "cbxShowTips_Checked=True", "cbConnRequired_Checked=False",
                             "rbVBScript_Checked=True", "rbDelphiScript_Checked=False",
                             "edStampSize_Text=96 * 96", "FormVersion="}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    collection::TIniFile settings(Ini());
    TfrmOptions restored;
    restored.RestoreSettings(settings, passwords_);
    EXPECT_EQ(restored.Text("edUserid"), "collector");
    EXPECT_EQ(restored.Text("edLastCID"), "7");
    EXPECT_EQ(restored.Text("edStampSize"), "96 * 96");
    EXPECT_TRUE(restored.Checked("cbxShowTips"));
    EXPECT_FALSE(restored.Checked("cbConnRequired"));
    EXPECT_TRUE(restored.Checked("rbVBScript"));
    EXPECT_FALSE(restored.Checked("rbDelphiScript"));
}

// Done writes the settings at once (a program killed afterwards keeps them); the form opens
// centred over the main window, not at the 100 by 30 at the screen's corner that a form saved
// before it was ever shown left in the file, and Cancel writes nothing.
TEST_F(OptionsFormTest, DoneWritesTheSettingsAndTheFormStandsOverTheMainWindow) {
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // TIniFile opens the file.
    std::ofstream(Ini()) << "[TfrmOptions]\nLeft=0\nTop=0\nWidth=100\nHeight=30\n";
    QWidget main;
    main.setGeometry(300, 200, 900, 700);
    main.show();
    collection::TIniFile settings(Ini());
    TfrmOptions options(&main);
    options.RestoreSettings(settings, passwords_);
    QRect shownAt;
    // Captured by reference: the same handler first cancels and then, once this is changed,
    // accepts.
    int answer = QDialog::Rejected;
    // Stands in for the user while the dialog is open: it notes the geometry, types a user id and
    // returns the dialog's answer. SetModalHandler gives back the earlier handler, which is put in
    // place again after the second run.
    const TModalHandler previous = SetModalHandler([&](QDialog& dialog) {
        shownAt = dialog.geometry();
        options.SetText("edUserid", "collector");
        options.pages->setCurrentIndex(0);
        test::SaveScreenshot(options, "options");
        options.pages->setCurrentIndex(1);
        return answer;
    });
    options.ShowOnPage(1);
    // The handler typed the id in this run too, but a cancelled form must not write it.
    EXPECT_EQ(FileText().find("edUserid_Text"), std::string::npos);

    answer = QDialog::Accepted;
    options.ShowOnPage(1);
    SetModalHandler(previous);
    EXPECT_NE(FileText().find("edUserid_Text=collector"), std::string::npos);
    // The stored 100 by 30 at the corner would fail here: the centre has to be the main window's
    // and the width at least the form's minimum.
    EXPECT_EQ(shownAt.center(), main.frameGeometry().center());
    EXPECT_GE(shownAt.width(), options.minimumSizeHint().width());
}

// The setting that lets scripts call native libraries is off by default and reaches the script
// engine as it is restored and as the user ticks it; the form's end takes it back.
TEST_F(OptionsFormTest, ExternalCallsAreAllowedOnlyWhileTheSettingIsOn) {
    {
        TfrmOptions options;
        EXPECT_FALSE(script::ExternalCallsAllowed());
        // Ticking the box takes effect in the script engine at once, before anything is saved.
        options.cbxAllowExternalCalls->setChecked(true);
        EXPECT_TRUE(script::ExternalCallsAllowed());
        collection::TIniFile settings(Ini());
        options.SaveSettings(settings, passwords_);
    }
    // The saved file says True, yet the flag is off: it follows a living form and not the file,
    // until RestoreSettings ticks the box again.
    EXPECT_FALSE(script::ExternalCallsAllowed());
    EXPECT_NE(FileText().find("cbxAllowExternalCalls_Checked=True"), std::string::npos);
    collection::TIniFile settings(Ini());
    TfrmOptions restored;
    restored.RestoreSettings(settings, passwords_);
    EXPECT_TRUE(script::ExternalCallsAllowed());
    restored.cbxAllowExternalCalls->setChecked(false);
    EXPECT_FALSE(script::ExternalCallsAllowed());
}

TEST_F(OptionsFormTest, ThePasswordLivesInTheKeyringNeverInTheFile) {
    collection::TIniFile settings(Ini());
    {
        TfrmOptions options;
        options.edPassword->setText(QStringLiteral("s3cret pass"));
        options.SaveSettings(settings, passwords_);
    }
    EXPECT_EQ(FileText().find("s3cret"), std::string::npos);
    EXPECT_EQ(passwords_.Stored, "s3cret pass");
    TfrmOptions restored;
    restored.RestoreSettings(settings, passwords_);
    EXPECT_EQ(restored.edPassword->text(), QStringLiteral("s3cret pass"));
}

TEST_F(OptionsFormTest, APasswordAnOlderProgramWroteMovesToTheKeyring) {
    collection::TIniFile settings(Ini());
    // A readable password under the control's key in the file. RestoreSettings has to fill the
    // field, store the password and remove the text from the file, without a save in between.
    settings.WriteString("TfrmOptions", "edPassword_Text", "old secret");
    TfrmOptions options;
    options.RestoreSettings(settings, passwords_);
    EXPECT_EQ(options.edPassword->text(), QStringLiteral("old secret"));
    EXPECT_EQ(passwords_.Stored, "old secret");
    EXPECT_EQ(FileText().find("old secret"), std::string::npos);
}

TEST_F(OptionsFormTest, WithoutAKeyringThePasswordIsKeptOnlyWhileTheProgramRuns) {
    passwords_.Available = false;
    collection::TIniFile settings(Ini());
    TfrmOptions options;
    options.RestoreSettings(settings, passwords_);
    options.edPassword->setText(QStringLiteral("typed"));
    options.SaveSettings(settings, passwords_);
    // SaveSettings could not store it, but the field keeps the text for this run. The second form,
    // reading the same file and store, starts empty.
    EXPECT_EQ(options.edPassword->text(), QStringLiteral("typed"));
    EXPECT_EQ(FileText().find("typed"), std::string::npos);
    TfrmOptions nextRun;
    nextRun.RestoreSettings(settings, passwords_);
    EXPECT_TRUE(nextRun.edPassword->text().isEmpty());
}

// Done says so when the keyring cannot keep a password typed in the form, and only then.
TEST_F(OptionsFormTest, DoneSaysSoWhenTheKeyringCannotKeepATypedPassword) {
    std::vector<std::string> messages;
    const collection::TMessageHandler previousMessages = collection::SetMessageHandler(
        [&messages](const std::string& text) { messages.push_back(text); });
    struct Case {
        bool Keyring;
        const char* Typed;  // nullptr: the password is left as it was
        bool Told;
    };
    // A message is due when a password was typed and there is no keyring to take it. An untouched
    // or emptied field stays quiet even without a keyring.
    for (const Case& c : {Case{false, "typed", true}, Case{true, "typed", false},
                          Case{false, nullptr, false}, Case{false, "", false}}) {
        SCOPED_TRACE(std::string(c.Keyring ? "keyring, " : "no keyring, ") +
                     (c.Typed != nullptr ? "typed \"" + std::string(c.Typed) + "\"" : "untouched"));
        messages.clear();
        passwords_.Available = c.Keyring;
        passwords_.Stored = "before";
        collection::TIniFile settings(Ini());
        TfrmOptions options;
        options.RestoreSettings(settings, passwords_);
        // Sets the text while the dialog is open, as a user would, and then presses Done by
        // returning Accepted.
        const TModalHandler previous = SetModalHandler([&](QDialog&) {
            if (c.Typed != nullptr) options.edPassword->setText(QString::fromUtf8(c.Typed));
            return static_cast<int>(QDialog::Accepted);
        });
        options.ShowOnPage(1);
        SetModalHandler(previous);
        ASSERT_EQ(messages.size(), c.Told ? 1u : 0u);
        if (c.Told) {
            EXPECT_NE(messages.front().find("keyring"), std::string::npos);
        }
    }
    collection::SetMessageHandler(previousMessages);
}

// The file may hold anything there: a text that is no number of seconds must not turn into "no
// limit" (zero).
TEST_F(OptionsFormTest, TheScriptTimeBudgetFallsBackToItsDefaultOnAnythingButSeconds) {
    using std::chrono::seconds;
    // Blanks around a number are allowed, so " 5 " gives 5 seconds, and 0 is a valid choice.
    // Empty, negative, fractional and far too large texts give the default of 60, so "-3" is not
    // raised to 0 and "1.5" is not rounded.
    const std::pair<const char*, seconds> cases[] = {
        {"30", seconds(30)}, {" 5 ", seconds(5)},  {"0", seconds(0)},          {"", seconds(60)},
        {"ten", seconds(60)}, {"-3", seconds(60)}, {"99999999", seconds(60)}, {"1.5", seconds(60)}};
    TfrmOptions options;
    for (const auto& [text, budget] : cases) {
        options.SetText("edScriptTimeLimit", text);
        EXPECT_EQ(options.ScriptTimeBudget(), budget) << text;
    }
}

}  // namespace
}  // namespace koralind::app

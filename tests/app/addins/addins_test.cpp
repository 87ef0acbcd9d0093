// The add-ins on the real main window: which rows of addins reach the Tools, Add-Ins menu, the
// add-in tool bar and the manager, add-ins of every language run through "Koralind", their
// errors shown, and add-ins that never return stopped while the window stays usable.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <map>
#include <string>
#include <vector>

#include "app/addins/addins_controller.h"
#include "app/addins/manage_addins_form.h"
#include "app/collections/collections_controller.h"
#include "app/settings/options_form.h"
#include "app/shell/main_window.h"
#include "tests/app/support/program_fixture.h"
#include "tests/app/support/system_database.h"

namespace koralind::app::testing {
namespace {

std::string SqlText(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted + "'";
}

class AddInsTest : public ProgramTest {
protected:
    AddInsTest() {
        Seed();
        Start();
        messages_.Messages.clear();
    }

    // global, enabled and toolBar are SQL values: true, false or null.
    void Insert(const std::string& name, const std::string& tid, const std::string& global,
                const std::string& enabled, const std::string& toolBar = "false",
                const std::string& language = "DelphiScript",
                const std::string& script = "begin end.", const std::string& icon = "") {
        Exec(
            "insert into addins (tid, globaladdin, enabled, aname, icon, toolbaritem, "
            "scriptlanguage, script) values (" +
            SqlText(tid) + ", " + global + ", " + enabled + ", " + SqlText(name) + ", " +
            SqlText(icon) + ", " + toolBar + ", " + SqlText(language) + ", " + SqlText(script) +
            ")");
    }

    void OpenStamps() {
        const std::int32_t cid = AddCollection("koralind-stamps", "My Stamps");
        OpenCollection(cid);
    }

    TAddInsController& AddIns() { return *Groups().AddIns; }

    std::vector<std::string> MenuCaptions() {
        std::vector<std::string> captions;
        for (QAction* item : AddIns().AddInsMenu->actions())
            captions.push_back(item->text().toStdString());
        return captions;
    }

    QAction* MenuItem(const std::string& caption) {
        for (QAction* item : AddIns().AddInsMenu->actions()) {
            if (item->text().toStdString() == caption) return item;
        }
        ADD_FAILURE() << "no menu item " << caption;
        return nullptr;
    }

    // The manager's lines as "name" (enabled) or "name (off)", after work runs on the shown form.
    std::vector<std::string> ManagerLines(const std::function<void(TfrmManageAddins&)>& work = {}) {
        std::vector<std::string> lines;
        dialogs_ = [&](QDialog& dialog) {
            auto& manager = dynamic_cast<TfrmManageAddins&>(dialog);
            if (work) work(manager);
            for (int row = 0; row < manager.clAddins->count(); ++row) {
                const QListWidgetItem& item = *manager.clAddins->item(row);
                lines.push_back(item.text().toStdString() +
                                (item.checkState() == Qt::Checked ? "" : " (off)"));
            }
            return static_cast<int>(QDialog::Accepted);
        };
        AddIns().actManageAddIns->trigger();
        dialogs_ = {};
        return lines;
    }

    void RunByMenu(const std::string& caption) {
        if (QAction* item = MenuItem(caption)) item->trigger();
    }
};

using Lines = std::vector<std::string>;

// Each row names where it must show: menu (M), manager (G, "(off)" when disabled there).
TEST_F(AddInsTest, RowsReachTheMenuAndTheManagerByTemplateGlobalFlagAndEnabled) {
    Insert("Stamps tool", "koralind-stamps", "false", "true");         // M G
    Insert("No template", "", "false", "true");                        // G only
    Insert("Cards global", "koralind-trading-cards", "true", "true");  // M only
    Insert("Disabled", "koralind-stamps", "false", "false");           // G (off)
    Insert("Never enabled", "KORALIND-Stamps", "false", "null");       // G (off)
    Insert("Upper-case tid", "Koralind-STAMPS", "false", "true");      // M G
    Insert("Cards only", "koralind-trading-cards", "false", "true");   // nowhere
    Insert("Global disabled", "koralind-stamps", "true", "false");     // G (off)
    OpenStamps();

    EXPECT_EQ(MenuCaptions(), (Lines{"Stamps tool", "Cards global", "Upper-case tid"}));
    EXPECT_EQ(ManagerLines(),
              (Lines{"Stamps tool", "No template", "Disabled (off)", "Never enabled (off)",
                     "Upper-case tid", "Global disabled (off)"}));
    // No add-in asks for a tool button: the bar stays hidden.
    EXPECT_TRUE(AddIns().PluginToolBar->isHidden());

    // Closing the collection leaves only the global add-ins.
    Groups().Collections->CloseCollection();
    EXPECT_EQ(MenuCaptions(), (Lines{"Cards global"}));
}

TEST_F(AddInsTest, TemplateIdsWithQuotesAreMatchedNotInjected) {
    Insert("Quoted", "O'Brien's", "false", "true");
    Insert("Other", "x", "false", "true");
    OpenStamps();
    Window().Collection.TID = "o'brien's";
    AddIns().BuildAddInsMenu();
    EXPECT_EQ(MenuCaptions(), (Lines{"Quoted"}));
    EXPECT_EQ(ManagerLines(), (Lines{"Quoted"}));
    Window().Collection.TID = "x' or globaladdin=false or tid='";
    AddIns().BuildAddInsMenu();
    EXPECT_EQ(MenuCaptions(), Lines{});
}

TEST_F(AddInsTest, ToolBarItemsGetAButtonWithTheIconAndTheRecidAsTag) {
    QDir().mkpath(QString::fromStdString(AppPath() + "icons"));
    QImage star(16, 16, QImage::Format_ARGB32);
    star.fill(Qt::darkYellow);
    ASSERT_TRUE(star.save(QString::fromStdString(AppPath() + "icons/star.png")));
    Insert("Menu only", "koralind-stamps", "false", "true", "false");
    Insert("On the bar", "koralind-stamps", "false", "true", "true", "DelphiScript", "begin end.",
           "star.png");
    Insert("Broken icon", "koralind-stamps", "false", "true", "true", "DelphiScript", "begin end.",
           "../icons/star.png");
    OpenStamps();

    const std::string recid = Select("select recid from addins where aname='On the bar'");
    QToolBar& bar = *AddIns().PluginToolBar;
    EXPECT_FALSE(bar.isHidden());
    ASSERT_EQ(bar.actions().size(), 2);
    QAction* button = bar.actions()[0];
    EXPECT_EQ(button, MenuItem("On the bar"));
    EXPECT_EQ(button->property("Tag").toString().toStdString() + "\n", recid);
    EXPECT_EQ(button->toolTip(), QStringLiteral("On the bar"));
    EXPECT_FALSE(button->icon().isNull());
    // A name leaving the icons folder costs the add-in its image, nothing else.
    EXPECT_TRUE(bar.actions()[1]->icon().isNull());
    EXPECT_EQ(AddIns().iladdins.size(), 1u);
    EXPECT_EQ(button->parent(), &Window());
    test::SaveScreenshot(Window(), "addins_tool_bar");

    // Disabling the last tool-bar add-ins in the manager hides the bar again.
    ManagerLines([](TfrmManageAddins& manager) {
        manager.clAddins->item(1)->setCheckState(Qt::Unchecked);
        manager.clAddins->item(2)->setCheckState(Qt::Unchecked);
    });
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(MenuCaptions(), (Lines{"Menu only"}));
}

TEST_F(AddInsTest, ManagerStoresTogglesAndRemovesWithoutAskingLeavingFiles) {
    QDir().mkpath(QString::fromStdString(AppPath() + "icons"));
    QImage gear(16, 16, QImage::Format_ARGB32);
    gear.fill(Qt::darkCyan);
    ASSERT_TRUE(gear.save(QString::fromStdString(AppPath() + "icons/gear.png")));
    Insert("Renumber", "koralind-stamps", "false", "true", "false", "DelphiScript", "begin end.",
           "gear.png");
    Insert("Export", "koralind-stamps", "false", "null");
    Insert("Tidy", "", "false", "true");
    OpenStamps();

    const Lines lines = ManagerLines([](TfrmManageAddins& manager) {
        test::SaveScreenshot(manager, "manage_addins");
        manager.clAddins->item(1)->setCheckState(Qt::Checked);
        manager.clAddins->item(0)->setCheckState(Qt::Unchecked);
        manager.clAddins->setCurrentRow(2);
        manager.RemoveSelected();
    });
    EXPECT_EQ(lines, (Lines{"Renumber (off)", "Export"}));
    EXPECT_EQ(Select("select aname, enabled from addins order by aname"),
              "Export|True\nRenumber|False\n");
    EXPECT_EQ(MenuCaptions(), (Lines{"Export"}));
    EXPECT_EQ(messages_.Messages, Lines{});
    EXPECT_TRUE(QFile::exists(QString::fromStdString(AppPath() + "icons/gear.png")));
}

// Enter in the manager's list closes the manager; it pressed "Remove Selected AddIn" unasked.
TEST_F(AddInsTest, EnterInTheManagersListRemovesNothing) {
    Insert("Export", "koralind-stamps", "false", "true");
    Insert("Renumber", "koralind-stamps", "false", "true");
    int result = -1;
    dialogs_ = [&](QDialog& dialog) {
        auto& manager = dynamic_cast<TfrmManageAddins&>(dialog);
        manager.setAttribute(Qt::WA_DontShowOnScreen);
        manager.show();
        manager.clAddins->setCurrentRow(0);
        QTest::keyClick(manager.clAddins, Qt::Key_Return);
        result = manager.result();
        return result;
    };
    AddIns().actManageAddIns->trigger();
    dialogs_ = {};
    EXPECT_EQ(result, static_cast<int>(QDialog::Accepted));
    EXPECT_EQ(Select("select aname from addins order by aname"), "Export\nRenumber\n");
}

struct TLanguageCase {
    const char* Language;
    const char* Script;
};

// Each language reaches the window through the global object "Koralind", once per click; the
// compiled script of one add-in gives way to the next one's.
TEST_F(AddInsTest, AnAddInOfEachLanguageChangesTheWindowThroughKoralind) {
    const TLanguageCase cases[] = {
        {"VBScript", "Koralind.Hint = \"set by VBScript\"\nKoralind.Tag = Koralind.Tag + 1"},
        {"JavaScript", "Koralind.Hint = 'set by JavaScript'; Koralind.Tag = Koralind.Tag + 1;"},
        {"DelphiScript",
         "begin Koralind.Hint := 'set by DelphiScript'; Koralind.Tag := Koralind.Tag + 1; end."},
    };
    for (const TLanguageCase& entry : cases) {
        Insert(entry.Language, "koralind-stamps", "false", "true", "false", entry.Language,
               entry.Script);
    }
    OpenStamps();
    for (const TLanguageCase& entry : cases) {
        SCOPED_TRACE(entry.Language);
        Window().SetHint("");
        Window().SetTag(0);
        RunByMenu(entry.Language);
        EXPECT_EQ(Window().Hint(), std::string("set by ") + entry.Language);
        EXPECT_EQ(Window().Tag(), 1) << "the add-in ran once";
        EXPECT_EQ(messages_.Messages, Lines{});
    }
}

// VBScript's MsgBox and InputBox reach the program's dialogs through what the start-up
// registers: the box carries the flags' buttons, icon and default, and the answers come back.
TEST_F(AddInsTest, VbScriptMsgBoxAndInputBoxAskTheUser) {
    Insert("Ask", "koralind-stamps", "false", "true", "false", "VBScript",
           "Koralind.Hint = CStr(MsgBox(\"Renumber <all>?\", 4 + 32 + 256, \"Renumber\")) & "
           "\"|\" & InputBox(\"New name\", \"Rename\", \"Stamps\")");
    OpenStamps();
    std::vector<std::string> boxes;
    dialogs_ = [&](QDialog& dialog) {
        auto& box = dynamic_cast<QMessageBox&>(dialog);
        boxes.push_back(box.windowTitle().toStdString() + ": " + box.text().toStdString());
        EXPECT_EQ(box.icon(), QMessageBox::Question);
        EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::No));
        box.button(QMessageBox::No)->click();
        return static_cast<int>(QDialog::Rejected);
    };
    std::string asked;
    inputs_ = [&](const std::string& prompt, std::string& value) {
        asked = prompt + " [" + value + "]";
        value = "Coins";
        return true;
    };
    RunByMenu("Ask");
    EXPECT_EQ(boxes, Lines{"Renumber: Renumber <all>?"});
    EXPECT_EQ(asked, "New name [Stamps]");
    EXPECT_EQ(Window().Hint(), "7|Coins");  // vbNo
    EXPECT_EQ(messages_.Messages, Lines{});
}

TEST_F(AddInsTest, ScriptErrorsAreShownAndTheNextAddInStillRuns) {
    const struct {
        const char* Name;
        const char* Language;
        const char* Script;
        const char* Message;  // the message, or a part of it for a script's own error
    } cases[] = {
        {"Klingon", "Klingon", "begin end.", "No Script Runner registered for Klingon language"},
        {"No language", "", "begin end.", "Scripting Language is not specified"},
        {"Throws", "JavaScript", "throw new Error('no stamps today');", "no stamps today"},
        {"Does not compile", "DelphiScript", "begin x := ; end.", "Line:1"},
        {"Divides by zero", "VBScript", "x = 1 / 0", "Line:1"},
    };
    for (const auto& entry : cases) {
        Insert(entry.Name, "koralind-stamps", "false", "true", "false", entry.Language,
               entry.Script);
    }
    Insert("Works", "koralind-stamps", "false", "true", "false", "JavaScript",
           "Koralind.Hint = 'ok';");
    OpenStamps();
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Name);
        messages_.Messages.clear();
        RunByMenu(entry.Name);
        ASSERT_EQ(messages_.Messages.size(), 1u);
        EXPECT_NE(messages_.Messages[0].find(entry.Message), std::string::npos)
            << messages_.Messages[0];
        messages_.Messages.clear();
        Window().SetHint("");
        RunByMenu("Works");
        EXPECT_EQ(Window().Hint(), "ok");
        EXPECT_EQ(messages_.Messages, Lines{});
    }
}

// An add-in that never returns is stopped by the time budget of the settings; the error says so
// and the window goes on working, add-ins included.
TEST_F(AddInsTest, AnEndlessAddInIsStoppedByTheTimeBudget) {
    const TLanguageCase cases[] = {
        {"DelphiScript", "begin while true do ; end."},
        {"VBScript", "Do\nLoop"},
        {"JavaScript", "for (;;) {}"},
    };
    for (const TLanguageCase& entry : cases) {
        Insert(entry.Language, "koralind-stamps", "false", "true", "false", entry.Language,
               entry.Script);
    }
    Insert("Works", "koralind-stamps", "false", "true", "false", "VBScript",
           "Koralind.Hint = \"ok\"");
    OpenStamps();
    Window().frmOptions->SetText("edScriptTimeLimit", "1");
    Window().frmOptions->adjustSize();
    test::SaveScreenshot(*Window().frmOptions, "options_with_script_time_limit");
    for (const TLanguageCase& entry : cases) {
        SCOPED_TRACE(entry.Language);
        messages_.Messages.clear();
        RunByMenu(entry.Language);
        ASSERT_EQ(messages_.Messages.size(), 1u);
        EXPECT_NE(messages_.Messages[0].find("time limit of 1000 ms"), std::string::npos)
            << messages_.Messages[0];
        messages_.Messages.clear();
        Window().SetHint("");
        RunByMenu("Works");
        EXPECT_EQ(Window().Hint(), "ok");
    }
    EXPECT_TRUE(Window().isVisible());
}

// Escape reaches an add-in that lets events through; closing the window meanwhile stops the
// add-in first and closes the window after it. The budget is long here: only Escape or the close
// can end the add-in in time.
TEST_F(AddInsTest, EscapeStopsAnAddInAndACloseWaitsForItsEnd) {
    Insert("Waits", "koralind-stamps", "false", "true", "false", "DelphiScript",
           "begin while true do Delay(5); end.");
    Insert("Sets the hint", "koralind-stamps", "false", "true", "false", "JavaScript",
           "Koralind.Hint = 'ran';");
    OpenStamps();
    Window().frmOptions->SetText("edScriptTimeLimit", "30");

    // A click on another add-in while this one runs is ignored rather than swapping its script.
    QTimer::singleShot(0, &Window(), [this] {
        RunByMenu("Sets the hint");
        QCoreApplication::postEvent(
            &Window(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    RunByMenu("Waits");
    ASSERT_EQ(messages_.Messages.size(), 1u);
    EXPECT_NE(messages_.Messages[0].find("The script was stopped"), std::string::npos)
        << messages_.Messages[0];
    EXPECT_EQ(Window().Hint(), "");

    messages_.Messages.clear();
    QTimer::singleShot(0, &Window(), [this] { Window().close(); });
    RunByMenu("Waits");
    ASSERT_EQ(messages_.Messages.size(), 1u);
    EXPECT_TRUE(Window().isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(Window().isVisible());
}

}  // namespace
}  // namespace koralind::app::testing

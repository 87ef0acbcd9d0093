// The program's start on a program folder and its shutdown, as the user meets them: the folder
// made ready, the settings restored, the last collection reopened, the two guards every command
// asks, and what a proper shutdown leaves behind.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QSplitter>
#include <QToolBox>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/about/tip_window.h"
#include "app/collections/collections_controller.h"
#include "app/common/window_layout.h"
#include "app/program/folder_seeding.h"
#include "app/program/program_folder.h"
#include "app/settings/connection_required_form.h"
#include "app/settings/options_form.h"
#include "app/shell/main_window.h"
#include "collection/pages/koralind.h"
#include "collection/common/ini_file.h"
#include "platform/variant_convert.h"
#include "script/scripter/scripter.h"
#include "sql/table.h"
#include "tests/app/support/program_fixture.h"

namespace koralind::app::testing {
namespace {
namespace fs = std::filesystem;

// Runs the whole program on a scratch folder and checks what its start and shutdown do to files,
// settings, window and messages. A test prepares the folder and any settings first, then calls
// Start, acts on the window, and often calls Stop to look at what remains on disk. Settings travel
// between runs through the INI file, which the fixture class reads and writes directly. Messages,
// dialogs and opened pages are recorded or answered by the base fixture, so tests clear earlier
// messages before checking later ones.
const char kEmptyListQuestion[] =
    "You do not appear to have any collections. Would you like to create one now?";

// Reads in binary mode so that the "\r\n" of the marker file is compared as it stands. A file that
// cannot be opened gives an empty text, which fails the comparison.
std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class StartAndShutdownTest : public ProgramTest {
protected:
    // Call this before Start: the program restores its settings while starting and saves its own
    // values at shutdown.
    void WriteSetting(const std::string& key, const std::string& value) {
        collection::TIniFile(SettingsFile()).WriteString("TfrmOptions", key, value);
    }
    // The default "(absent)" keeps a key that was not written apart from one saved with an empty
    // value.
    std::string ReadSetting(const std::string& key) {
        return collection::TIniFile(SettingsFile()).ReadString("TfrmOptions", key, "(absent)");
    }
};

TEST_F(StartAndShutdownTest, FirstStartSeedsTheFolderWritesTheMarkerAndOffersACollection) {
    SeedProgramFolder(AppPath());
    Start();
    for (const char* folder : {"addins", "icons", "images", "sam", "temp", "data"}) {
        EXPECT_TRUE(fs::is_directory(AppPath() + folder)) << folder;
    }
    EXPECT_EQ(Contents(AppPath() + "nclose.$$$"),
              "This file is deleted when Koralind is properly closed.\r\n");
    // The fixture sets the recorder's answer to false, so the offer is declined and the checks
    // below find no collection open. Comparing the whole list also proves that no other message
    // came up.
    EXPECT_EQ(messages_.Messages, std::vector<std::string>{kEmptyListQuestion});
    EXPECT_EQ(Window().Collection.CID, -1);
    EXPECT_EQ(Window().Vesk->Collection(), -1);
    EXPECT_TRUE(Window().collections->Active());
    EXPECT_TRUE(Window().rpts->Active());
    EXPECT_TRUE(Window().tblWebLinks->Active());
}

TEST_F(StartAndShutdownTest, TheWindowOpensWithItsSideBarShareAndFitsTheCompactSize) {
    SeedProgramFolder(AppPath());
    Start();
    // Its share of the window, unless a panel's row of buttons needs more.
    EXPECT_EQ(Window().Tabs->width(),
              std::max(SidePanelWidth(Window().width()), Window().Tabs->minimumWidth()));
    // The panels' rows of buttons fit the side bar, even squeezed to its least width.
    for (const int side : {Window().Tabs->width(), 0}) {
        auto* split = static_cast<QSplitter*>(Window().Tabs->parentWidget());
        // The two sizes add up to the splitter's width, so the first pane is asked for exactly
        // side pixels; 0 asks for less than the panels need.
        split->setSizes({side, split->width() - side});
        for (const QWidget* row :
             {Window().CollectionButtons, Window().ExplorerButtons, Window().ReportButtons})
            EXPECT_LE(row->sizeHint().width(), Window().Tabs->width()) << side;
    }

    // The "800x600" button: nothing in the window may hold it wider; the browser's bar wraps
    // instead, with every button still inside it.
    Window().btnCompactWindow->click();
    // The new size and the wrapped bar are settled by pending events, so these must run before the
    // geometry is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(Window().size(), kCompactWindowSize);
    const QRect bar = Window().BrowserBar->rect();
    // Only direct children are taken, because geometry() is relative to a widget's own parent and
    // a deeper widget's rectangle could not be compared with the bar's.
    for (QWidget* item : Window().BrowserBar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (item->isVisible()) {
            EXPECT_TRUE(bar.contains(item->geometry())) << item->objectName().toStdString();
        }
    }
}

TEST_F(StartAndShutdownTest, TheWindowsComponentsAreReachedByTheirNames) {
    Seed();
    Start();
    for (const char* name :
         {"Koralind", "Vesk", "tbl", "ftbl", "collections", "rpts", "tblWebLinks", "qrytree",
          "scripter", "wb", "grdreport", "lvstamps", "tvGroup", "lvcollections", "lvReports",
          "lstLinks", "GSPages1", "Memo1", "pnlsize", "Image1", "Image2", "edRptLanguage",
          "edPreviews", "cbostampsize", "cbSrchField", "edsearch", "sb", "Tabs",
          "DataSource1", "DataSource2", "dsgrid", "DataSource4", "dsImg", "ActionList1",
          "MainMenu1", "tips"}) {
        EXPECT_NE(Window().FindComponent(name), nullptr) << name;
    }
    EXPECT_EQ(Window().Name(), "Form1");
    EXPECT_EQ(Groups().Tips->Caption.toStdString(), "Tip for the day");
    EXPECT_EQ(Window().tblWebLinks->IndexName(), "Group");
}

// Report scripts set and read the window's Tag and reach its components through "Koralind".
TEST_F(StartAndShutdownTest, ScriptsSeeTheWindowAsTheGlobalObjectKoralind) {
    Seed();
    Start();
    Window().scripter->SetLanguage("DelphiScript");
    // Tag is written through Koralind and read back without a qualifier, so "tbl:42" shows that
    // both ways reach the same window.
    Window().scripter->SetScriptText(
        "function Run: string; begin Koralind.Tag := 42; "
        "Result := Koralind.tbl.Name + ':' + IntToStr(Tag); end;");
    platform::Variant result;
    Window().scripter->CallNoParamsMethod("Run", result);
    EXPECT_EQ(platform::VarToStr(result), "tbl:42");
    EXPECT_EQ(Window().Tag(), 42);
}

TEST_F(StartAndShutdownTest, SettingsAreRestoredAtStartAndSavedAtShutdown) {
    Seed();
    WriteSetting("edStampSize_Text", "96 * 96");
    WriteSetting("cbxConfirmDelete_Checked", "False");
    Start();
    EXPECT_EQ(Window().frmOptions->Text("edStampSize"), "96 * 96");
    EXPECT_EQ(Window().cbostampsize->currentText(), QStringLiteral("96 * 96"));
    // The text "96 * 96" has to arrive in three places: the option, the size box and, turned into
    // numbers, the panel's size of 96 by 96.
    EXPECT_EQ(Window().pnlsize->size(), QSize(96, 96));
    // One option is changed while the program runs and another only came from the file; after Stop
    // both must read "False", so saving covers restored values too.
    Window().frmOptions->SetChecked("cbxCopyof", false);
    Stop();
    EXPECT_EQ(ReadSetting("cbxCopyof_Checked"), "False");
    EXPECT_EQ(ReadSetting("cbxConfirmDelete_Checked"), "False");
    EXPECT_EQ(ReadSetting("edLastCID_Text"), "-1");
    EXPECT_EQ(ReadSetting("cbxShowTips_Checked"), "False");
}

TEST_F(StartAndShutdownTest, TheLastCollectionIsReopenedUnlessTheCommandLineSaysNoload) {
    Seed();
    Start();
    const std::int32_t cid = AddCollection("koralind-stamps", "My Stamps");
    Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid));
    Window().frmOptions->SetChecked("cbxOpenLastCollection", true);
    Stop();
    EXPECT_EQ(ReadSetting("edLastCID_Text"), std::to_string(cid));

    struct Case {
        std::vector<std::string> arguments;
        std::int32_t opened;
    };
    // The last argument merely contains "noload" inside a path, so it must not count as the
    // switch.
    const Case cases[] = {{{}, cid},
                          {{"/noload"}, -1},
                          {{"--noload"}, -1},
                          {{"/tmp/noload-x"}, cid}};
    // The runs share one settings file and their order matters: the last case expects cid again
    // after two runs that opened nothing, so those runs must leave the remembered collection as it
    // was.
    for (const Case& c : cases) {
        Start(c.arguments);
        EXPECT_EQ(Window().Collection.CID, c.opened) << ::testing::PrintToString(c.arguments);
        Stop();
    }
}

TEST_F(StartAndShutdownTest, AVanishedLastCollectionOpensNothingAndSaysNothing) {
    Seed();
    WriteSetting("cbxOpenLastCollection_Checked", "True");
    WriteSetting("edLastCID_Text", "99");
    Start();
    // Without a collection in the list the second start would ask whether to create one, and the
    // check for no messages would fail. The first start did ask, which is why the messages are
    // cleared before the second.
    AddCollection("koralind-stamps", "My Stamps");
    Stop();
    messages_.Messages.clear();
    Start();
    EXPECT_EQ(Window().Collection.CID, -1);
    EXPECT_TRUE(messages_.Messages.empty());
}

TEST_F(StartAndShutdownTest, CommandsNeedingACollectionSayHowToGetOne) {
    Seed();
    Start();
    messages_.Messages.clear();
    EXPECT_FALSE(Window().RequireOpenCollection());
    const std::int32_t cid = AddCollection("koralind-stamps", "My Stamps");
    // The guard refuses again, but with a collection in the list its message changes from creating
    // one to opening one.
    EXPECT_FALSE(Window().RequireOpenCollection());
    EXPECT_EQ(messages_.Messages,
              (std::vector<std::string>{
                  "You must first create and open a collection. You can create a collection by "
                  "clicking the blue \"+\" in the collections tab on the left",
                  "You must first open a collection"}));
    Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid));
    EXPECT_TRUE(Window().RequireOpenCollection());
}

TEST_F(StartAndShutdownTest, TheConnectionPromptTickedWithOkStopsAskingAndCancelRefuses) {
    Seed();
    Start();
    int prompts = 0;
    bool tick = false;
    int answer = QDialog::Rejected;
    // The lambda captures tick and answer by reference, so changing them below alters how the next
    // prompt is answered. The cast to a reference throws if some other dialog appears, so a wrong
    // dialog cannot be counted as a prompt.
    dialogs_ = [&](QDialog& dialog) {
        auto& prompt = dynamic_cast<TfrmConnectionRequired&>(dialog);
        ++prompts;
        prompt.cbDontShow->setChecked(tick);
        return answer;
    };
    EXPECT_FALSE(Window().ConfirmConnection());
    EXPECT_TRUE(Window().frmOptions->cbConnRequired->isChecked());
    answer = QDialog::Accepted;
    EXPECT_TRUE(Window().ConfirmConnection());
    EXPECT_TRUE(Window().frmOptions->cbConnRequired->isChecked());
    tick = true;
    EXPECT_TRUE(Window().ConfirmConnection());
    EXPECT_FALSE(Window().frmOptions->cbConnRequired->isChecked());
    EXPECT_TRUE(Window().ConfirmConnection());
    // Four calls gave three prompts: refused, accepted, accepted with the tick. The fourth call
    // returned true without asking, because the tick had cleared cbConnRequired.
    EXPECT_EQ(prompts, 3);
}

TEST_F(StartAndShutdownTest, ShutdownRemovesTheMarkerTempFilesAndLooseTableFilesButNoData) {
    Seed();
    Start();
    // These files are made after Start, so only the shutdown can account for their removal. The
    // mixed case of the extensions also shows that both .DAT and .idx spellings are matched.
    for (const char* file : {"temp/download.kvr", "stray.DAT", "stray.idx", "stray.blb"}) {
        std::ofstream(AppPath() + file) << "x";
    }
    std::vector<std::string> data;
    // The names are noted while the program still runs, to be looked for again after Stop.
    for (const auto& entry : fs::directory_iterator(AppPath() + "data")) {
        data.push_back(entry.path().filename().string());
    }
    Stop();
    for (const char* gone : {"nclose.$$$", "temp/download.kvr", "stray.DAT", "stray.idx", "stray.blb"}) {
        EXPECT_FALSE(fs::exists(AppPath() + gone)) << gone;
    }
    for (const std::string& file : data) EXPECT_TRUE(fs::exists(AppPath() + "data/" + file)) << file;
}

TEST_F(StartAndShutdownTest, HelpOpensTheProgramFoldersPageAndTheSitesBugPage) {
    Seed();
    Start();
    Window().ActionList1->Find("actHelpContents")->trigger();
    Window().ActionList1->Find("actSubmitBug")->trigger();
    // An assertion that ends the test, since the next lines index both entries.
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[0], AppPath() + "collection.html");
    EXPECT_TRUE(opened_[1].ends_with("/home/contact.asp?fault=bug")) << opened_[1];
}

}  // namespace
}  // namespace koralind::app::testing

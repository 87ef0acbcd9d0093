// The preview shows the current record as saved, whichever way it became current or was saved:
// a save on the Edit page, a search cleared there, the explorer's root node; and a report that
// walks the table leaves the window on the record it was on.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QTreeWidget>

#include "app/explorer/explorer_tree.h"
#include "app/records/records_controller.h"
#include "app/search/search_bar.h"
#include "collection/controls/data_aware/dx_db_memo.h"
#include "collection/controls/picture/db_image_aspect.h"
#include "collection/controls/tabs/gs_custom_pages.h"
#include "tests/app/preview/preview_fixture.h"
#include "tests/app/support/system_database.h"

namespace koralind::app::testing {
namespace {

// Brings a record to the window by several routes and checks that the page rendered afterwards
// matches the row as saved. Each TPathCase names a member function that edits or moves the record;
// PreviewPathTest opens two stamps, runs that function, lets pending events run and reads the HTML
// and picture from the Preview page or the full screen dialog. WalkingReportTest turns this round:
// a script that moves through the table while it renders must leave the window on its row.
constexpr const char* kRecordView =
    "<HTML><body><h2><%= Koralind.tbl.FieldByName('Title').AsString %></h2>\n"
    "<p><%= Koralind.tbl.FieldByName('Notes').AsString %></p>\n"
    "<img src=\"dbimage:Picture\"></body></HTML>";

// Shared by both parameterised suites below. The path functions are public because kPaths, which
// stands outside the class, takes their addresses.
class PreviewFollowsRecordTest : public PreviewTest {
protected:
    // The report is the default view and exists before the collection opens, so opening renders
    // it. Blue Mauritius is the row the window then stands on, and the paths rely on that.
    void StartWithTwoStamps() {
        StartWithStamps({});
        const std::string cid = std::to_string(cid_);
        Exec("insert into Stamps (CID, Title, Year) values (" + cid + ", 'Blue Mauritius', 1847)");
        Exec("insert into Stamps (CID, Title, Year) values (" + cid + ", 'Penny Black', 1840)");
        AddReport("Record", "DelphiScript", kRecordView, true, true);
        OpenStamps();
    }

    TRecordsController& Records() { return *Groups().Records; }
    std::string CurrentTitle() { return Window().tbl->FieldByName("Title").AsString(); }
    bool Shows(const std::string& text) { return Html().find(text) != std::string::npos; }
    // What the event loop does once the command that ran has returned.
    void ReturnToEventLoop() { QCoreApplication::processEvents(); }

public:
    // The paths by which the record shown on the Edit page changes.
    // Through the field controls: a JPEG file loaded into the picture box, notes pasted into
    // the memo box, then F2.
    void SaveAPictureAndNotesOnTheEditPage() {
        // Page 1 is the Edit page, page 0 the Preview page.
        Records().ShowPage(1);
        const std::string file = AppPath() + "red.jpg";
        QFile jpeg(QString::fromStdString(file));
        ASSERT_TRUE(jpeg.open(QIODevice::WriteOnly));
        jpeg.write(JpegPicture(QColor(220, 20, 20)));
        // Closing writes the buffered bytes out before the picture box reads the file by its name.
        jpeg.close();
        auto* picture = FieldControl<collection::TDBImageAspect>("Picture");
        auto* notes = FieldControl<collection::TdxDBMemo>("Notes");
        ASSERT_NE(picture, nullptr);
        ASSERT_NE(notes, nullptr);
        picture->LoadFromFile(file);
        QApplication::clipboard()->setText(QStringLiteral("pasted notes"));
        notes->setFocus();
        notes->paste();
        // Nothing here posts the record directly: the save action has to carry the contents of
        // both controls into it.
        Records().actSaveRecord->trigger();
    }
    // Goes through all controls of this type below the window and compares field names. A control
    // bound to no field is skipped, and the answer is null when none matches, so the caller has to
    // check it.
    template <typename Control>
    Control* FieldControl(const std::string& field) {
        for (Control* control : Window().findChildren<Control*>()) {
            if (control->Field() != nullptr && control->Field()->FieldName() == field) return control;
        }
        return nullptr;
    }
    void SearchOnTheEditPageThenClear() {
        // Starts on the other row so that a stale page would be noticed: Penny Black is shown, the
        // search for 1847 moves to Blue Mauritius, and after the clearing the preview must show
        // that row.
        Window().tbl->Last();
        ASSERT_TRUE(Shows("Penny Black"));
        Records().ShowPage(1);
        Window().cbSrchField->setCurrentText(QStringLiteral("Year"));
        Window().edsearch->setEditText(QStringLiteral("1847"));
        Groups().Search->btnSearch->click();
        ASSERT_EQ(CurrentTitle(), "Blue Mauritius");
        Groups().Search->Clear();
    }
    void SelectTheExplorersRoot() {
        // Leaves the first row, so that the Blue Mauritius expected at the end has to come from
        // selecting the root node.
        Window().tbl->Last();
        ASSERT_TRUE(Shows("Penny Black"));
        Groups().Explorer->Select(*Window().tvGroup->topLevelItem(0));
    }
};

struct TPathCase {
    const char* name;
    // Called on the running test's own fixture, without arguments.
    void (PreviewFollowsRecordTest::*path)();
    // The page is looked at full screen rather than on the Preview page.
    bool fullScreen;
    // This and the next two are what the page must show at the end. Empty notes are checked too:
    // the report then prints an empty paragraph, and "<p></p>" is searched for.
    const char* title;
    const char* notes;
    bool picture;
};

const TPathCase kPaths[] = {
    {"SavedThenPreview", &PreviewFollowsRecordTest::SaveAPictureAndNotesOnTheEditPage, false,
     "Blue Mauritius", "pasted notes", true},
    {"SavedThenFullScreen", &PreviewFollowsRecordTest::SaveAPictureAndNotesOnTheEditPage, true,
     "Blue Mauritius", "pasted notes", true},
    {"SearchCleared", &PreviewFollowsRecordTest::SearchOnTheEditPageThenClear, false,
     "Blue Mauritius", "", false},
    {"ExplorerRoot", &PreviewFollowsRecordTest::SelectTheExplorersRoot, false, "Blue Mauritius",
     "", false},
};

// Adds only the parameter interface, because the fixture already derives from the googletest base
// class; TestWithParam would bring that base in a second time.
class PreviewPathTest : public PreviewFollowsRecordTest,
                        public ::testing::WithParamInterface<TPathCase> {};

TEST_P(PreviewPathTest, ThePreviewShowsTheCurrentRecordAsSaved) {
    const TPathCase& c = GetParam();
    StartWithTwoStamps();
    // The first row is on the page before the path runs. A failed ASSERT inside the path ends just
    // that function, so the checks below still run.
    ASSERT_TRUE(Shows("Blue Mauritius"));
    (this->*c.path)();
    ReturnToEventLoop();
    std::string shown;
    QImage picture;
    if (c.fullScreen) {
        // Html and picture are read while the full screen dialog is up. The handler refers to
        // locals of this test, so it is taken out again after the call.
        dialogs_ = [&](QDialog&) {
            shown = Html();
            picture = ShownPicture("dbimage:Picture");
            return int(QDialog::Rejected);
        };
        Preview().ShowFullScreen();
        dialogs_ = nullptr;
    } else {
        Records().ShowPage(0);
        ASSERT_EQ(Window().GSPages1->ActivePageIndex(), 0);
        shown = Html();
        picture = ShownPicture("dbimage:Picture");
    }
    EXPECT_EQ(CurrentTitle(), c.title);
    EXPECT_NE(shown.find(std::string("<h2>") + c.title + "</h2>"), std::string::npos) << shown;
    EXPECT_NE(shown.find(std::string("<p>") + c.notes + "</p>"), std::string::npos) << shown;
    EXPECT_EQ(!picture.isNull(), c.picture);
    if (c.picture) {
        // JPEG is lossy, so the red of the 220, 20, 20 picture is held against a threshold and not
        // an exact value.
        EXPECT_GT(qRed(picture.pixel(10, 10)), 150);
    }
    if (c.picture && !c.fullScreen) {
        Window().resize(900, 700);
        test::SaveScreenshot(Viewer(), "preview_after_save");
    }
}

// The case name becomes part of the test name, so it must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Paths, PreviewPathTest, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

// Each walks every record of tbl with First, Next and EOF and says how many it saw.
struct WalkingReport {
    // Serves as the report's ScriptLanguage and as the name of the test.
    const char* language;
    const char* text;
};
const WalkingReport kWalkingReports[] = {
    {"VBScript",
     "Function Walked()\nKoralind.tbl.First\nDo While Not Koralind.tbl.EOF\n"
     "Walked = Walked + 1\nKoralind.tbl.Next\nLoop\nEnd Function\n"
     "<HTML><p>walked <%= Walked() %></p></HTML>"},
    {"DelphiScript",
     "function Walked: Integer;\nbegin\nResult := 0; Koralind.tbl.First;\n"
     "while not Koralind.tbl.EOF do begin Result := Result + 1; Koralind.tbl.Next; end;\n"
     "end;\n<HTML><p>walked <%= Walked %></p></HTML>"},
    {"JavaScript",
     "function Walked() {\nvar n = 0; Koralind.tbl.First();\n"
     "while (!Koralind.tbl.EOF) { n++; Koralind.tbl.Next(); }\nreturn n;\n}\n"
     "<HTML><p>walked <%= Walked() %></p></HTML>"},
};

class WalkingReportTest : public PreviewFollowsRecordTest,
                          public ::testing::WithParamInterface<WalkingReport> {};

TEST_P(WalkingReportTest, TheWindowStaysOnItsRecord) {
    const WalkingReport& report = GetParam();
    StartWithStamps({"Blue Mauritius", "Penny Black", "Inverted Jenny"});
    // The same text is stored twice: "Walk" is not a view and is run by its ID, while "Walking
    // view" is the default view and is rendered as the record preview.
    const std::int32_t walk = AddReport("Walk", report.language, report.text, false);
    AddReport("Walking view", report.language, report.text, true, true);
    OpenStamps();
    // The middle of three rows: a walk that left the table on the first or the last record would
    // show up in the ITEMID.
    Window().tbl->Next();
    const std::int32_t before = Window().tbl->FieldByName("ITEMID").AsInteger();

    // Run into its print preview, and as the record preview.
    Groups().Preview->PreviewHTML.clear();
    dialogs_ = [](QDialog&) { return int(QDialog::Rejected); };
    Preview().RunReport(walk);
    dialogs_ = nullptr;
    EXPECT_TRUE(Shows("walked 3")) << Html();
    EXPECT_EQ(Window().tbl->FieldByName("ITEMID").AsInteger(), before);

    Groups().Preview->PreviewHTML.clear();
    // The HTML of the first run has been cleared, so "walked 3" can be found again only if this
    // call renders.
    Preview().RenderPreview();
    ReturnToEventLoop();
    EXPECT_TRUE(Shows("walked 3")) << Html();
    EXPECT_EQ(CurrentTitle(), "Penny Black");
    // Neither flag may stay raised after the render and the events that follow it.
    EXPECT_FALSE(Window().Loading);
    EXPECT_FALSE(Window().PreviewDirty);
}

INSTANTIATE_TEST_SUITE_P(Languages, WalkingReportTest, ::testing::ValuesIn(kWalkingReports),
                         [](const auto& info) { return std::string(info.param.language); });

}  // namespace
}  // namespace koralind::app::testing

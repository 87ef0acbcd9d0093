// The record preview: the current record through the current preview report into the viewer,
// with pictures from the record, in each script language, and the default preview.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include "app/preview/full_screen_view.h"
#include "app/settings/options_form.h"
#include "tests/app/preview/preview_fixture.h"
#include "tests/app/support/system_database.h"

namespace koralind::app::testing {
namespace {

// Renders the current record through stored reports and reads the outcome from the HTML lines the
// controller keeps, the viewer's document and the window's preview controls. Tests that write
// reports add them before OpenStamps, since opening the collection picks the current preview and
// renders it; tests that change data later call RenderPreview or ChoosePreview before they read
// the page. After the script languages come changing pictures, an empty preview, the choice of
// default, an endless script and a huge memo.
struct LanguageCase {
    const char* language;
    const char* report;
};

// Each shows the title, the window's Tag (the record's ITEMID; VBScript and DelphiScript also
// read it as "form1.tag") and the record's picture as stored and fitted into 120 by 90 on the
// window colour.
const LanguageCase kLanguages[] = {
    {"VBScript",
     "<HTML><body><h2><%= Koralind.tbl.FieldByName(\"Title\").AsString %></h2>\n"
     "<p>Item <%= Koralind.Tag %></p><p>Form item <%= form1.tag %></p>\n"
     "<img src=\"dbimage:Picture\"> <img src=\"dbimageresize:Picture,120,90,-1\">\n"
     "</body></HTML>"},
    {"JavaScript",
     "<HTML><body><h2><%= Koralind.tbl.FieldByName(\"Title\").AsString %></h2>\n"
     "<p>Item <%= Koralind.Tag %></p>\n"
     "<img src=\"dbimage:Picture\"> <img src=\"dbimageresize:Picture,120,90,-1\">\n"
     "</body></HTML>"},
    {"DelphiScript",
     "<HTML><body><h2><%= Koralind.tbl.FieldByName('Title').AsString %></h2>\n"
     "<p>Item <%= Koralind.Tag %></p><p>Form item <%= form1.tag %></p>\n"
     "<img src=\"dbimage:Picture\"> <img src=\"dbimageresize:Picture,120,90,-1\">\n"
     "</body></HTML>"},
};

class RenderTest : public PreviewTest {};

TEST_F(RenderTest, TheCurrentRecordThroughAReportOfEachLanguageWithItsPictures) {
    StartWithStamps({"Penny Black"});
    // The language doubles as the report's name, by which ChoosePreview finds it below. Only the
    // VBScript report is a default, so the other two are shown just because they are chosen.
    for (const LanguageCase& language : kLanguages) {
        AddReport(language.language, language.language, language.report, true,
                  std::string(language.language) == "VBScript");
    }
    OpenStamps();
    SetPicture(JpegPicture(QColor(200, 30, 30)));
    const std::string itemID = std::to_string(Window().tbl->FieldByName("ITEMID").AsInteger());

    for (const LanguageCase& language : kLanguages) {
        SCOPED_TRACE(language.language);
        // Renders at once: the HTML is read straight afterwards with no event loop in between.
        Preview().ChoosePreview(language.language);
        EXPECT_EQ(Window().edRptLanguage->text().toStdString(), language.language);
        EXPECT_NE(Html().find("<h2>Penny Black</h2>"), std::string::npos) << Html();
        // The search minds capitals, so the "Form item" line can't stand in for this one.
        EXPECT_NE(Html().find("Item " + itemID), std::string::npos) << Html();
        if (std::string(language.language) != "JavaScript") {
            EXPECT_NE(Html().find("Form item " + itemID), std::string::npos) << Html();
        }
        const QImage stored = ShownPicture("dbimage:Picture");
        // The default size of JpegPicture, so the stored picture reached the viewer unscaled.
        EXPECT_EQ(stored.size(), QSize(320, 200));
        const QImage fitted = ShownPicture("dbimageresize:Picture,120,90,-1");
        // Fatal on a mismatch, because the pixel read next must lie inside the image.
        ASSERT_EQ(fitted.size(), QSize(120, 90));
        EXPECT_GT(qRed(fitted.pixel(60, 45)), 150);  // the picture, not the box
        EXPECT_NE(Window().StatusText(3).find("1 records in current filter"), std::string::npos);
        Window().resize(900, 700);
        test::SaveScreenshot(Viewer(), std::string("preview_") + language.language);

        // Full screen borrows the viewer and gives it back when Escape is released.
        QWidget* home = Viewer().parentWidget();
        bool closedByEscape = false;
        // Runs while the full screen dialog has the viewer. sendEvent delivers the key before it
        // returns, so the dialog's state can be read right after it.
        dialogs_ = [&](QDialog& dialog) {
            EXPECT_EQ(Viewer().window(), &dialog);
            EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
            test::SaveScreenshot(dialog, std::string("full_screen_") + language.language);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&Viewer(), &release);
            // Rejected is also the result a dialog starts with, so the dialog must be hidden as
            // well.
            closedByEscape = dialog.result() == QDialog::Rejected && !dialog.isVisible();
            return dialog.result();
        };
        Preview().ShowFullScreen();
        EXPECT_TRUE(closedByEscape);
        EXPECT_EQ(Viewer().parentWidget(), home);

        // The hidden "Save Report to file" button does the same.
        closedByEscape = false;
        auto* saveReport = Window().findChild<QToolButton*>(QStringLiteral("btnSaveReport"));
        ASSERT_NE(saveReport, nullptr);
        EXPECT_EQ(saveReport->text().toStdString(), "Save Report to file");
        EXPECT_FALSE(saveReport->isVisible());
        // click() works on a hidden button as long as it is enabled.
        saveReport->click();
        EXPECT_TRUE(closedByEscape);
        EXPECT_EQ(Viewer().parentWidget(), home);
        // The handler refers to locals of this loop pass, so it must be gone before they are.
        dialogs_ = nullptr;
    }
}

TEST_F(RenderTest, TheNextRecordShowsItsOwnPictureUnderTheSameAddress) {
    StartWithStamps({"Red", "Blue"});
    AddReport("Pictures", "DelphiScript", "<HTML><img src=\"dbimage:Picture\"></HTML>", true, true);
    OpenStamps();
    SetPicture(JpegPicture(QColor(220, 0, 0)));
    Window().tbl->Next();
    SetPicture(JpegPicture(QColor(0, 0, 220)));

    // Both records use the source "dbimage:Picture", so a picture kept from the previous page
    // under that address would appear here in the wrong colour.
    Window().tbl->First();
    Preview().RenderPreview();
    EXPECT_GT(qRed(ShownPicture("dbimage:Picture").pixel(10, 10)), 150);
    Window().tbl->Next();
    Preview().RenderPreview();
    EXPECT_GT(qBlue(ShownPicture("dbimage:Picture").pixel(10, 10)), 150);
}

TEST_F(RenderTest, NothingIsRenderedWithTheNoPreviewSwitch) {
    StartWithStamps({"Penny Black"}, {"/nopreview"});
    AddReport("View", "DelphiScript", "<HTML><p>shown</p></HTML>", true, true);
    OpenStamps();
    // Even an explicit request renders nothing: the viewer and the stored HTML both stay empty.
    Preview().RenderPreview();
    EXPECT_TRUE(Viewer().toPlainText().isEmpty());
    EXPECT_TRUE(Groups().Preview->PreviewHTML.empty());
}

TEST_F(RenderTest, WithoutAReportThePreviewIsCleared) {
    StartWithStamps({"Penny Black"});
    OpenStamps();
    // Puts text in the viewer first, so that the empty page below is the result of clearing.
    // StartWithStamps removed the sample report and none was added.
    Viewer().ShowPage("<p>left over</p>");
    Preview().RenderPreview();
    EXPECT_TRUE(Viewer().toPlainText().isEmpty());
    EXPECT_TRUE(Window().edPreviews->currentText().isEmpty());
    EXPECT_TRUE(Window().Memo1->toPlainText().isEmpty());
}

TEST_F(RenderTest, WithoutARecordThePreviewIsCleared) {
    StartWithStamps({});
    AddReport("View", "DelphiScript", "<HTML><p>shown</p></HTML>", true, true);
    OpenStamps();
    Viewer().ShowPage("<p>left over</p>");
    Preview().RenderPreview();
    // The report stays chosen although there is no record to render it for.
    EXPECT_EQ(Window().edPreviews->currentText().toStdString(), "View");
    EXPECT_TRUE(Viewer().toPlainText().isEmpty());
}

TEST_F(RenderTest, TheFirstOfTwoDefaultsWinsAndSettingADefaultClearsTheOthers) {
    StartWithStamps({"Penny Black"});
    AddReport("Plain", "DelphiScript", "<HTML><p>plain</p></HTML>", true, false);
    AddReport("First", "DelphiScript", "<HTML><p>first</p></HTML>", true, true);
    AddReport("Second", "VBScript", "<HTML><p>second</p></HTML>", true, true);
    OpenStamps();
    // Plain was added earlier but is no default, so it is passed over; of the two defaults, the
    // one added first is taken.
    EXPECT_EQ(Window().edPreviews->currentText().toStdString(), "First");
    EXPECT_TRUE(Viewer().toPlainText().contains(QStringLiteral("first")));

    // Puts the name in the chooser, from which SetAsDefaultPreview takes it.
    Window().edPreviews->setEditText(QStringLiteral("Second"));
    Preview().SetAsDefaultPreview();
    // Lists every default of the collection: had First kept its mark, a second line would come
    // back.
    EXPECT_EQ(Select("select Name from reports where cid=" + std::to_string(cid_) +
                     " and DefaultPreview=true"),
              "Second\n");
    EXPECT_EQ(Window().edRptLanguage->text().toStdString(), "VBScript");
    EXPECT_TRUE(Viewer().toPlainText().contains(QStringLiteral("second")));
}

TEST_F(RenderTest, WithoutADefaultTheFirstReportIsThePreview) {
    StartWithStamps({"Penny Black"});
    // Not a view and not a default, yet it becomes the preview because it was added first.
    AddReport("Report A", "DelphiScript", "<HTML><p>a</p></HTML>", false, false);
    AddReport("View B", "DelphiScript", "<HTML><p>b</p></HTML>", true, false);
    OpenStamps();
    EXPECT_EQ(Window().edPreviews->currentText().toStdString(), "Report A");
    EXPECT_TRUE(Viewer().toPlainText().contains(QStringLiteral("a")));
}

TEST_F(RenderTest, AReportThatNeverReturnsIsStoppedAndTheWindowStaysUsable) {
    StartWithStamps({"Penny Black"});
    AddReport("Endless", "DelphiScript", "<HTML><p><% while true do begin end; %>never</p></HTML>",
              true, true);
    AddReport("Quick", "DelphiScript", "<HTML><p>quick</p></HTML>", true, false);
    // Has to be set before the collection opens, because opening already renders the endless
    // report.
    Window().frmOptions->edScriptTimeLimit->setText(QStringLiteral("1"));
    OpenStamps();
    EXPECT_TRUE(Viewer().toPlainText().contains(QStringLiteral("could not be shown")))
        << Viewer().toPlainText().toStdString();
    EXPECT_TRUE(Viewer().toPlainText().contains(QStringLiteral("time limit")));

    // A stopped script must not spoil the next one, so another report is rendered in the same
    // window.
    Preview().ChoosePreview("Quick");
    EXPECT_TRUE(Viewer().toPlainText().contains(QStringLiteral("quick")));
}

// A memo of megabytes through the sample collection's own preview report: the viewer lays out
// its start and a note of what it leaves out, never the whole text, and the record keeps it all.
TEST_F(RenderTest, AHugeMemoIsShownInPartWithANoteAndKeptWhole) {
    // Starts the program by hand, because StartWithStamps would delete the sample report that this
    // test renders.
    Seed();
    Start();
    cid_ = AddCollection("koralind-stamps", "Stamps");
    Exec("insert into Stamps (CID, Title) values (" + std::to_string(cid_) + ", 'Penny Black')");
    OpenStamps();
    // The repeated piece has 32 characters, so 93,750 of them make exactly 3,000,000. It holds
    // "<", ">" and "&", which HTML reads as markup.
    std::string notes;
    while (notes.size() < 3'000'000) notes += "a stamp <of> the & first issue, ";
    sql::TOSTRELTable& records = *Window().tbl;
    records.Edit();
    records.FieldByName("Notes").SetAsString(notes);
    records.Post();

    Preview().RenderPreview();
    const QString shown = Viewer().toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("Penny Black")));
    // The first 5000 characters must come back as typed, so the markup characters have to reach
    // the viewer as plain text.
    EXPECT_TRUE(shown.contains(QString::fromStdString(notes.substr(0, 5000))));
    EXPECT_TRUE(shown.contains(QStringLiteral("more characters of this text are not shown here")));
    EXPECT_LT(shown.size(), 100'000);
    // Select ends each row with a line break, hence the one added to the expected text. The
    // database and the open table must both still hold the whole memo.
    EXPECT_EQ(Select("select Notes from Stamps where CID=" + std::to_string(cid_)), notes + "\n");
    EXPECT_EQ(records.FieldByName("Notes").AsString(), notes);
}

}  // namespace
}  // namespace koralind::app::testing

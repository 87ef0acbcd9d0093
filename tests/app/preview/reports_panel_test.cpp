// The Reports panel: its list and the chooser, adding, editing, renaming, deleting and running
// reports, their flags and language.

#include "app/preview/reports_panel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>

#include "app/preview/report_editor.h"
#include "app/settings/options_form.h"
#include "tests/app/preview/preview_fixture.h"
#include "tests/app/support/system_database.h"

namespace koralind::app::testing {
namespace {

// Checks that the panel's list, the chooser edPreviews and the rows of the reports table stay in
// step. The tests first create the collection and its report rows and then call OpenStamps, which
// fills the list and the chooser from them. Commands are given through the panel's methods, its
// actions or the list's own signals, and the outcome is read from Captions(), the chooser and
// Reports(). Dialogs and questions are answered by dialogs_ and messages_, which must be set
// before the command, because it asks while it runs.
constexpr char kNotice[] =
    "Koralind's Reporting is incredibly robust it is however generally required that you have "
    "programming experience to develop these reports.If you do not have programming experience it "
    "is recommended that you seek help in our user forums for your reporting needs. Of course you "
    "may find the report you are looking for by clicking the \"DL\" button to look at the "
    "downloadable reports for this collection.";

class ReportsPanelTest : public PreviewTest {
protected:
    TReportsPanel& Panel() { return *Preview().Reports; }
    QListWidget& List() { return *Window().lvReports; }
    std::vector<std::string> Captions() {
        std::vector<std::string> captions;
        for (int row = 0; row < List().count(); ++row)
            captions.push_back(List().item(row)->text().toStdString());
        return captions;
    }
    // Compares the whole text and returns the first match, or null when no item has that name.
    QListWidgetItem* ItemNamed(const std::string& name) {
        for (int row = 0; row < List().count(); ++row)
            if (List().item(row)->text().toStdString() == name) return List().item(row);
        return nullptr;
    }
    void SelectNamed(const std::string& name) {
        QListWidgetItem* item = ItemNamed(name);
        // A failed ASSERT_NE leaves only this helper, so the test goes on, but a null item is not
        // made current.
        ASSERT_NE(item, nullptr) << name;
        List().setCurrentItem(item);
    }
    // Gives one line for each report of the open collection, with the columns parted by "|", as in
    // "Report B|False|False|DelphiScript" and a line end. No rows give an empty string.
    std::string Reports() {
        return Select(
            "select Name, isView, DefaultPreview, ScriptLanguage from reports where cid=" +
            std::to_string(cid_));
    }
    void PressDelete() {
        // The key goes straight to the list and is handled before sendEvent returns, so the test
        // needs no focus and no event loop.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(&List(), &press);
    }
    // Answers the report editor with a name and a template, or cancels it.
    void AnswerEditor(std::optional<std::string> name, const std::string& text = "<HTML>x</HTML>") {
        // Name and text are captured by value because the answer runs later, after this method has
        // returned. It stays in force until dialogs_ is set again.
        dialogs_ = [this, name, text](QDialog& dialog) {
            auto* editor = dynamic_cast<TfrmReport*>(&dialog);
            EXPECT_NE(editor, nullptr);
            if (editor == nullptr || !name) return int(QDialog::Rejected);
            // Read before anything is filled in, so this is the language the editor opened with.
            editorLanguage_ = editor->LanguageList->currentText().toStdString();
            editor->NameEdit->setText(QString::fromStdString(*name));
            editor->Editor->setPlainText(QString::fromStdString(text));
            return int(QDialog::Accepted);
        };
    }
    // Stays as it was when the editor is cancelled, because that answer returns before setting it.
    std::string editorLanguage_;
};

TEST_F(ReportsPanelTest, TheListHidesViewsUnlessAskedAndTheChooserListsViews) {
    StartWithStamps({"Penny Black"});
    // The last two arguments set isView and DefaultPreview, so View A is the default view.
    AddReport("View A", "DelphiScript", "<HTML>a</HTML>", true, true);
    AddReport("Report B", "DelphiScript", "<HTML>b</HTML>", false);
    AddReport("View C", "DelphiScript", "<HTML>c</HTML>", true);
    OpenStamps();
    EXPECT_EQ(Captions(), std::vector<std::string>{"Report B"});
    EXPECT_EQ(List().item(0)->data(TReportsPanel::ImageRole).toInt(), 2);
    ASSERT_EQ(Window().edPreviews->count(), 2);
    EXPECT_EQ(Window().edPreviews->itemText(0).toStdString(), "View A");
    EXPECT_EQ(Window().edPreviews->itemText(1).toStdString(), "View C");
    Preview().RefreshReports();
    // The list and the chooser show different reports of one table, yet after a refresh the
    // table's filter names only the collection, with no condition on isView left behind.
    EXPECT_EQ(Window().rpts->Filter(), "cID=" + std::to_string(cid_));

    Panel().cbDisplayPreviewReports->click();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"View A", "Report B", "View C"}));
    // The first item is now View A, and a view carries image 4 where the plain report above had 2.
    EXPECT_EQ(List().item(0)->data(TReportsPanel::ImageRole).toInt(), 4);
    EXPECT_EQ(Window().edPreviews->currentText().toStdString(), "View A");

    Window().ShowSidePanel(TForm1::spReports);
    Window().resize(1000, 700);
    test::SaveScreenshot(Window(), "reports_panel");
}

TEST_F(ReportsPanelTest, AReportWithoutFlagsIsListed) {
    StartWithStamps({"Penny Black"});
    // The insert leaves out isView and DefaultPreview. Such a row must count as a report and not
    // as a view, or the list, which hides views at first, would not show it.
    Exec("insert into reports (CID, Name, ScriptLanguage) values (" + std::to_string(cid_) +
         ", 'Downloaded', 'VBScript')");
    OpenStamps();
    EXPECT_EQ(Captions(), std::vector<std::string>{"Downloaded"});
}

TEST_F(ReportsPanelTest, ACancelledNewReportLeavesNoRowAndTheNoticeShowsOnce) {
    StartWithStamps({"Penny Black"});
    OpenStamps();
    // The notice depends on this setting, so it is switched on before the first report is added.
    Window().frmOptions->cbWarnReports->setChecked(true);
    AnswerEditor(std::nullopt);
    Panel().AddReport();
    EXPECT_EQ(Reports(), "");
    EXPECT_TRUE(Captions().empty());
    EXPECT_EQ(messages_.Messages, std::vector<std::string>{kNotice});

    // The option chosen here gives a new report its language: "vbscript" is expected both in the
    // editor when it opens and in the stored row.
    Window().frmOptions->rbVBScript->setChecked(true);
    AnswerEditor("Collector's Report");
    Panel().AddReport();
    EXPECT_EQ(Reports(), "Collector's Report|False|False|vbscript\n");
    EXPECT_EQ(editorLanguage_, "vbscript");
    EXPECT_EQ(Captions(), std::vector<std::string>{"Collector's Report"});
    // Still one message after the second AddReport, so the notice was not shown again.
    EXPECT_EQ(messages_.Messages.size(), 1u);
}

TEST_F(ReportsPanelTest, AReportNamedWithAnApostropheIsChosenAndMadeTheDefault) {
    StartWithStamps({"Penny Black"});
    AddReport("Plain", "DelphiScript", "<HTML><p>plain</p></HTML>", true, true);
    // An apostrophe would end a quoted literal early, so choosing the view and making it the
    // default must cope with one in the name.
    AddReport("Collector's View", "DelphiScript", "<HTML><p>collector</p></HTML>", true);
    OpenStamps();
    Window().edPreviews->setCurrentIndex(
        Window().edPreviews->findText(QStringLiteral("Collector's View")));
    // Qt emits textActivated only when the user picks an entry, not on setCurrentIndex, so the
    // test emits it itself.
    Window().edPreviews->textActivated(QStringLiteral("Collector's View"));
    EXPECT_TRUE(Viewer().toPlainText().contains(QStringLiteral("collector")));
    Preview().SetAsDefaultPreview();
    // The default moves rather than being added: Plain loses the flag as Collector's View gains
    // it.
    EXPECT_EQ(Reports(),
              "Plain|True|False|DelphiScript\nCollector's View|True|True|DelphiScript\n");
}

TEST_F(ReportsPanelTest, DeletingAsksFirst) {
    StartWithStamps({"Penny Black"});
    AddReport("Report A", "DelphiScript", "<HTML>a</HTML>", false);
    AddReport("Report B", "DelphiScript", "<HTML>b</HTML>", false);
    OpenStamps();

    messages_.Answer = false;
    SelectNamed("Report A");
    PressDelete();
    EXPECT_EQ(messages_.Messages, std::vector<std::string>{"Delete selected report?\n\n\"Report A\""});
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Report A", "Report B"}));

    messages_.Answer = true;
    SelectNamed("Report A");
    // The key press was refused and left both reports in place; the action, now answered with yes,
    // removes the row as well as the list item.
    Panel().actDeleteReport->trigger();
    EXPECT_EQ(Captions(), std::vector<std::string>{"Report B"});
    EXPECT_EQ(Reports(), "Report B|False|False|DelphiScript\n");
}

TEST_F(ReportsPanelTest, CommandsWithoutASelectedReportSaySo) {
    StartWithStamps({"Penny Black"});
    AddReport("Report A", "DelphiScript", "<HTML>a</HTML>", false);
    OpenStamps();
    List().clearSelection();
    int dialogs = 0;
    dialogs_ = [&dialogs](QDialog&) {
        ++dialogs;
        return int(QDialog::Rejected);
    };
    // Drops whatever was reported while opening, so the comparison below sees only the three
    // commands' messages.
    messages_.Messages.clear();
    for (QAction* command : {Panel().actEditReport, Panel().actDeleteReport, Panel().actRunReport})
        command->trigger();
    EXPECT_EQ(messages_.Messages,
              (std::vector<std::string>{"You must select a report to edit.",
                                        "You must select a report to delete.",
                                        "You must select a report to run."}));
    // No editor and no print preview may open once the message has been given.
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(Captions(), std::vector<std::string>{"Report A"});
}

TEST_F(ReportsPanelTest, RenamingFlagsAndLanguageAreStored) {
    StartWithStamps({"Penny Black"});
    AddReport("Report A", "DelphiScript", "<HTML>a</HTML>", false);
    AddReport("Report B", "VBScript", "<HTML>b</HTML>", false);
    OpenStamps();

    // Changing the item's text makes the list emit itemChanged, as an edit in place does, and the
    // new name must reach the row.
    ItemNamed("Report A")->setText(QStringLiteral("Renamed"));
    SelectNamed("Report B");
    auto languageItem = [this](const char* text) {
        for (QAction* item : Panel().LanguageMenu->actions())
            if (item->text() == QLatin1String(text)) return item;
        // The cast gives both returns the type QAction*, which a lambda without a stated return
        // type needs.
        return static_cast<QAction*>(nullptr);
    };
    // The menu's check mark follows the selected report, and Report B was added with VBScript.
    EXPECT_TRUE(languageItem("VBScript")->isChecked());
    languageItem("JavaScript")->trigger();
    EXPECT_TRUE(languageItem("JavaScript")->isChecked());
    Panel().actToggleView->trigger();
    EXPECT_TRUE(Panel().actToggleView->isChecked());
    // Report B is still found in the list after becoming a view, now with the image of a view.
    EXPECT_EQ(ItemNamed("Report B")->data(TReportsPanel::ImageRole).toInt(), 4);
    Panel().actDefaultPreview->trigger();

    EXPECT_EQ(Reports(), "Renamed|False|False|DelphiScript\nReport B|True|True|JavaScript\n");
    // The chooser had no views at the start; it now holds Report B and has it selected, as the
    // default.
    EXPECT_EQ(Window().edPreviews->currentText().toStdString(), "Report B");
}

TEST_F(ReportsPanelTest, EditingAReportChangesItsRowOrNothingWhenCancelled) {
    StartWithStamps({"Penny Black"});
    AddReport("Report A", "DelphiScript", "<HTML>a</HTML>", false);
    OpenStamps();
    SelectNamed("Report A");
    AnswerEditor(std::nullopt);
    Panel().actEditReport->trigger();
    EXPECT_EQ(Reports(), "Report A|False|False|DelphiScript\n");

    AnswerEditor("Report Z", "<HTML>z</HTML>");
    Panel().actEditReport->trigger();
    EXPECT_EQ(Reports(), "Report Z|False|False|DelphiScript\n");
    EXPECT_EQ(Captions(), std::vector<std::string>{"Report Z"});
    // Reports() leaves out the template, so the stored text is read on its own.
    EXPECT_EQ(Select("select Report from reports where cid=" + std::to_string(cid_)),
              "<HTML>z</HTML>\n");
}

TEST_F(ReportsPanelTest, ADoubleClickRunsOrEditsByTheSetting) {
    StartWithStamps({"Penny Black"});
    AddReport("Report A", "DelphiScript", "<HTML>a</HTML>", false);
    OpenStamps();
    std::vector<std::string> shown;
    // Each dialog leaves only its title and is then rejected, so nothing is printed or saved.
    dialogs_ = [&shown](QDialog& dialog) {
        shown.push_back(dialog.windowTitle().toStdString());
        return int(QDialog::Rejected);
    };
    SelectNamed("Report A");
    List().itemDoubleClicked(ItemNamed("Report A"));
    Window().frmOptions->rbEditReport->setChecked(true);
    List().itemDoubleClicked(ItemNamed("Report A"));
    // The first double click runs the report under the setting in force at the start, and the
    // second edits it because rbEditReport was checked in between.
    EXPECT_EQ(shown, (std::vector<std::string>{"Print Preview", "Report"}));
}

TEST_F(ReportsPanelTest, ARunReportShowsItsPicturesAndPrintsIntoAPdfFile) {
    StartWithStamps({"Penny Black"});
    AddReport("Printed", "VBScript",
              "<HTML><h1><%= Koralind.tbl.FieldByName(\"Title\").AsString %></h1>"
              "<img src=\"dbimageresize:Picture,200,150,-1\"></HTML>",
              false);
    OpenStamps();
    SetPicture(JpegPicture(QColor(30, 30, 200)));
    SelectNamed("Printed");
    const std::string pdf = AppPath() + "printed.pdf";
    // Emptied so that the picture checked below can come only from this run, not from what was
    // shown while opening.
    Groups().Preview->ImageStream.clear();
    dialogs_ = [&pdf](QDialog& dialog) {
        auto* preview = dynamic_cast<QPrintPreviewDialog*>(&dialog);
        EXPECT_NE(preview, nullptr);
        if (preview == nullptr) return int(QDialog::Rejected);
        EXPECT_EQ(preview->windowTitle().toStdString(), "Print Preview");
        // With PDF output the test needs no printer. The file is written by print() inside this
        // answer, before the dialog returns.
        preview->printer()->setOutputFormat(QPrinter::PdfFormat);
        preview->printer()->setOutputFileName(QString::fromStdString(pdf));
        preview->findChild<QPrintPreviewWidget*>()->print();
        return int(QDialog::Accepted);
    };
    Panel().actRunReport->trigger();
    // The template's picture tag asks for 200 by 150, and the JPEG left in the stream must have
    // just that size.
    EXPECT_EQ(QImage::fromData(Groups().Preview->ImageStream, "JPEG").size(), QSize(200, 150));
    EXPECT_NE(Groups().Preview->PreviewHTML.size(), 0u);
    QFile printed(QString::fromStdString(pdf));
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    // A PDF file begins with these five characters; the size check below rules out a file with
    // little more than a header.
    EXPECT_TRUE(printed.read(5).startsWith("%PDF-"));
    EXPECT_GT(printed.size(), 1000);
}

TEST_F(ReportsPanelTest, WithoutAPrinterThePreviewPrintsToAPdfFile) {
    StartWithStamps({"Penny Black"});
    AddReport("View", "DelphiScript", "<HTML><p>shown</p></HTML>", true, true);
    OpenStamps();
    // Starting from the native format and an empty name makes the checks fail if no print preview
    // opens.
    QPrinter::OutputFormat format = QPrinter::NativeFormat;
    std::string file;
    dialogs_ = [&](QDialog& dialog) {
        auto* preview = dynamic_cast<QPrintPreviewDialog*>(&dialog);
        if (preview == nullptr) return int(QDialog::Rejected);
        format = preview->printer()->outputFormat();
        file = preview->printer()->outputFileName().toStdString();
        return int(QDialog::Rejected);
    };
    Preview().actPrintPreview->trigger();
    // A default printer may lead to another format, so the checks apply only without one. The
    // command has run by then on either kind of machine.
    if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a printer";
    EXPECT_EQ(format, QPrinter::PdfFormat);
    EXPECT_TRUE(file.ends_with(".pdf")) << file;
}

}  // namespace
}  // namespace koralind::app::testing

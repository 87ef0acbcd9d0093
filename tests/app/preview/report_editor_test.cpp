// The report editor: the row it edits, colouring by the report's language, files, and find and
// replace.

#include "app/preview/report_editor.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

#include "app/preview/script_highlighter.h"
#include "collection/controls/common/file_dialogs.h"
#include "tests/app/preview/preview_fixture.h"
#include "tests/app/support/system_database.h"

namespace koralind::app::testing {
namespace {

// Puts a TfrmReport on a row just appended to the window's reports table and checks what reaches
// the text, the row and the disk. Both tests open the stamps collection, append the row and only
// then build the editor, which is given the table and works on its current row. Both end with
// Cancel, so the appended row is dropped and not posted. Colours are read back through ColourAt,
// while file names and search texts come from answers set up before the command that asks for
// them.
class ReportEditorTest : public PreviewTest {
protected:
    // The colour the editor gives the character at column of line.
    static QColor ColourAt(QPlainTextEdit& editor, int line, int column) {
        const QTextBlock block = editor.document()->findBlockByNumber(line);
        // Qt's syntax highlighters put their colours in the block layout, not in the document's
        // own character formats. A range ends before start + length: one at 0 with length 11
        // covers columns 0 to 10.
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            if (column >= range.start && column < range.start + range.length)
                return range.format.foreground().color();
        }
        // An invalid colour means that no range covers the column. The test checks isValid first,
        // as two uncoloured characters would compare equal.
        return {};
    }
};

TEST_F(ReportEditorTest, TheTextIsColouredByTheReportsLanguage) {
    StartWithStamps({"Penny Black"});
    OpenStamps();
    sql::TOSTRELTable& reports = *Window().rpts;
    reports.Append();
    reports.FieldByName("ScriptLanguage").SetAsString("DelphiScript");
    reports.FieldByName("Report").SetAsString(
        "{ a comment\n  over two lines }\nfunction Title: string;\nbegin\n  result := 'x';\nend;\n"
        "<HTML><%= Title %></HTML>");
    TfrmReport editor(reports, &Window());
    QPlainTextEdit& text = *editor.Editor;
    const QColor comment = ColourAt(text, 0, 3);
    EXPECT_TRUE(comment.isValid());
    EXPECT_EQ(ColourAt(text, 1, 4), comment);      // the comment goes on over the line end
    const QColor reserved = ColourAt(text, 2, 2);  // "function"
    EXPECT_TRUE(reserved.isValid());
    EXPECT_NE(reserved, comment);
    const QColor string = ColourAt(text, 4, 13);  // 'x'
    EXPECT_TRUE(string.isValid());
    EXPECT_NE(string, reserved);

    // In VBScript "'" starts a comment and "{" is no comment at all.
    editor.LanguageList->setCurrentText(QStringLiteral("VBScript"));
    EXPECT_NE(ColourAt(text, 0, 3), comment);
    EXPECT_EQ(ColourAt(text, 4, 13), comment);
    Window().resize(900, 700);
    test::SaveScreenshot(editor, "report_editor");
    reports.Cancel();
}

TEST_F(ReportEditorTest, OkWritesTheRowFilesAndReplaceWork) {
    StartWithStamps({"Penny Black"});
    OpenStamps();
    const std::string file = AppPath() + "template.htm";
    {
        QFile out(QString::fromStdString(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<HTML>old old</HTML>");
    }
    // Both answers hold file by reference, so the former dialogs are kept here and put back at the
    // end.
    const collection::TFileDialogs previous = collection::SetFileDialogs(
        {[&file](const std::string&) { return std::optional<std::string>(file); },
         [&file](const std::string&, const std::string&) {
             return std::optional<std::string>(file + ".saved");
         }});
    sql::TOSTRELTable& reports = *Window().rpts;
    reports.Append();
    TfrmReport editor(reports, &Window());
    editor.OpenFile();
    // Replace takes the text to find first and its replacement second. There are just two answers,
    // so it may ask only twice, and one call must change both occurrences.
    std::vector<std::string> answers = {"old", "new"};
    inputs_ = [&answers](const std::string&, std::string& value) {
        value = answers.front();
        answers.erase(answers.begin());
        return true;
    };
    editor.Replace();
    EXPECT_EQ(editor.Editor->toPlainText().toStdString(), "<HTML>new new</HTML>");
    editor.SaveFile();
    QFile saved(QString::fromStdString(file + ".saved"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().toStdString(), "<HTML>new new</HTML>");

    editor.NameEdit->setText(QStringLiteral("From a file"));
    editor.LanguageList->setCurrentText(QStringLiteral("JavaScript"));
    // The fields are read back from the row still being edited, before Cancel drops it.
    editor.WriteRow();
    EXPECT_EQ(reports.FieldByName("Name").AsString(), "From a file");
    EXPECT_EQ(reports.FieldByName("ScriptLanguage").AsString(), "JavaScript");
    EXPECT_EQ(reports.FieldByName("Report").AsString(), "<HTML>new new</HTML>");
    reports.Cancel();
    collection::SetFileDialogs(previous);
}

}  // namespace
}  // namespace koralind::app::testing

// Links in a preview page: which words a link holds, what each one opens or runs, and what a
// report from someone else may not open.

#include "app/preview/preview_links.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include "tests/app/preview/preview_fixture.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::app::testing {
namespace {

// Feeds link texts to the preview and records what would be opened or started. ParsePreviewLink is
// tried by itself for the words it finds; LinkTest then sends links through FollowLink, with a
// program starter that just notes each call in started_, next to the inherited opened_ and
// messages_ records. A StartedProgram is one such call, compared whole with the expected one. The
// last test reaches a view by a mouse click in the viewer.
struct StartedProgram {
    std::string program;
    std::vector<std::string> arguments;
    bool operator==(const StartedProgram&) const = default;
};

class LinkTest : public PreviewTest {
protected:
    LinkTest() {
        // The replacement captures this fixture, so the destructor has to put the previous starter
        // back before the fixture is gone.
        previousStarter_ = SetProgramStarter(
            [this](const std::string& program, const std::vector<std::string>& arguments) {
                started_.push_back({program, arguments});
                return true;
            });
    }
    ~LinkTest() override { SetProgramStarter(previousStarter_); }

    std::vector<StartedProgram> started_;
    TProgramStarter previousStarter_;
};

TEST(PreviewLinkWords, EachWordIsFoundInTheLowerCasedLinkAndCutFromTheRawText) {
    struct Case {
        const char* href;
        // No value means that the word isn't in the link; an empty text means that it is there
        // with nothing after it.
        std::optional<std::string> openView, webLink, exec;
    };
    const Case cases[] = {
        {"openview:Detail", "Detail", {}, {}},
        {"OpenView:My Detail", "My Detail", {}, {}},
        {"WEBLINK:https://Example.org/A B", {}, "https://Example.org/A B", {}},
        {"exec:gimp \"my file.png\"", {}, {}, "gimp \"my file.png\""},
        {"weblink:https://example.org/exec",
         {},
         "https://example.org/exec",
         "nk:https://example.org/exec"},
        {"https://example.org/", {}, {}, {}},
        {"openview", "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.href);
        const TPreviewLink link = ParsePreviewLink(c.href);
        EXPECT_EQ(link.OpenView, c.openView);
        EXPECT_EQ(link.WebLink, c.webLink);
        EXPECT_EQ(link.Exec, c.exec);
    }
}

TEST_F(LinkTest, WebLinksOpenOnlyAddressesAndFilesThatAreNoPrograms) {
    StartWithStamps({"Penny Black"});
    engine::test::ScratchFolder files;
    const std::string document = files.Path() + "/catalogue.txt";
    const std::string program = files.Path() + "/run.sh";
    for (const std::string& name : {document, program}) {
        QFile file(QString::fromStdString(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // Both files hold the same single byte; run.sh alone is given the execute permission.
    QFile(QString::fromStdString(program)).setPermissions(QFile::ReadOwner | QFile::ExeOwner);

    struct Case {
        std::string href;
        std::string opened;   // empty: nothing opens
        std::string refusal;  // a word of the message naming the refused target
    };
    const Case cases[] = {
        {"weblink:https://example.org/a", "https://example.org/a", ""},
        {"weblink:example.org/stamps", "http://example.org/stamps", ""},
        {"weblink:mailto:me@example.org", "mailto:me@example.org", ""},
        {"weblink:" + document, document, ""},
        {"weblink:javascript:alert(1)", "", "javascript:alert(1)"},
        {"weblink:file:///etc/passwd", "", "file:///etc/passwd"},
        {"weblink:" + program, "", program},
        {"weblink:" + files.Path(), "", files.Path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.href);
        opened_.clear();
        messages_.Messages.clear();
        Preview().FollowLink(c.href);
        if (c.opened.empty()) {
            EXPECT_TRUE(opened_.empty());
            // A refusal gives exactly one message, and it must contain the refused target in full.
            ASSERT_EQ(messages_.Messages.size(), 1u);
            EXPECT_NE(messages_.Messages[0].find(c.refusal), std::string::npos)
                << messages_.Messages[0];
        } else {
            EXPECT_EQ(opened_, std::vector<std::string>{c.opened});
            EXPECT_TRUE(messages_.Messages.empty());
        }
    }
    // Checked after all the cases: no web link, opened or refused, may reach the program starter.
    EXPECT_TRUE(started_.empty());
}

TEST_F(LinkTest, ExecRunsAProgramWithSplitArgumentsOnlyOnceTheUserAgrees) {
    StartWithStamps({"Penny Black"});
    struct Case {
        const char* href;
        bool agree;
        std::vector<StartedProgram> started;
        std::vector<std::string> opened;
    };
    // Quotes hold an argument together and are then dropped: gimp "my file.png" -n starts gimp
    // with the two arguments my file.png and -n. An address after "exec:" goes to the opener and
    // not to the starter.
    const Case cases[] = {
        {"exec:notepad.exe", true, {{"notepad.exe", {}}}, {}},
        {"exec:gimp \"my file.png\" -n", true, {{"gimp", {"my file.png", "-n"}}}, {}},
        // No shell reads the text: ";" and "$(...)" are plain arguments.
        {"exec:ls; rm -rf $(pwd)", true, {{"ls;", {"rm", "-rf", "$(pwd)"}}}, {}},
        {"exec:notepad.exe", false, {}, {}},
        {"exec:https://example.org/", true, {}, {"https://example.org/"}},
        // An address that holds "exec" opens, and its "exec" part is only asked about.
        {"weblink:https://example.org/exec", false, {}, {"https://example.org/exec"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.href);
        started_.clear();
        opened_.clear();
        messages_.Messages.clear();
        // The reply that the question will get, so it has to be set before the link is followed.
        messages_.Answer = c.agree;
        Preview().FollowLink(c.href);
        ASSERT_EQ(messages_.Messages.size(), 1u);
        const std::string text = std::string(c.href).substr(5);
        EXPECT_NE(messages_.Messages[0].find(text), std::string::npos) << messages_.Messages[0];
        EXPECT_EQ(started_, c.started);
        EXPECT_EQ(opened_, c.opened);
    }
}

TEST_F(LinkTest, AnOpenViewLinkShowsThatViewInItsOwnLanguageAndTheChooserFollows) {
    StartWithStamps({"Penny Black"});
    // Summary is the default view, so it is what opening the collection shows; its language
    // differs from that of the view it links to.
    AddReport("Summary", "VBScript",
              "<HTML><a href=\"openview:My Detail\">more</a> <%= \"summary\" %></HTML>", true,
              true);
    AddReport("My Detail", "DelphiScript",
              "<HTML><p>detail of <%= Koralind.tbl.FieldByName('Title').AsString %></p></HTML>",
              true);
    OpenStamps();
    ASSERT_TRUE(Viewer().toPlainText().contains(QStringLiteral("summary")));

    // A click on the link: its text as written, not as an address would normalise it.
    Window().resize(900, 700);
    // The page has to be laid out before anchors can be found by position. The scan tries points
    // two pixels apart near the top left corner and stops at the first on a link; it starts at 2,
    // so a point that was found is never the null point (0, 0).
    Window().show();
    QPoint link;
    for (int y = 2; y < 60 && link.isNull(); y += 2)
        for (int x = 2; x < 200 && link.isNull(); x += 2)
            if (!Viewer().anchorAt(QPoint(x, y)).isEmpty()) link = QPoint(x, y);
    ASSERT_FALSE(link.isNull());
    QTest::mouseClick(Viewer().viewport(), Qt::LeftButton, {}, link);

    // The name arrives with its blank and capitals intact, and the language box changes along with
    // the chooser.
    EXPECT_EQ(Window().edPreviews->currentText().toStdString(), "My Detail");
    EXPECT_EQ(Window().edRptLanguage->text().toStdString(), "DelphiScript");
    EXPECT_TRUE(Viewer().toPlainText().contains(QStringLiteral("detail of Penny Black")))
        << Viewer().toPlainText().toStdString();

    // Later renders keep the view and its language.
    Preview().RenderPreview();
    EXPECT_TRUE(Viewer().toPlainText().contains(QStringLiteral("detail of Penny Black")));
}

}  // namespace
}  // namespace koralind::app::testing

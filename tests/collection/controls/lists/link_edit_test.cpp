// The link field: what it may open (the policy), how it looks in each mode and what its buttons do.

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "collection/controls/common/file_dialogs.h"
#include "collection/controls/lists/db_link_edit.h"
#include "collection/controls/lists/link_policy.h"
#include "tests/collection/support/database_fixture.h"
#include "tests/collection/support/message_recorder.h"

namespace koralind::collection {
namespace {

TEST(LinkPolicyTest, OnlyWebAndMailAddressesOpen) {
    struct Case {
        const char* text;
        const char* opened;  // null: refused
    } cases[] = {
        {"http://example.org/a?b=c", "http://example.org/a?b=c"},
        {"HTTPS://Example.org", "https://example.org"},
        {"www.example.org/stamps", "http://www.example.org/stamps"},
        {"example.org:8080/x", "http://example.org:8080/x"},
        {"  example.org  ", "http://example.org"},
        {"mailto:collector@example.org", "mailto:collector@example.org"},
        {"javascript:alert(1)", nullptr},
        {"file:///etc/passwd", nullptr},
        {"ftp://example.org", nullptr},
        {"smb://server/share", nullptr},
        {"http://", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const TLinkDecision decision = DecideWebLink(c.text);
        if (c.opened == nullptr) {
            EXPECT_FALSE(decision.Allowed) << c.text;
            // A refusal has to carry a text as well, so a policy that just says no fails here.
            EXPECT_FALSE(decision.Refusal.empty()) << c.text;
        } else {
            EXPECT_TRUE(decision.Allowed) << c.text << ": " << decision.Refusal;
            EXPECT_EQ(decision.Url.toString().toStdString(), c.opened) << c.text;
        }
    }
}

TEST(LinkPolicyTest, OnlyExistingRegularFilesThatAreNoProgramsOpen) {
    engine::test::ScratchFolder folder;
    const std::string document = folder / "catalogue.txt";
    const std::string program = folder / "run.sh";
    std::ofstream(document) << "stamps";
    // The script has a shebang line, a .sh name and, after the chmod, its execute bits, so the
    // refusal below does not tell which of these marks made it a program.
    std::ofstream(program) << "#!/bin/sh\n";
    ::chmod(program.c_str(), 0755);
    EXPECT_TRUE(DecideFileLink(document).Allowed);
    // The result is a file: URL, the very scheme DecideWebLink refuses, so the two policies cannot
    // stand in for each other.
    EXPECT_EQ(DecideFileLink(document).Url, QUrl::fromLocalFile(QString::fromStdString(document)));
    EXPECT_FALSE(DecideFileLink(program).Allowed);
    // The folder exists but is no regular file; the two checks after it cover a path with nothing
    // behind it and an empty text.
    EXPECT_FALSE(DecideFileLink(folder.Path()).Allowed);
    EXPECT_FALSE(DecideFileLink(folder / "missing.txt").Allowed);
    EXPECT_FALSE(DecideFileLink("").Allowed);
}

// Binds the control to the link field of a single stored record and replaces the URL opener, so
// the tests see which addresses would be opened without starting another program.
class LinkEditTest : public testing::DatabaseTest {
protected:
    LinkEditTest() {
        Exec("CREATE TABLE items (itemid AUTOINC, link CHARACTER(200), PRIMARY KEY (itemid))");
        Exec("INSERT INTO items (link) VALUES ('www.example.org')");
        table = OpenTable("items");
        source.SetDataSet(table.get());
        edit.SetDataSource(&source);
        edit.SetDataField("link");
        // The opener is global and this one captures the fixture, so the former one is kept for
        // the destructor to put back.
        previousOpener = SetUrlOpener([this](const QUrl& url) {
            opened.push_back(url.toString().toStdString());
            return true;
        });
    }
    // This body runs while the members still exist. The opener holds a pointer to this fixture and
    // the file dialog of a test may hold references to its local variables, so both are replaced
    // here; the source lets go of the table before either is destroyed.
    ~LinkEditTest() override {
        SetUrlOpener(previousOpener);
        SetFileDialogs({});
        source.SetDataSet(nullptr);
    }

    // Members are destroyed in reverse order: the control goes first, then the source it is bound
    // to, then the table.
    std::unique_ptr<sql::TOSTRELTable> table;
    platform::db::TDataSource source{nullptr};
    TDBLinkEdit edit{nullptr};
    testing::MessageRecorder messages;
    std::vector<std::string> opened;
    TUrlOpener previousOpener;
};

TEST_F(LinkEditTest, AWebLinkHasOneButtonIsBlueAndUnderlinedAndOpensOnlyWebAddresses) {
    edit.SetIsURL(true);
    EXPECT_TRUE(edit.Button1().Visible());
    EXPECT_FALSE(edit.Button2().Visible());
    EXPECT_TRUE(edit.font().underline());
    EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(Qt::blue));
    edit.Button1().Action().trigger();
    EXPECT_EQ(opened, (std::vector<std::string>{"http://www.example.org"}));

    edit.setText("javascript:alert(1)");
    edit.ButtonClick(0);
    // The count is still the one from the first click. The single message belongs to the refusal,
    // which also shows that the successful opening reported nothing.
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(messages.Messages.size(), 1u);
}

TEST_F(LinkEditTest, AFileLinkPicksAFileAndOpensIt) {
    EXPECT_TRUE(edit.Button1().Visible());
    EXPECT_TRUE(edit.Button2().Visible());
    EXPECT_FALSE(edit.font().underline());
    const std::string document = folder_ / "album.txt";
    std::ofstream(document) << "album";
    // The picker returns the document without showing a window. It captures by reference, which
    // holds because the button is triggered before document goes out of scope.
    SetFileDialogs({[&](const std::string&) { return std::optional<std::string>(document); },
                    nullptr});
    edit.Button1().Action().trigger();
    EXPECT_EQ(edit.Text(), document);
    // Picking a file is an edit of the record: the text changes at once, while the table gets it
    // at the Post below.
    EXPECT_EQ(table->State(), platform::db::dsEdit);
    // Opening works from the text in the control, as the record has not been posted yet.
    edit.Button2().Action().trigger();
    EXPECT_EQ(opened, (std::vector<std::string>{QUrl::fromLocalFile(QString::fromStdString(document))
                                                    .toString()
                                                    .toStdString()}));
    table->Post();
    // Select ends a row with a line break, hence the one appended to the expected path.
    EXPECT_EQ(Select("SELECT link FROM items"), document + "\n");
}

}  // namespace
}  // namespace koralind::collection

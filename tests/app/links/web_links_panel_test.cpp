/*
 * Drives the Web Links panel over a filtered weblinks table, with the fixture itself acting as the
 * panel's host. Tests insert rows, call the panel's commands and then compare the tree, the table,
 * the recorded messages and the addresses handed to the URL opener. A callback in RunEditDialog
 * takes the place of the modal edit dialog, and the replaced opener keeps a desktop browser from
 * starting. The panel is built and filled on first use, so rows inserted by SQL have to be there
 * before the first call to Panel() or List().
 */
#include "app/links/web_links_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>
#include <filesystem>
#include <memory>

#include "app/links/edit_link_dialog.h"
#include "collection/controls/lists/link_policy.h"
#include "platform/db/field.h"
#include "sql/table.h"
#include "tests/app/support/system_database.h"
#include "tests/collection/support/message_recorder.h"

namespace koralind::app::links {
namespace {

// Rows with this id pass the table's filter. Tests use kCollection + 1 for rows of another
// collection.
constexpr std::int32_t kCollection = 7;

class LinksTest : public test::SystemDatabaseTest, public ILinksHost {
protected:
    LinksTest() {
        // The index on "Group" delivers rows in group order, and the filter "cid=7" limits the
        // table to the open collection's rows. Both are set before the table is opened.
        table_ = collection::NewTable(*database_, "weblinks.dat");
        table_->SetIndexName("Group");
        table_->SetFilter("cid=" + std::to_string(kCollection));
        table_->SetFiltered(true);
        table_->Open();
        // Records each address instead of opening it and reports DesktopOpens as the outcome. The
        // earlier opener is kept so that the destructor can put it back.
        previousOpener_ = collection::SetUrlOpener([this](const QUrl& url) {
            Opened.push_back(url.toString().toStdString());
            return DesktopOpens;
        });
    }
    // The replaced opener captures this, so it must be gone before the fixture is. The panel
    // reaches the table through its host and is therefore destroyed before the table.
    ~LinksTest() override {
        collection::SetUrlOpener(previousOpener_);
        panel_.reset();
        table_.reset();
    }

    sql::TOSTRELTable& WebLinks() override { return *table_; }
    sql::TOSTRELDatabase& Database() override { return *database_; }
    bool RequireOpenCollection() override { return CollectionOpen; }
    std::int32_t CollectionID() const override { return kCollection; }

    // The values go between single quotes as they are, so the arguments must not contain a single
    // quote. "Group" is quoted because it is a reserved word in SQL.
    void AddRow(std::int32_t cid, const std::string& group, const std::string& link,
                const std::string& text) {
        Exec("insert into weblinks (cid, \"Group\", link, \"Text\") values (" +
             std::to_string(cid) + ", '" + group + "', '" + link + "', '" + text + "')");
    }
    // Creates the panel once. The table is refreshed first so that it sees rows that Exec inserted
    // behind its back. Later calls return the same panel without loading anything again.
    TWebLinksPanel& Panel() {
        if (!panel_) {
            table_->Refresh();
            panel_ = std::make_unique<TWebLinksPanel>(*this);
            panel_->resize(420, 260);
            panel_->RefreshWebLinks();
        }
        return *panel_;
    }
    QTreeWidget& List() { return *Panel().lstLinks(); }
    // What the entry's label shows, as a reader sees it.
    std::string Shown(QTreeWidgetItem* entry) {
        // The entry's text lives in a label set as the item's widget, not in the item itself.
        // Passing the label's markup through a text document gives the plain characters a reader
        // would see. A section header is not a valid argument here, as its text is in the item.
        auto* label = qobject_cast<QLabel*>(List().itemWidget(entry, 0));
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText().toStdString();
    }
    // Counts only rows that pass the filter and leaves the cursor past the last one, so callers go
    // back with First() before they read a field.
    int RowCount() {
        int rows = 0;
        for (table_->First(); !table_->Eof(); table_->Next()) ++rows;
        return rows;
    }

    bool CollectionOpen = true;
    std::vector<std::string> Opened;
    // Set to false to act out a desktop that fails to open an address.
    bool DesktopOpens = true;
    collection::testing::MessageRecorder messages_;
    std::unique_ptr<sql::TOSTRELTable> table_;
    std::unique_ptr<TWebLinksPanel> panel_;
    collection::TUrlOpener previousOpener_;
};

// Three of the four rows belong to collection 7, in two groups. "Auctions" comes before "News"
// although it was inserted later, and the row of collection 8 adds no section.
TEST_F(LinksTest, OneExpandedSectionPerGroupOfTheOpenCollection) {
    AddRow(kCollection, "News", "example.org/a", "First");
    AddRow(kCollection, "Auctions", "example.org/b", "Bids");
    AddRow(kCollection, "News", "example.org/c", "Second");
    AddRow(kCollection + 1, "Other", "example.org/d", "Not ours");

    QTreeWidget& list = List();
    ASSERT_EQ(list.topLevelItemCount(), 2);
    EXPECT_EQ(list.topLevelItem(0)->text(0), "Auctions");
    EXPECT_EQ(list.topLevelItem(1)->text(0), "News");
    EXPECT_TRUE(list.topLevelItem(1)->isExpanded());
    ASSERT_EQ(list.topLevelItem(1)->childCount(), 2);
    // "Bids" is the first entry in the tree but was the second row inserted, so its number does
    // not come from its place in the list.
    EXPECT_EQ(Shown(list.topLevelItem(0)->child(0)), "<2> Bids");

    // Selecting an entry makes its row current.
    list.setCurrentItem(list.topLevelItem(1)->child(1));
    // The second entry under "News" is the third row inserted. Selecting it has to move the cursor
    // of the shared table, because the test reads the field from there.
    EXPECT_EQ(table_->FieldByName("Text").AsString(), "Second");
    test::SaveScreenshot(Panel(), "web_links_panel");
}

TEST_F(LinksTest, MarkupInALinkShowsAsTyped) {
    // The quote and bracket in the link would end an HTML attribute if they were put in raw, and
    // the tags in the text would turn into formatting. Both have to be escaped for the text to
    // come out unchanged.
    AddRow(kCollection, "G", "example.org/\"><b>x", "<b>bold</b> & more");
    EXPECT_EQ(Shown(List().topLevelItem(0)->child(0)), "<1> <b>bold</b> & more");
}

TEST_F(LinksTest, AddPostsOnOkAndLeavesNoRowOnCancel) {
    // Stands in for a user who fills in the fields and presses OK. The return value tells the
    // panel whether the dialog was accepted.
    Panel().RunEditDialog = [](TfrmEditLink& dialog) {
        dialog.LinkGroup()->setEditText("Shops");
        dialog.LinkURL()->setText("https://example.org");
        dialog.LinkText()->setText("Shop");
        dialog.accept();
        return true;
    };
    Panel().AddLink();
    ASSERT_EQ(RowCount(), 1);
    table_->First();
    EXPECT_EQ(table_->FieldByName("CID").AsInteger(), kCollection);
    EXPECT_EQ(List().topLevelItem(0)->text(0), "Shops");

    // Changes a field but returns false, as Cancel would. The row count then has to stay at 1,
    // with no half-filled row left from the attempt.
    Panel().RunEditDialog = [](TfrmEditLink& dialog) {
        dialog.LinkText()->setText("Never kept");
        return false;
    };
    Panel().AddLink();
    EXPECT_EQ(RowCount(), 1);
    EXPECT_EQ(List().topLevelItemCount(), 1);
}

TEST_F(LinksTest, EditOffersEveryCollectionsGroupsAndCancelKeepsTheRow) {
    AddRow(kCollection, "News", "example.org", "Paper");
    AddRow(kCollection + 1, "Elsewhere", "example.org", "Other");
    List().setCurrentItem(List().topLevelItem(0)->child(0));

    std::vector<QString> offered;
    // Collects the offered groups while the dialog exists, then cancels after a change.
    Panel().RunEditDialog = [&offered](TfrmEditLink& dialog) {
        for (int i = 0; i < dialog.LinkGroup()->count(); ++i)
            offered.push_back(dialog.LinkGroup()->itemText(i));
        dialog.LinkText()->setText("Changed");
        return false;
    };
    Panel().EditSelectedLink();
    // One group is from collection 7 and the other from collection 8, so the choices cannot come
    // from the filtered table alone.
    EXPECT_EQ(offered.size(), 2u);
    table_->First();
    EXPECT_EQ(table_->FieldByName("Text").AsString(), "Paper");
}

TEST_F(LinksTest, DoubleClickOnALinkEditsIt) {
    AddRow(kCollection, "News", "example.org", "Paper");
    Panel().RunEditDialog = [](TfrmEditLink& dialog) {
        dialog.LinkText()->setText("Journal");
        dialog.accept();
        return true;
    };
    // The panel is shown so that the label is laid out and can take a real mouse event. The click
    // goes to the label because it covers the entry.
    Panel().show();
    QTreeWidgetItem* entry = List().topLevelItem(0)->child(0);
    QTest::mouseDClick(List().itemWidget(entry, 0), Qt::LeftButton, {}, QPoint(2, 2));
    QCoreApplication::processEvents();
    // The entry is looked up afresh, since the earlier pointer would not survive a rebuild of the
    // list.
    EXPECT_EQ(Shown(List().topLevelItem(0)->child(0)), "<1> Journal");
}

TEST_F(LinksTest, DeleteAsksAndASectionHeaderOrNothingSelectedIsNoLink) {
    AddRow(kCollection, "News", "example.org", "Paper");
    int dialogs = 0;
    Panel().RunEditDialog = [&dialogs](TfrmEditLink&) {
        ++dialogs;
        return true;
    };
    // A section header is selected for the first two commands and nothing at all for the third,
    // which gives one delete message followed by two edit messages.
    List().setCurrentItem(List().topLevelItem(0));
    Panel().DeleteSelectedLink();
    Panel().EditSelectedLink();
    List().setCurrentItem(nullptr);
    Panel().EditSelectedLink();
    EXPECT_EQ(messages_.Messages, (std::vector<std::string>{"You must select a link to delete.",
                                                            "You must select a link to edit.",
                                                            "You must select a link to edit."}));
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(RowCount(), 1);
    messages_.Messages.clear();

    List().setCurrentItem(List().topLevelItem(0)->child(0));
    // Answer is the reply to the confirmation. The refused attempt keeps the row and the second
    // one removes it, so the same question is recorded twice.
    messages_.Answer = false;
    Panel().DeleteSelectedLink();
    EXPECT_EQ(RowCount(), 1);
    messages_.Answer = true;
    Panel().DeleteSelectedLink();
    EXPECT_EQ(messages_.Messages,
              (std::vector<std::string>{"Delete selected link?\n\n\"Paper\"",
                                        "Delete selected link?\n\n\"Paper\""}));
    EXPECT_EQ(RowCount(), 0);
    EXPECT_EQ(List().topLevelItemCount(), 0);
}

TEST_F(LinksTest, CommandsNeedAnOpenCollection) {
    CollectionOpen = false;
    // The dialog would report OK, so only the host's refusal can keep the table empty.
    Panel().RunEditDialog = [](TfrmEditLink&) { return true; };
    Panel().AddLink();
    EXPECT_EQ(RowCount(), 0);
}

TEST_F(LinksTest, AnchorsOpenOnlyWhatALinkFieldMayOpen) {
    const std::string program = folder_ / "run.sh";
    engine::test::WriteWholeFile(program, "#!/bin/sh\n");
    // Gives the script its execute permission, so that the refused case is a file that could
    // really run, next to a text file that may open.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::string document = folder_ / "notes.txt";
    engine::test::WriteWholeFile(document, "notes");
    struct Case {
        std::string link;
        std::string opened;  // empty when refused
    } cases[] = {
        {"https://example.org/x", "https://example.org/x"},
        {"example.org", "http://example.org"},
        {"mailto:me@example.org", "mailto:me@example.org"},
        {document, "file://" + document},
        {program, ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
    };
    for (const Case& item : cases) {
        // Cleared for each case, so that the counts below belong to this link alone.
        Opened.clear();
        messages_.Messages.clear();
        table_->Insert();
        table_->FieldByName("CID").SetAsInteger(kCollection);
        table_->FieldByName("Link").SetAsString(item.link);
        table_->Post();
        // Confirms that the row just posted is the current one, since the command below works on
        // the current row.
        ASSERT_EQ(table_->FieldByName("Link").AsString(), item.link);
        Panel().OpenCurrentLink();
        if (item.opened.empty()) {
            EXPECT_TRUE(Opened.empty()) << item.link;
            ASSERT_EQ(messages_.Messages.size(), 1u) << item.link;
            EXPECT_NE(messages_.Messages[0].find(item.link), std::string::npos) << item.link;
        } else {
            EXPECT_EQ(Opened, std::vector<std::string>{item.opened}) << item.link;
        }
    }
}

TEST_F(LinksTest, AnAnchorNothingOpensSaysWhy) {
    DesktopOpens = false;
    table_->Insert();
    table_->FieldByName("CID").SetAsInteger(kCollection);
    table_->FieldByName("Link").SetAsString("www.example.org");
    table_->Post();
    Panel().OpenCurrentLink();
    ASSERT_EQ(messages_.Messages.size(), 1u);
    EXPECT_NE(messages_.Messages[0].find("\"http://www.example.org\": no web browser is set"),
              std::string::npos)
        << messages_.Messages[0];
}

}  // namespace
}  // namespace koralind::app::links

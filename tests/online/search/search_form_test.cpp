// The online record search against the fake service: search names, the search with its columns,
// member rows on expansion (and a failed one asked again), the banner, and the record download
// with its preview, each leaving the rows it should. Renders the form and the preview for review.

#include "online/search/search_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <stdexcept>

#include "collection/controls/tree/tree_list.h"
#include "online/library/web_image.h"
#include "online/search/online_search_command.h"
#include "online/search/rec_preview_form.h"
#include "online/search/record_download.h"
#include "online/search/search_requests.h"
#include "online/submission/base64_lines.h"
#include "online/submission/submission_reader.h"
#include "tests/online/library/library_fixture.h"
#include "tests/online/support/png_bytes.h"

namespace koralind::online {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Gives one field of a reply, with the value in Base64, so that it may hold any bytes. The name
// goes in as it is and so must need no XML escaping. An empty value gives Value="".
std::string ResultField(const std::string& name, const std::string& value) {
    return "<ResultField Name=\"" + name + "\" Value=\"" + Base64Lines(value) + "\"/>";
}

// Wraps ready-made field lists in the envelope of a search reply. The count is a text of its own,
// not taken from results: an ERROR reply built with an empty list still says 2 unless the caller
// passes another. KeyField is fixed to Country, which the tests expect back from the form and in
// the member request.
std::string SearchReply(const std::string& type, const std::string& text,
                        const std::vector<std::string>& results, const std::string& count = "2") {
    std::string xml = "<XML><SearchResults ResultType=\"" + type + "\" ResultText=\"" + text +
                      "\" RecordCount=\"" + count + "\" KeyField=\"Country\">";
    for (const std::string& result : results) xml += "<SearchResult>" + result + "</SearchResult>";
    return xml + "</SearchResults></XML>";
}

// Two members that differ on purpose: the record id is spelled in two cases, each leaves out a
// column the other has, and one brings a field that is no column. With the columns Country, Year
// and Username, 42 becomes "Peru;;ana;" and 43 becomes ";1950;;".
const std::string kMembers =
    SearchReply("SUCCESS", "",
                {ResultField("RecordID", "42") + ResultField("Country", "Peru") +
                     ResultField("USERNAME", "ana"),
                 ResultField("recordid", "43") + ResultField("Year", "1950") +
                     ResultField("Unknown", "dropped")});

// The ids 900 and 77 belong to the sender and differ from the local collection's cid 5, so a test
// can tell whether a kept row took them over. The title goes out twice, in Base64 as a field and
// plain in the list item, so it must need no escaping. extraFields lands after Title, within the
// same record.
std::string RecordDocument(const std::string& title, const std::string& extraFields = "") {
    return "<CSubmission TID=\"stamps\">\r\n<CRec itemid=\"900\" "
           "title=\"\">\r\n<CollectionData>\r\n"
           "<Field Name=\"ITEMID\" Value=\"" +
           Base64Lines("900") +
           "\"/>\r\n"
           "<Field Name=\"cid\" Value=\"" +
           Base64Lines("77") +
           "\"/>\r\n"
           "<Field Name=\"Title\" Value=\"" +
           Base64Lines(title) + "\"/>\r\n" + extraFields +
           "</CollectionData>\r\n<Listdata>\r\n<Item fldName=\"Plates\" Column1=\"" + title +
           " plate\"/>\r\n</Listdata>\r\n</CRec>\r\n</CSubmission>\r\n";
}

// Fixture that runs the form against replies kept as files. The reply to query type n stands in
// client_link/n.xml: 4 for the search names, 1 for the search, 2 for the member rows, 6 for the
// record. The constructor writes a good reply for each, and a test overwrites the ones it wants to
// differ, even between two requests.
class SearchFormTest : public testing::LibraryTest {
protected:
    SearchFormTest() {
        WriteServiceFile("client/getads.asp", "blank");
        WriteServiceFile("client/client_link/4.xml", "By country,By year");
        WriteServiceFile("client/client_link/1.xml",
                         QByteArray::fromStdString(SearchReply(
                             "SUCCESS", "",
                             {ResultField("Country", "Peru") + ResultField("Year", "1950"),
                              ResultField("Country", "") + ResultField("Year", "1962")})));
        WriteServiceFile("client/client_link/2.xml", QByteArray::fromStdString(kMembers));
        WriteServiceFile("client/client_link/6.xml",
                         QByteArray::fromStdString(RecordDocument("Inverted Jenny")));
    }

    // Showing the form already sends requests, so a file that the loading reads must be written
    // before this call. The default password holds an ampersand to show that it arrives whole.
    void StartForm(TOnlineAccount account = {"collector", "secret&1"}) {
        StartService();
        TSearchHost host;
        host.Collection = Target();
        host.Settings = settings_;
        host.Account = std::move(account);
        host.RecordAdded = [this] { ++recordsAdded_; };
        form_ = std::make_unique<TfrmSearch>(host, nullptr);
        // The form gets its show event, and with it the loading, without a window appearing on the
        // screen.
        form_->setAttribute(Qt::WA_DontShowOnScreen);
        form_->show();  // the version check, the banner and the search names
    }
    QTreeWidget& Tree() { return form_->Results().Tree(); }
    // Rows are counted in their sorted order, not in the order of the reply. The answer is null
    // when there is no such row.
    QTreeWidgetItem* Row(int index) { return Tree().topLevelItem(index); }
    std::vector<std::string> Texts(QTreeWidgetItem* parent) {
        std::vector<std::string> texts;
        for (int i = 0; i < parent->childCount(); ++i)
            texts.push_back(parent->child(i)->text(0).toStdString());
        return texts;
    }
    // Picks the logged requests of one query type, so a test can count them and read their
    // parameters without the other traffic of the form.
    std::vector<QJsonObject> Requests(const std::string& queryType) {
        std::vector<QJsonObject> found;
        for (const QJsonObject& request : HttpRequests()) {
            if (request.value("query").toObject().value("querytype").toString().toStdString() ==
                queryType)
                found.push_back(request);
        }
        return found;
    }
    // Searches and expands the row "Peru;1950;", then selects its member 42.
    void SelectMember() {
        form_->Search();
        Tree().expandItem(Row(1));
        Tree().setCurrentItem(Row(1)->child(1));
        // Guards the sorted position: child 1 is the record 42 only while ";1950;;" sorts before
        // "Peru;;ana;". A failed assertion here leaves this helper only, and the calling test goes
        // on.
        ASSERT_EQ(TfrmSearch::RowData(Tree().currentItem()), 42);
    }

    // The form is created without a parent, so this pointer alone owns it.
    std::unique_ptr<TfrmSearch> form_;
    int recordsAdded_ = 0;
};

TEST_F(SearchFormTest, SearchGivesColumnsFromTheFirstResultAndSortedHeaderRows) {
    StartForm();
    form_->Search();
    // Country and Year come from the fields of the first result. Username stands after them
    // although no result of this reply names it.
    EXPECT_THAT(form_->ColumnNames(), ElementsAre("Country", "Year", "Username"));
    ASSERT_EQ(Tree().topLevelItemCount(), 2);
    // The service sent Peru first, so this order comes from the sorting.
    EXPECT_EQ(Row(0)->text(0), ";1962;");  // an empty first value leaves the first cell empty
    EXPECT_EQ(form_->Results().GetCell(Row(0), 1), "1962");
    EXPECT_EQ(Row(1)->text(0), "Peru;1950;");
    EXPECT_EQ(Row(1)->childCount(), 1);  // the placeholder that makes it expandable
    EXPECT_EQ(form_->StatusText(), "2 Distinct Header Matches");
    EXPECT_EQ(form_->KeyField(), "Country");
    EXPECT_FALSE(form_->btnPreview->isEnabled());

    const auto searches = Requests("1");
    ASSERT_EQ(searches.size(), 1u);
    // An ampersand sent unencoded would end the parameter, and the service would read "secret"
    // here.
    EXPECT_EQ(searches[0].value("query").toObject().value("password").toString(), "secret&1");
}

// Enter in the search box searches once (the box and the dialog's default button both answered
// it); in the results it presses none of the form's buttons.
TEST_F(SearchFormTest, EnterSearchesOnceFromTheBoxAndPressesNothingElsewhere) {
    StartForm();
    QSignalSpy closes(form_->btnClose, &QPushButton::clicked);
    QSignalSpy previews(form_->btnPreview, &QPushButton::clicked);
    form_->Edit1->setText("Peru");
    QTest::keyClick(form_->Edit1, Qt::Key_Return);
    // The spies and the box are set up before the key is pressed, so a second answer to the same
    // key would show as a count of 2.
    EXPECT_EQ(Requests("1").size(), 1u);
    Tree().setCurrentItem(Row(1));
    QTest::keyClick(&Tree(), Qt::Key_Return);
    // Still the one search from the box: Enter in the tree did not reach the search button either.
    EXPECT_EQ(Requests("1").size(), 1u);
    EXPECT_EQ(closes.count(), 0);
    EXPECT_EQ(previews.count(), 0);
}

// Follows one header row through its expansion: the criteria come from its cells, the placeholder
// gives way to the members, and each member row carries its record id as row data.
TEST_F(SearchFormTest, ExpansionSendsTheRowsCriteriaAndFillsMemberRows) {
    StartForm();
    form_->Search();
    Tree().expandItem(Row(1));
    // Every cell is followed by a semicolon, so an empty Country, 1950 and an empty Username give
    // ";1950;;". The field "Unknown" adds no cell.
    EXPECT_THAT(Texts(Row(1)), ElementsAre(";1950;;", "Peru;;ana;"));
    EXPECT_EQ(TfrmSearch::RowData(Row(1)->child(0)), 43);
    EXPECT_EQ(TfrmSearch::RowData(Row(1)->child(1)), 42);
    EXPECT_EQ(form_->StatusText(), "2 Matching Member Records");
    // Member rows carry the record picture, shown in the first column; header rows none.
    EXPECT_EQ(collection::TTreeList::ImageIndex(*Row(1)->child(0)), 0);
    // An index of -1 stands for no picture, while 0 is the first picture.
    EXPECT_EQ(collection::TTreeList::ImageIndex(*Row(1)), -1);
    EXPECT_TRUE(form_->Results().Columns().front().Image);
    Tree().setCurrentItem(Row(1)->child(0));
    EXPECT_TRUE(form_->btnPreview->isEnabled());

    Tree().collapseItem(Row(1));
    // The members now stand where the placeholder was, so opening the row again must send nothing;
    // the count of 1 below proves it.
    Tree().expandItem(Row(1));  // asked once per row
    const auto members = Requests("2");
    ASSERT_EQ(members.size(), 1u);
    const QJsonObject query = members[0].value("query").toObject();
    // Pairs of column name and cell, joined with a bar: "Peru;1950;" under Country and Year
    // becomes these two pairs.
    EXPECT_EQ(query.value("searchcriteria").toString(), "Country=Peru|Year=1950");
    EXPECT_EQ(query.value("keyfield").toString(), "Country");
}

// Tries one row three times: with an error reply, with a reply that cannot be parsed, and with a
// good one. After both failures the row must look as it did before the first try.
TEST_F(SearchFormTest, AFailedExpansionLeavesTheRowToBeAskedAgain) {
    StartForm();
    form_->Search();
    WriteServiceFile("client/client_link/2.xml",
                     QByteArray::fromStdString(SearchReply("ERROR", "The service is busy", {})));
    Tree().expandItem(Row(1));
    EXPECT_THAT(messages_.Messages, ElementsAre("The service is busy"));
    // The row has to be closed again, because expanding an item that is already open starts no new
    // expansion and so would send no new request.
    EXPECT_FALSE(Row(1)->isExpanded());
    // The one child with empty text is the placeholder. Without it the row could not be expanded
    // for the next try.
    EXPECT_THAT(Texts(Row(1)), ElementsAre(""));
    EXPECT_EQ(TfrmSearch::RowData(Row(1)), 0);

    WriteServiceFile("client/client_link/2.xml", "not xml <");
    // Here the reply itself is broken, which is another path than a well-formed reply that reports
    // an error, yet it must leave the same row behind.
    Tree().expandItem(Row(1));
    EXPECT_THAT(messages_.Messages.back(), HasSubstr("not XML"));
    EXPECT_THAT(Texts(Row(1)), ElementsAre(""));

    WriteServiceFile("client/client_link/2.xml", QByteArray::fromStdString(kMembers));
    Tree().expandItem(Row(1));
    EXPECT_THAT(Texts(Row(1)), ElementsAre(";1950;;", "Peru;;ana;"));
    // One request for each try, so neither failure was remembered as an answer.
    EXPECT_EQ(Requests("2").size(), 3u);
}

TEST_F(SearchFormTest, SearchNamesAreAskedOncePerTemplate) {
    StartForm();
    // The names were loaded when the form was shown. Opening the list must use them and not ask
    // again.
    form_->cbSearchName->showPopup();
    form_->cbSearchName->hidePopup();
    // The reply "By country,By year" is split at its comma into two entries.
    ASSERT_EQ(form_->cbSearchName->count(), 2);
    EXPECT_EQ(form_->cbSearchName->itemText(1), "By year");
    const auto names = Requests("4");
    ASSERT_EQ(names.size(), 1u);
    // The request for the names does not carry the account's user id, which is "collector" here.
    EXPECT_EQ(names[0].value("query").toObject().value("userid").toString(), "Tasu");
}

// The busy window stands while the form asks for its settings (here: until the version message),
// and goes when the form is ready.
TEST_F(SearchFormTest, ABusyWindowStandsWhileTheFormLoadsItsSettings) {
    // This reply makes the version check fail. Its message is the moment at which the test can
    // look at the windows while the form is still loading.
    WriteServiceFile("client/reqver.txt", "125");
    std::vector<std::string> busyTexts;
    const auto busyWindows = [] {
        std::vector<QLabel*> labels;
        // Qt lists hidden top-level windows as well, so the visibility has to be checked too.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == "frmCreatingCollection" && window->isVisible())
                labels.push_back(window->findChild<QLabel*>("lblText"));
        }
        return labels;
    };
    // Must be in place before the form starts, since the message comes while it is being shown.
    // The handler refers to locals of this test, so the previous one is put back before they go.
    const collection::TMessageHandler previous =
        collection::SetMessageHandler([&](const std::string&) {
            for (QLabel* label : busyWindows()) busyTexts.push_back(label->text().toStdString());
        });
    StartForm();
    collection::SetMessageHandler(previous);
    // Exactly one entry means one message with one busy window standing at that time.
    EXPECT_EQ(busyTexts, std::vector<std::string>{"Downloading Search Settings for stamps.."});
    EXPECT_TRUE(busyWindows().empty());
    EXPECT_EQ(form_->cbSearchName->count(), 0) << "the version check stops the loading";
}

TEST(SearchRequests, EveryValueIsEncoded) {
    TOnlineSettings settings;
    settings.OnlineServiceHost = "library.example";
    // The criteria are joined first and then encoded as one value, so their own equals signs and
    // bar become %3D and %7C. Left as they are, the ampersand in "a&b" would begin a new
    // parameter.
    const QString members = MemberRecordsUrl(settings, {"a&b", "p=1"}, "t id", "Country",
                                             RowCriteria({{"Country", "Peru"}, {"Year", "1950"}}))
                                .toString(QUrl::FullyEncoded);
    EXPECT_THAT(members.toStdString(), HasSubstr("SearchCriteria=Country%3DPeru%7CYear%3D1950"));
    EXPECT_THAT(members.toStdString(), HasSubstr("UserID=a%26b&Password=p%3D1&tid=t+id"));
    // A single pair has no bar after it.
    EXPECT_EQ(RowCriteria({{"Country", "Peru"}}), "Country=Peru");

    TBanner banner;
    // A banner needs two addresses, the link and then the picture. Empty text or a single word
    // gives none.
    EXPECT_FALSE(ReadBanner("", banner));
    EXPECT_FALSE(ReadBanner("blank", banner));
    // The doubled blank and the one at the end must not count as empty addresses, or the picture
    // would be read as empty.
    ASSERT_TRUE(ReadBanner("http://a.example/go  http://a.example/ad.png ", banner));
    EXPECT_EQ(banner.Link, "http://a.example/go");
    EXPECT_EQ(banner.Picture, "http://a.example/ad.png");
    // Other schemes, a bare path and empty text are all refused; only the web scheme below passes.
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "/bin/sh", ""})
        EXPECT_FALSE(IsWebAddress(address)) << address;
    EXPECT_TRUE(IsWebAddress("https://a.example/x"));
}

QByteArray BannerPng() {
    QImage picture(300, 50, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the whole area is filled before the text is drawn.
    picture.fill(QColor(200, 60, 40));
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("Stamp fair"));
    // Ends the painting before the picture is encoded.
    painter.end();
    return testing::PngBytes(picture);
}

// Loads the banner three times by changing the reply: none, a web banner, and one with file
// addresses. Calling LoadBanner again replaces what the showing of the form had loaded.
TEST_F(SearchFormTest, ABannerShowsItsPictureAndOpensOnlyWebLinks) {
    StartForm();
    EXPECT_FALSE(form_->pnlAd->isVisibleTo(form_.get()));  // "blank"

    WriteServiceFile("ads/fair.png", BannerPng());
    WriteServiceFile("client/getads.asp",
                     QByteArray::fromStdString("http://fair.example/ " + Url("ads/fair.png")));
    form_->LoadBanner();
    EXPECT_TRUE(form_->pnlAd->isVisibleTo(form_.get()));
    EXPECT_EQ(form_->banner->Picture().size(), QSize(300, 50));
    form_->OpenBannerLink();
    EXPECT_THAT(opened_, ElementsAre("http://fair.example/"));

    WriteServiceFile("client/getads.asp", "file:///etc/passwd file:///etc/shadow");
    form_->LoadBanner();
    form_->OpenBannerLink();
    // Still one opened link: the file address was not opened, and the earlier web link was not
    // kept and opened a second time.
    EXPECT_EQ(opened_.size(), 1u);
    EXPECT_EQ(RequestsFor(HttpRequests(), "/etc/shadow"), 0);
}

TEST_F(SearchFormTest, ADownloadAcceptedIsKeptWithTheCollectionsIds) {
    StartForm();
    SelectMember();
    std::string duringPreview;
    // Stands in for running the dialog: it reads the database while the preview is up, presses the
    // button and answers as the dialog would.
    form_->RunPreview = [&](TfrmRecPreview& preview) {
        duringPreview = Select("select title, cid, Temprecord from StampItems");
        preview.btnAdd->click();
        return preview.result() == QDialog::Accepted;
    };
    form_->btnPreview->click();
    // The record is already in the item table during the preview, marked as temporary and under
    // cid 5 instead of the document's 77. Accepting only has to clear the mark.
    EXPECT_EQ(duringPreview, "Inverted Jenny|5|True\n");
    EXPECT_EQ(Select("select title, cid, Temprecord from StampItems"), "Inverted Jenny|5|False\n");
    EXPECT_NE(Select("select ITEMID from StampItems"), "900\n");
    // The list rows take the same way as the record: they get the collection's cid and lose the
    // temporary mark.
    EXPECT_EQ(Select("select CID, FldName, Column1, temprecord from listdata"),
              "5|Plates|Inverted Jenny plate|False\n");
    EXPECT_EQ(recordsAdded_, 1);
    const auto records = Requests("6");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].value("query").toObject().value("recordid").toString(), "42");
}

// Declines twice and then fails, with a leftover temporary row and a row of the user's own in the
// table. Temporary rows must go each time, and the user's row must stay.
TEST_F(SearchFormTest, ADeclinedOrFailedPreviewLeavesNoRows) {
    // "Temprecord" False in the document keeps nothing either; a second download replaces the
    // first one's leftovers.
    WriteServiceFile("client/client_link/6.xml",
                     QByteArray::fromStdString(
                         RecordDocument("Blue Mauritius", "<Field Name=\"Temprecord\" Value=\"" +
                                                              Base64Lines("False") + "\"/>\r\n")));
    StartForm();
    SelectMember();
    // This row looks like the remains of an interrupted download. The next one differs only in its
    // mark, which is what must save it.
    Exec("insert into StampItems (title, cid, Temprecord) values ('leftover', 5, true)");
    Exec("insert into StampItems (title, cid, Temprecord) values ('mine', 5, false)");
    std::vector<std::string> seen;
    form_->RunPreview = [&](TfrmRecPreview& preview) {
        // Counts the temporary rows at the time of the preview: one title and one list row, so the
        // leftover went before it and the document's own Temprecord did not win.
        seen.push_back(Select("select title from StampItems where Temprecord=true") +
                       Select("select count(*) from listdata where temprecord=true"));
        preview.btnClose->click();
        return preview.result() == QDialog::Accepted;
    };
    form_->DownloadSelected();
    form_->DownloadSelected();
    // An exception out of the preview must become a message and still remove the rows. It adds
    // nothing to seen, which therefore holds two entries for three downloads.
    form_->RunPreview = [](TfrmRecPreview&) -> bool {
        throw std::runtime_error("The pages failed");
    };
    form_->DownloadSelected();

    EXPECT_THAT(seen, ElementsAre("Blue Mauritius\n1\n", "Blue Mauritius\n1\n"));
    EXPECT_EQ(messages_.Messages.back(), "The pages failed");
    EXPECT_EQ(Select("select title from StampItems"), "mine\n");
    EXPECT_EQ(Select("select count(*) from listdata"), "0\n");
    EXPECT_EQ(recordsAdded_, 0);
}

TEST_F(SearchFormTest, ADownloadNeedsAMemberRowAndAnAccount) {
    StartForm({"", ""});
    form_->Search();
    Tree().setCurrentItem(Row(1));
    form_->DownloadSelected();  // a header row: nothing
    EXPECT_TRUE(messages_.Messages.empty());
    Tree().expandItem(Row(1));
    Tree().setCurrentItem(Row(1)->child(0));
    form_->DownloadSelected();
    // The account is looked at only once a member row is chosen, since the header row above
    // brought no message. The check comes before the request, so no record is asked for.
    EXPECT_THAT(messages_.Messages, ElementsAre(kNoUserIdMessage));
    EXPECT_TRUE(Requests("6").empty());
}

TEST_F(SearchFormTest, ADocumentThatIsNoSubmissionTouchesNoRow) {
    CollectionTest::AddRecord({.Title = "kept"});
    // The mark makes this row one that a download would clear away. It survives only if the
    // document is refused before any clean-up begins.
    Exec("update StampItems set Temprecord=true");
    EXPECT_THROW(DownloadRecord(Target(), "<html>busy</html>", [](std::int32_t) { return true; }),
                 ESubmissionDocument);
    EXPECT_EQ(Select("select title from StampItems"), "kept\n");
}

TEST_F(SearchFormTest, RendersTheFormAndThePreviewForReview) {
    WriteServiceFile("ads/fair.png", BannerPng());
    // The banner reply below holds an address on the service, so the service is started first. The
    // reply must still be written before the form is shown, which loads it.
    StartService();
    WriteServiceFile("client/getads.asp",
                     QByteArray::fromStdString("http://fair.example/ " + Url("ads/fair.png")));
    TSearchHost host;
    host.Collection = Target();
    host.Settings = settings_;
    host.Account = {"collector", "secret"};
    TfrmSearch form(host, nullptr);
    form.setAttribute(Qt::WA_DontShowOnScreen);
    form.show();
    form.Edit1->setText("Peru");
    form.Search();
    form.Results().Tree().expandItem(form.Results().Tree().topLevelItem(1));
    form.Results().Tree().setCurrentItem(form.Results().Tree().topLevelItem(1)->child(1));
    QImage image(form.size(), QImage::Format_ARGB32);
    form.render(&image);
    EXPECT_TRUE(image.save(QStringLiteral(KORALIND_SCREENSHOT_DIR "/search_form.png")));

    form.RunPreview = [](TfrmRecPreview& preview) {
        preview.setAttribute(Qt::WA_DontShowOnScreen);
        preview.show();
        QImage shot(preview.size(), QImage::Format_ARGB32);
        preview.render(&shot);
        EXPECT_TRUE(shot.save(QStringLiteral(KORALIND_SCREENSHOT_DIR "/record_preview.png")));
        EXPECT_THAT(preview.Memo1->toPlainText().toStdString(),
                    HasSubstr("click \"Add this item to my collection\"\nnote: This does not "
                              "effect the online record."));
        // Declines, so the rendered record is not kept.
        return false;
    };
    form.Results().Tree().setCurrentItem(form.Results().Tree().topLevelItem(1)->child(0));
    form.DownloadSelected();
}

}  // namespace
}  // namespace koralind::online

namespace koralind::online {
namespace {

TEST(OnlineSearchCommand, ChecksFirstThenShowsThePreviewPageAndOpensTheForm) {
    // The form is a widget and needs an application object, and this test has no fixture to create
    // one.
    collection::testing::EnsureApplication();
    collection::testing::MessageRecorder messages;
    TSearchHost search;
    search.Settings.OnlineServiceHost = "library.example";
    std::string steps;
    TOnlineSearchCommandHost command;
    // Captured by reference, so changing it later changes what the same host answers.
    bool enabled = false;
    command.OnlineEnabled = [&] { return enabled; };
    // The comma operator notes the step and then answers true, so the command goes on to the next
    // one.
    command.RequireOpenCollection = [&] { return steps += "open ", true; };
    command.ConfirmConnection = [&] { return steps += "confirm ", true; };
    command.ShowPreviewPage = [&] { steps += "preview "; };
    command.CloseEditPages = [&] { steps += "close "; };
    const auto runForm = [&](TfrmSearch& form) { steps += form.windowTitle().toStdString(); };

    RunOnlineSearch(command, search, nullptr, runForm);
    EXPECT_THAT(messages.Messages,
                ElementsAre("This collection is not online enabled (for search and publish). For a "
                            "list of collection templates visit library.example"));
    // The refusal comes before any other step: the user is not asked to open a collection or to
    // confirm a connection.
    EXPECT_EQ(steps, "");

    enabled = true;
    RunOnlineSearch(command, search, nullptr, runForm);
    // The steps are noted as they happen, so this text fixes their order. The form's title comes
    // last, when the form is run.
    EXPECT_EQ(steps, "open confirm preview close Search Koralind Online");
}

}  // namespace
}  // namespace koralind::online

/*
 * Runs TPublishController against the fake service and looks closely at single runs: the exact
 * request lines and bytes, the progress window in its closing pause, and a Cancel that outlives
 * its run. The expected document is built from the same tables with the submission functions, so
 * the comparison is about what the transmission does to the bytes, not about the document's
 * format. The windows are observed by zero-interval timers, since Publish returns only after the
 * progress window has closed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include "collection/install/database_access.h"
#include "online/publish/failed_records_window.h"
#include "online/publish/publish_command.h"
#include "online/publish/publish_progress_window.h"
#include "online/submission/submission_document.h"
#include "tests/collection/support/message_recorder.h"
#include "tests/online/support/collection_fixture.h"
#include "tests/online/support/fake_service_process.h"

namespace koralind::online {
namespace {

using testing::EventsOf;
using testing::TFakeServiceProcess;

// The service logs the received bytes as Base64 in its JSON events, so line breaks and non-ASCII
// bytes arrive here unchanged.
QByteArray Received(const QJsonObject& event) {
    return QByteArray::fromBase64(event.value("data64").toString().toLatin1());
}

QString ScreenshotPath(const char* name) {
    // Saving a picture does not create its folder; mkpath does, and also succeeds when the folder
    // is already there.
    QDir().mkpath(KORALIND_SCREENSHOT_DIR);
    return QString(KORALIND_SCREENSHOT_DIR "/") + name;
}

class PublishTransmissionTest : public testing::CollectionTest {
protected:
    // Closes the failed-records window a run leaves open, so that the next test does not find it
    // among the top-level widgets.
    ~PublishTransmissionTest() override { QApplication::closeAllWindows(); }

    // The callbacks refer to the fixture, so the controller must not outlive the test. The service
    // has to be running already, as its ports are read here.
    TPublishController Controller(TFakeServiceProcess& service) {
        return TPublishController({.OnlineServiceHost = "127.0.0.1",
                                   .HttpPort = service.HttpPort(),
                                   .LinePort = service.LinePort()},
                                  {.RequireOpenCollection = [] { return true; },
                                   .OpenCollection = [this] { return Target(); },
                                   .SaveCurrentRecord = [] {},
                                   .Account =
                                       [] {
                                           return TOnlineAccount{"collector", "s3cr&t wörd=x"};
                                       }});
    }
    // The temporary controller lives until the end of this statement, which is long enough because
    // Publish returns only after the run.
    void Publish(TFakeServiceProcess& service) { Controller(service).Publish(&mainWindow_); }

    // The document the run must send for item: built here from the same tables.
    std::string ExpectedDocument(std::int32_t itemId) {
        // Call this before the run, so that the expectation comes from the rows as the run will
        // find them.
        auto item = collection::NewQuery(
            *database_, "select * from StampItems where itemid=" + std::to_string(itemId));
        item->Open();
        auto listRows = collection::NewQuery(
            *database_, "select * from listdata where cid=5 and itemid=" + std::to_string(itemId));
        listRows->Open();
        return SubmissionStart("stamps") + SubmissionRecord(*item, *listRows) + SubmissionEnd();
    }

    collection::testing::MessageRecorder recorder_;
    QWidget mainWindow_;
};

// The values go as they stand, and the service receives exactly the bytes announced: the
// deletion message as a line (two more), the document as built, a bare LF of a list value
// included.
TEST_F(PublishTransmissionTest, RequestLinesAndBytesAreWhatWasAnnounced) {
    AddDeleted(kCid, 4);
    AddDeleted(kCid, 9);
    AddDeleted(kCid, 12);
    const std::int32_t itemId = AddRecord({.Title = "Penny Black", .Notes = "plate 1a\r\n"});
    // ItemID 1 is the record just added, the first in the database. The value holds a bare LF as
    // well as characters that need escaping.
    Exec(
        "insert into listdata (CID, FldName, ItemID, Column1) values (5, 'Owners', 1, "
        "'Ann\nBob & <Cy>')");
    const std::string document = ExpectedDocument(itemId);
    // Makes sure the expected document really holds the difficult value: "&" and "<" are escaped,
    // ">" and the LF stay as they are. Without this the comparison below could pass without
    // covering it.
    ASSERT_NE(document.find("Ann\nBob &amp; &lt;Cy>"), std::string::npos);

    TFakeServiceProcess service(folder_.Path().c_str(),
                                {QJsonObject{{"reply", "+OK"}}, QJsonObject{{"reply", "+OK"}}});
    Publish(service);
    const std::vector<QJsonObject> events = service.Stop();

    const std::vector<QJsonObject> requests = EventsOf(events, "line-request");
    ASSERT_EQ(requests.size(), 2u);
    // The size is 61 because the element has 59 characters and its CR LF adds two. The password
    // goes unescaped, with its "&" and "=".
    EXPECT_EQ(requests[0].value("request").toString().toStdString(),
              "userid=collector&password=s3cr&t wörd=x&tid=stamps&itemid=0&size=61");
    EXPECT_EQ(requests[1].value("request").toString().toStdString(),
              "userid=collector&password=s3cr&t wörd=x&tid=stamps&itemid=1&size=" +
                  std::to_string(document.size()));
    const std::vector<QJsonObject> received = EventsOf(events, "line-received");
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(Received(received[0]).toStdString(),
              "<CDeleted TID=\"stamps\" CID=\"5\" DELRECS=\"4,9,12\"></CDeleted>\r\n\r\n");
    // 61 announced bytes and the CR LF that ends the line.
    EXPECT_EQ(Received(received[0]).size(), 63);
    EXPECT_EQ(Received(received[1]).toStdString(), document);
    EXPECT_EQ(recorder_.Messages, std::vector<std::string>{});
    EXPECT_EQ(MarkedTitles(), "");
    EXPECT_EQ(Select("select itemid from deleted"), "");
}

// When every record went, the picture panel turns lime and stays so for half a second with the
// last transfer rate shown; then the window closes and the refused records are listed.
TEST_F(PublishTransmissionTest, TheRunEndsOnALimePanelAndListsTheRefusedRecords) {
    AddRecord({.Title = "Penny Black"});
    AddRecord({.Title = "Inverted Jenny"});
    TFakeServiceProcess service(
        folder_.Path().c_str(),
        {QJsonObject{{"reply", "+OK"}}, QJsonObject{{"reply", "-RECORDTOOLARGE"}}});
    QString speed;
    QTimer observer;
    QObject::connect(&observer, &QTimer::timeout, [&speed] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<TPublishProgressWindow*>(widget);
            // An empty speed means the panel has not been seen yet; after the first sighting the
            // remaining ticks of the pause do nothing.
            if (window == nullptr || !window->isVisible() || !speed.isEmpty()) continue;
            // Lime is pure green at full strength. Any other colour means the run has not reached
            // its closing pause.
            if (window->Panel2->palette().color(QPalette::Window) != QColor(0, 255, 0)) continue;
            speed = window->lblSpeed->text();
            // The count is of records processed, not accepted: the second one was refused and
            // still counts.
            EXPECT_EQ(window->lblcur->text(), "Processing record 2 of 2");
            EXPECT_TRUE(window->grab().save(ScreenshotPath("publish_progress_finished.png")));
        }
    });
    observer.start(0);
    Publish(service);
    observer.stop();

    // The text must match letter for letter, "tranfer" included. The rate has two decimals and is
    // padded on the left: "1.50" needs at least four blanks or digits before its "1". If the lime
    // panel was never seen, speed is empty and this fails.
    EXPECT_TRUE(QRegularExpression(R"(^Average tranfer rate [ \d]{4,}\d\.\d\d KB/Sec\.$)")
                    .match(speed)
                    .hasMatch())
        << speed.toStdString();
    TFailedRecordsWindow* failed = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The loop goes through all widgets without stopping early, so it also proves that the
        // progress window is gone while the list is open.
        if (auto* window = qobject_cast<TFailedRecordsWindow*>(widget);
            window && window->isVisible())
            failed = window;
        EXPECT_FALSE(qobject_cast<TPublishProgressWindow*>(widget) && widget->isVisible());
    }
    ASSERT_NE(failed, nullptr);
    ASSERT_EQ(failed->lbFailed->count(), 1);
    EXPECT_EQ(failed->lbFailed->item(0)->text(), "2 Inverted Jenny");
    EXPECT_EQ(failed->windowTitle(), "Records that failed publish");
    EXPECT_TRUE(failed->grab().save(ScreenshotPath("publish_failed_records.png")));
    // The refused record keeps its mark and would be sent again by the next run; the accepted one
    // has lost it.
    EXPECT_EQ(MarkedTitles(), "Inverted Jenny\n");
}

// Cancel pressed when nothing is left to stop (here during the closing pause) stays pressed; the
// next run starts without it.
TEST_F(PublishTransmissionTest, ACancelLeftFromAnEarlierRunDoesNotStopTheNext) {
    AddRecord({.Title = "Penny Black"});
    TFakeServiceProcess service(folder_.Path().c_str(),
                                {QJsonObject{{"reply", "+OK"}}, QJsonObject{{"reply", "+OK"}}});
    // One controller serves both runs, since the pressed Cancel is state it carries from one to
    // the next.
    TPublishController controller = Controller(service);
    QTimer observer;
    QObject::connect(&observer, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<TPublishProgressWindow*>(widget);
            // Waiting for the lime panel puts the click after the last transfer, when the record
            // has already been accepted.
            if (window && window->isVisible() &&
                window->Panel2->palette().color(QPalette::Window) == QColor(0, 255, 0))
                window->btnCancel->click();
        }
    });
    observer.start(0);
    controller.Publish(&mainWindow_);
    // Stopped before the second run, so that nothing presses Cancel during that one.
    observer.stop();
    // Shows that the first run really left the request behind; otherwise the second run would
    // prove nothing.
    ASSERT_TRUE(controller.CancelRequested());
    ASSERT_EQ(MarkedTitles(), "");

    // The first run cleared the mark, so without this the second would have nothing to send.
    Exec("update StampItems set kvModifiedSincePublish=true");
    controller.Publish(&mainWindow_);
    EXPECT_EQ(MarkedTitles(), "");
    const std::vector<QJsonObject> received = EventsOf(service.Stop(), "line-received");
    ASSERT_EQ(received.size(), 2u);
    // Equal counts show that the second document went out whole, not merely that it was begun.
    EXPECT_EQ(received[1].value("bytes"), received[1].value("announced"));
}

}  // namespace
}  // namespace koralind::online

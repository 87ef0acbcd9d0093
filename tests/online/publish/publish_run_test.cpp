/*
 * Runs TPublishController against a fake service process that answers from a script, once for each
 * scenario in a table. Each run starts from five records and some deleted rows, and is judged by
 * what remains in the database, the messages recorded, the failed-records window and the events
 * the service logged. Publish returns only when the run is over, so whatever must be seen or
 * pressed during it is done from a timer that fires inside the run's own event processing. The
 * service has to start before the controller is built, because the settings take their ports from
 * it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "online/publish/failed_records_window.h"
#include "online/publish/publish_command.h"
#include "online/publish/publish_exchange.h"
#include "online/publish/publish_progress_window.h"
#include "tests/collection/support/message_recorder.h"
#include "tests/online/support/collection_fixture.h"
#include "tests/online/support/fake_service_process.h"

namespace koralind::online {
namespace {

using testing::EventsOf;
using testing::TFakeServiceProcess;

// The ampersand, the blank and the non-ASCII letter are there because request lines carry the
// password unescaped.
constexpr const char* kPassword = "s3cr&t wörd";

QJsonObject Reply(const char* text) {
    return {{"reply", text}};
}

QJsonArray Repeated(const QJsonObject& entry, int times) {
    QJsonArray entries;
    for (int i = 0; i < times; ++i) entries.append(entry);
    return entries;
}

// Flattens one level: appending an array to a QJsonArray directly would nest it as a single entry,
// while the script is a flat list with one entry for each request.
QJsonArray Joined(std::initializer_list<QJsonArray> parts) {
    QJsonArray entries;
    for (const QJsonArray& part : parts) {
        for (const QJsonValue& entry : part) entries.append(entry);
    }
    return entries;
}

// The visible window of objectName, or nullptr.
template <typename Window>
Window* ShownWindow(const char* objectName) {
    // Both name and visibility must match, as a closed window can still be among the top-level
    // widgets. A match of another type than Window gives nullptr through the cast.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == objectName && widget->isVisible())
            return qobject_cast<Window*>(widget);
    }
    return nullptr;
}

enum class TDuringRun { Nothing, CancelInFirstDocument };

// One row of the table: the setup first, then the expected outcome. The defaults describe an
// ordinary run in which every mark is cleared and no message appears, so a scenario names only
// what differs. Designated initializers must keep the order of declaration, so a new field has to
// be placed where the existing rows can still name theirs in order.
struct TScenario {
    std::string name{};
    QJsonArray replies{};
    std::vector<std::int32_t> deleted{};  // item ids in the deleted table of collection 5
    bool marked = true;                   // the five records' kvModifiedSincePublish
    std::string userId = "collector";
    std::string password = kPassword;
    std::string host = "127.0.0.1";
    std::chrono::milliseconds timeOut{60000};
    bool confirmRedirect = true;
    TDuringRun duringRun = TDuringRun::Nothing;
    // Expected:
    std::string markedAfter{};   // titles still marked, one a line
    std::string deletedAfter{};  // item ids of collection 5 left in deleted, one a line
    std::vector<std::string> messages{};
    QStringList failed{};  // the entries of "Records that failed publish"; none: no window
    // Counts the deletion message and redirected attempts too: one deletion message and five
    // records make 6, five records with two redirects make 7.
    int requests = 0;      // request lines the service read
};

// GoogleTest finds this by argument lookup and prints the name when a scenario fails, instead of
// the raw bytes of the struct.
void PrintTo(const TScenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

// Each title ends in a line feed, the last one too, as in the query results it is compared with.
const std::string kAllMarked = "Stamp 1\nStamp 2\nStamp 3\nStamp 4\nStamp 5\n";

// The replies are used up in request order, and a refusal either ends the run or does not. After
// "-RECORDTOOLARGE" the next record is still sent, so all five are requested and only 2 and 4 stay
// marked. After "-EXCEEDEDLIMIT" to the second record nothing more is requested, so 2 to 5 stay
// marked after 2 requests. A refused deletion message keeps its rows in the deleted table, but the
// five records still go, which makes 6 requests.
const std::vector<TScenario>& Scenarios() {
    static const std::vector<TScenario> scenarios = {
        {.name = "AllOkWithDeletions",
         .replies = Repeated(Reply("+OK"), 6),
         .deleted = {4, 9, 12},
         .requests = 6},
        {.name = "TwoOfFiveTooLarge",
         .replies = {Reply("+OK"), Reply("-RECORDTOOLARGE"), Reply("+OK"), Reply("-RECORDTOOLARGE"),
                     Reply("+OK")},
         .markedAfter = "Stamp 2\nStamp 4\n",
         .failed = {"2 Stamp 2", "4 Stamp 4"},
         .requests = 5},
        {.name = "ExceededLimit",
         .replies = {Reply("+OK"), Reply("-EXCEEDEDLIMIT Your limit of 1 record is reached")},
         .markedAfter = "Stamp 2\nStamp 3\nStamp 4\nStamp 5\n",
         .messages = {" Your limit of 1 record is reached"},
         .requests = 2},
        {.name = "InvalidUser",
         .replies = {Reply("-INVALIDUSER Unknown user or wrong password")},
         .markedAfter = kAllMarked,
         .messages = {"Unknown user or wrong password"},
         .requests = 1},
        {.name = "UnknownReplyAfterBlankLines",
         .replies = {QJsonObject{{"before", "\r\n \t\r\n"},
                                 {"reply", "-ERR Closed for maintenance"}}},
         .markedAfter = kAllMarked,
         .messages = {" Closed for maintenance"},
         .requests = 1},
        {.name = "RedirectThenOk",
         .replies =
             Joined({{Reply("-REDIRECT localhost"), Reply("+OK"), Reply("-REDIRECT 127.0.0.1")},
                     Repeated(Reply("+OK"), 4)}),
         .messages = {RedirectQuestion("localhost")},
         .requests = 7},
        {.name = "RedirectDeclined",
         .replies = {Reply("-REDIRECT localhost")},
         .confirmRedirect = false,
         .markedAfter = kAllMarked,
         .messages = {RedirectQuestion("localhost")},
         .requests = 1},
        {.name = "TwoRedirects",
         .replies = {Reply("-REDIRECT 127.0.0.1"), Reply("-REDIRECT 127.0.0.1")},
         .markedAfter = kAllMarked,
         .messages = {"IRECT 127.0.0.1"},
         .requests = 2},
        {.name = "RedirectToAnInvalidHost",
         .replies = {Reply("-REDIRECT evil.example/<b>x</b>")},
         .markedAfter = kAllMarked,
         .messages = {"The online service redirected to a host name that is not valid."},
         .requests = 1},
        {.name = "CancelDuringADocument",
         .replies = Repeated(Reply("+OK"), 5),
         .duringRun = TDuringRun::CancelInFirstDocument,
         .markedAfter = kAllMarked,
         .requests = 1},
        {.name = "SilenceUntilTheTimeOut",
         .replies = {QJsonObject{{"silence", true}}},
         .timeOut = std::chrono::milliseconds(500),
         .markedAfter = kAllMarked,
         .messages = {"The online service at 127.0.0.1 did not answer within the time-out of 1 s."},
         .requests = 1},
        {.name = "DeletionSyncRefusedRunGoesOn",
         .replies = Joined({{Reply("-ERR Try again later")}, Repeated(Reply("+OK"), 5)}),
         .deleted = {4, 9, 12},
         .deletedAfter = "4\n9\n12\n",
         .messages = {" Try again later"},
         .requests = 6},
        {.name = "NothingMarkedNothingDeleted", .marked = false, .markedAfter = "", .requests = 0},
        {.name = "EmptyUserId",
         .deleted = {4},
         .userId = "",
         .markedAfter = kAllMarked,
         .deletedAfter = "4\n",
         .messages = {kNoUserIdMessage},
         .requests = 0},
        {.name = "UserIdWithALineBreak",
         .deleted = {4},
         .userId = "collector\r\nuserid=other",
         .markedAfter = kAllMarked,
         .deletedAfter = "4\n",
         .messages = {kUnsendableAccountMessage},
         .requests = 0},
        {.name = "PasswordWithANul",
         .password = std::string("s3cr\0t", 6),
         .markedAfter = kAllMarked,
         .messages = {kUnsendableAccountMessage},
         .requests = 0},
        {.name = "NoServiceSet",
         .host = "",
         .markedAfter = kAllMarked,
         .messages = {kNoServiceMessage},
         .requests = 0},
    };
    return scenarios;
}

class PublishRunTest : public testing::CollectionTest,
                       public ::testing::WithParamInterface<TScenario> {
protected:
    // The failed-records window is still open when Publish returns; left open, it would be found
    // by ShownWindow in the next scenario.
    ~PublishRunTest() override { QApplication::closeAllWindows(); }

    // Runs fn at every point the run processes window messages, until StopWatching.
    void WhileRunning(std::function<void()> fn) {
        // Call this once in a test: each call adds a connection, and earlier functions would go on
        // running beside the new one.
        QObject::connect(&observer_, &QTimer::timeout, std::move(fn));
        // An interval of 0 makes the timer fire whenever the event loop has nothing else waiting.
        observer_.start(0);
    }
    void StopWatching() { observer_.stop(); }

    QTimer observer_;
};

TEST_P(PublishRunTest, MarksDeletedRowsAndMessagesFollowTheReplies) {
    const TScenario& scenario = GetParam();
    // Records are added in this order to get item ids 1 to 5, which the failed entries such as "2
    // Stamp 2" rely on.
    for (int i = 1; i <= 5; ++i)
        AddRecord({.Title = "Stamp " + std::to_string(i), .Marked = scenario.marked});
    for (const std::int32_t itemId : scenario.deleted) AddDeleted(kCid, itemId);
    AddDeleted(6, 99);  // another collection's deletion never goes

    TFakeServiceProcess service(folder_.Path().c_str(), scenario.replies);
    TOnlineSettings settings{.OnlineServiceHost = scenario.host,
                             .HttpPort = service.HttpPort(),
                             .LinePort = service.LinePort(),
                             .TimeOut = scenario.timeOut};
    int saves = 0;
    TPublishController controller(
        settings, {.RequireOpenCollection = [] { return true; },
                   .OpenCollection = [this] { return Target(); },
                   .SaveCurrentRecord = [&saves] { ++saves; },
                   .Account =
                       [&scenario] {
                           return TOnlineAccount{scenario.userId, scenario.password};
                       }});
    collection::testing::MessageRecorder recorder;
    recorder.Answer = scenario.confirmRedirect;

    QWidget mainWindow;
    auto* edit = new QLineEdit(&mainWindow);
    mainWindow.show();
    bool sawRun = false;
    // The function captures locals of the test by reference, so StopWatching comes right after
    // Publish.
    WhileRunning([&] {
        auto* window = ShownWindow<TPublishProgressWindow>("frmPublish");
        // The timer may also fire before the progress window appears or once it has closed.
        if (window == nullptr) return;
        // These checks belong to the first tick that finds the window; later ticks skip them.
        if (!sawRun) {
            sawRun = true;
            // The main window takes no input while the run goes, a second start is ignored,
            // and the run's own window stays usable.
            EXPECT_FALSE(mainWindow.isEnabled());
            QTest::keyClick(edit, Qt::Key_X);
            EXPECT_EQ(edit->text(), "");
            EXPECT_TRUE(window->btnCancel->isEnabled());
            const std::size_t messagesBefore = recorder.Messages.size();
            // This call is made from inside the outer Publish, so it meets a run in progress and
            // must return without a message or a second run.
            controller.Publish(&mainWindow);
            EXPECT_EQ(recorder.Messages.size(), messagesBefore);
        }
        // The record's progress bar is visible only while a document is on its way, so the click
        // lands in the middle of a transfer. The timer can fire again before the run reacts, and
        // pressing Cancel twice does no harm.
        if (scenario.duringRun == TDuringRun::CancelInFirstDocument && window->pbrec->isVisible()) {
            // A result of 0 from rfind with position 0 means that the text starts with this
            // prefix; the size after it is left open.
            EXPECT_EQ(
                window->lblStatus->text().toStdString().rfind("Transmitting record. Size: ", 0),
                0u);
            QDir().mkpath(KORALIND_SCREENSHOT_DIR);
            window->grab().save(KORALIND_SCREENSHOT_DIR "/publish_progress_transmitting.png");
            QTest::mouseClick(window->btnCancel, Qt::LeftButton);
        }
    });
    controller.Publish(&mainWindow);
    StopWatching();

    // The run must put back what it changed, whether it ended normally, by refusal or by Cancel:
    // the flag is down and the main window takes input again.
    EXPECT_FALSE(controller.Publishing());
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_EQ(MarkedTitles(), scenario.markedAfter);
    EXPECT_EQ(Select("select itemid from deleted where cid=5"), scenario.deletedAfter);
    EXPECT_EQ(Select("select itemid from deleted where cid=6"), "99\n");
    EXPECT_EQ(recorder.Messages, scenario.messages);
    for (const std::string& message : recorder.Messages)
        EXPECT_EQ(message.find("s3cr&t"), std::string::npos) << "the password is never shown";

    auto* failedWindow = ShownWindow<TFailedRecordsWindow>("frmFailedPub");
    // The window must exist exactly when entries are expected, so a run without refused records
    // must not open an empty one.
    ASSERT_EQ(failedWindow != nullptr, !scenario.failed.isEmpty());
    if (failedWindow != nullptr) {
        QStringList entries;
        for (int i = 0; i < failedWindow->lbFailed->count(); ++i)
            entries.append(failedWindow->lbFailed->item(i)->text());
        EXPECT_EQ(entries, scenario.failed);
    }

    const std::vector<QJsonObject> events = service.Stop();
    const std::vector<QJsonObject> requests = EventsOf(events, "line-request");
    EXPECT_EQ(static_cast<int>(requests.size()), scenario.requests);
    // Every document that got "+OK" arrived whole: the bytes the service counted are the size the
    // request announced (a deletion message, sent as a line, has two more).
    std::map<int, QString> replies;
    // Replies are looked up by connection, as the run opens a new one for each request.
    for (const QJsonObject& reply : EventsOf(events, "line-reply"))
        replies[reply.value("connection").toInt()] = reply.value("reply").toString();
    for (const QJsonObject& received : EventsOf(events, "line-received")) {
        const int connection = received.value("connection").toInt();
        // Connections are numbered from 1 and requests are listed in the same order, so connection
        // 3 belongs to requests[2].
        const QString request =
            requests.at(static_cast<std::size_t>(connection - 1)).value("request").toString();
        const qint64 announced = received.value("announced").toInteger();
        const qint64 bytes = received.value("bytes").toInteger();
        // A document is sent only after "+OK"; any other reply must leave the byte count at 0. A
        // connection without a recorded reply gives an empty string here and falls under the same
        // rule.
        if (replies[connection] != "+OK") {
            EXPECT_EQ(bytes, 0) << request.toStdString();
        } else if (request.contains("&itemid=0&")) {
            // Item id 0 marks the deletion message. The two extra bytes are the CR LF that ends it
            // as a line and is not part of the announced size.
            EXPECT_EQ(bytes, announced + 2) << request.toStdString();
        } else if (scenario.duringRun == TDuringRun::CancelInFirstDocument) {
            // Cancel must cut the document short: some bytes have gone, but not all that were
            // announced. That is why the record stays marked although the service answered "+OK".
            EXPECT_GT(bytes, 0);
            EXPECT_LT(bytes, announced);
        } else {
            EXPECT_EQ(bytes, announced) << request.toStdString();
        }
    }
    // One save for the whole run, however many records it sends. Runs that end before the first
    // request are not held to it.
    if (scenario.requests > 0) {
        EXPECT_EQ(saves, 1) << "the record being edited is saved before the run";
    }
}

// The name becomes part of the test's name, so it must be unique in the table and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Scenarios, PublishRunTest, ::testing::ValuesIn(Scenarios()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace koralind::online

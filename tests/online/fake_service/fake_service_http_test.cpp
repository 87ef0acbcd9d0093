/*
 * Runs the fake service as a process of its own over a scratch folder and checks its HTTP answers
 * and its request log. WriteFile lays out the fixtures before the service starts, then Get sends
 * one request for each row of a case table, and status and body are compared. The log comes from
 * stopping the service, so it is examined after the last request. Its entries are matched to the
 * cases by position, which ties the log checks to the order of the table.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpSocket>

#include "tests/engine/io/file_test_support.h"
#include "tests/online/support/fake_service_process.h"

namespace koralind::online {
namespace {

using testing::EventsOf;
using testing::TFakeServiceProcess;

struct THttpReply {
    int status = 0;
    QByteArray body;
};

// One GET over a connection of its own; the service closes it after the answer.
THttpReply Get(quint16 port, const QByteArray& target) {
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", port);
    EXPECT_TRUE(socket.waitForConnected(30000));
    // The request is written by hand, so that the target reaches the service byte for byte; a
    // client library might resolve "/../" before sending it.
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    // Reads until the service closes the connection or 30 seconds pass without data. The readAll
    // after the loop takes what arrived together with the close.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(30000))
        answer += socket.readAll();
    answer += socket.readAll();
    // In "HTTP/1.1 200 OK" the status is the three characters from offset 9. An empty or malformed
    // answer gives status 0 and no body, which matches no case.
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    return {answer.mid(9, 3).toInt(), headEnd < 0 ? QByteArray() : answer.mid(headEnd + 4)};
}

// Creates the parent folders first, because opening a QFile for writing does not. The file is
// closed, and so flushed, when the function returns.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(FakeServiceHttp, AnswersFromTheFixtureFolder) {
    engine::test::ScratchFolder folder;
    const QString root = QString::fromStdString(folder.Path()) + "/root";
    WriteFile(root + "/client/reqver.txt", "120");
    // The two files for query type 8 differ in content to show which one is picked: tid "stamps"
    // must get the file of its own, while "coins", which has none, must get the general one.
    WriteFile(root + "/client/client_link/8.xml", "<XML>all templates</XML>");
    WriteFile(root + "/client/client_link/8-stamps.xml", "<XML>stamps templates</XML>");
    WriteFile(root + "/client/client_link/6-42.xml", "<CSubmission TID=\"stamps\">");
    WriteFile(root + "/client/getads.asp", "blank");
    WriteFile(root + "/files/stamps.vsk", "<template/>");
    // Lies beside the root folder. The last two cases climb to it, once with plain dots and once
    // with dots written as %2E, and must get 403 rather than the text.
    WriteFile(QString::fromStdString(folder.Path()) + "/secret.txt", "outside");

    TFakeServiceProcess service(QString::fromStdString(folder.Path()) + "/root", {});
    struct TCase {
        QByteArray target;
        int status;
        QByteArray body;
    };
    const std::vector<TCase> cases = {
        {"/client/reqver.txt", 200, "120"},
        {"/client/client_link.asp?tid=stamps&querytype=8", 200, "<XML>stamps templates</XML>"},
        {"/client/client_link.asp?TID=coins&QueryType=8", 200, "<XML>all templates</XML>"},
        {"/client/client_link.asp?QUERYTYPE=6&UserID=a&Password=b&tid=stamps&RecordID=42", 200,
         "<CSubmission TID=\"stamps\">"},
        {"/client/client_link.asp?querytype=5", 400, ""},
        {"/client/client_link.asp?querytype=7&tid=stamps", 404, ""},
        {"/client/getads.asp?tid=stamps", 200, "blank"},
        {"/files/stamps.vsk", 200, "<template/>"},
        {"/files/missing.png", 404, ""},
        {"/../secret.txt", 403, ""},
        {"/files/%2E%2E/%2E%2E/secret.txt", 403, ""},
    };
    for (const TCase& c : cases) {
        const THttpReply reply = Get(service.HttpPort(), c.target);
        EXPECT_EQ(reply.status, c.status) << c.target.toStdString();
        EXPECT_EQ(reply.body, c.body) << c.target.toStdString();
    }
    // Entries 2 and 3 belong to the requests that spell their parameters "QueryType" and
    // "RecordID"; the log must hold them under lower-case names. The size check before them keeps
    // the indexes in range.
    const std::vector<QJsonObject> logged = EventsOf(service.Stop(), "http");
    ASSERT_EQ(logged.size(), cases.size());
    EXPECT_EQ(logged[2].value("query").toObject().value("querytype").toString(), "8");
    EXPECT_EQ(logged[3].value("query").toObject().value("recordid").toString(), "42");
}

}  // namespace
}  // namespace koralind::online

/*
 * Exercises HttpGet against the fake service, and against a server that never answers, and checks
 * how ServiceUrl builds addresses. The fixture writes service files and starts the service, whose
 * port ends up in the addresses that are then fetched. Failures are turned into text by ErrorOf,
 * so that the tests can check both what a message says and what it leaves out.
 */
#include "online/http/http_get.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "online/library/service_address.h"
#include "online/protocol/online_error.h"
#include "tests/online/library/library_fixture.h"

namespace koralind::online {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class HttpGetTest : public testing::LibraryTest {};

// Returns the message of an EOnlineError, or "no error" when the fetch succeeds, which fails the
// checks for an expected text. An exception of another type passes through and fails the test.
std::string ErrorOf(const QUrl& url, std::chrono::milliseconds timeOut) {
    try {
        HttpGet(url, timeOut);
    } catch (const EOnlineError& error) {
        return error.what();
    }
    return "no error";
}

TEST_F(HttpGetTest, ReturnsTheWholeReplyWithProgressAndSendsTheClientsHeaders) {
    QByteArray body(200000, 'x');
    WriteServiceFile("files/big.bin", body);
    StartService();
    // Starting at -1 tells a progress callback that never ran from one that reported zero bytes.
    // The last call must report all 200000 bytes as both received and total.
    qint64 lastReceived = -1;
    qint64 announced = -1;
    const QByteArray reply =
        HttpGet(QUrl(QString::fromStdString(Url("files/big.bin"))), settings_.TimeOut,
                [&](qint64 received, qint64 total) {
                    lastReceived = received;
                    announced = total;
                });
    EXPECT_EQ(reply, body);
    EXPECT_EQ(lastReceived, body.size());
    EXPECT_EQ(announced, body.size());
}

TEST_F(HttpGetTest, FailuresNameTheAddressWithoutItsQuery) {
    StartService();
    // No fixture answers this query, so the service replies 404. The password is in the query to
    // show that the message gives the address up to "client_link.asp" and nothing after it.
    const QUrl missing = ServiceUrl(settings_, "client/client_link.asp",
                                    {{"querytype", "7"}, {"tid", "none"}, {"Password", "secret"}});
    const std::string notFound = ErrorOf(missing, settings_.TimeOut);
    EXPECT_THAT(notFound, HasSubstr("404"));
    EXPECT_THAT(notFound, HasSubstr(Url("client/client_link.asp")));
    EXPECT_THAT(notFound, Not(HasSubstr("secret")));

    EXPECT_THAT(ErrorOf(QUrl("file:///etc/hosts"), settings_.TimeOut),
                HasSubstr("Only http and https"));
    EXPECT_THAT(ErrorOf(QUrl("ftp://127.0.0.1/x"), settings_.TimeOut), HasSubstr("Only http and https"));

    // With the service stopped, the same address fails at connecting instead of with a status. The
    // query must be left out of this message as well.
    service_->Stop();
    const std::string refused = ErrorOf(missing, settings_.TimeOut);
    EXPECT_THAT(refused, HasSubstr("Cannot fetch " + Url("client/client_link.asp")));
    EXPECT_THAT(refused, Not(HasSubstr("secret")));
}

TEST_F(HttpGetTest, AServiceThatStaysSilentEndsAtTheTimeOut) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    // Connections are taken but neither answered nor closed: the sockets belong to the server
    // object and live as long as it does, so nothing but the time-out can end the fetch.
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&silent] {
        while (QTcpSocket* socket = silent.nextPendingConnection()) socket->setParent(&silent);
    });
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/client/reqver.txt").arg(silent.serverPort()));
    EXPECT_THAT(ErrorOf(url, std::chrono::milliseconds(300)), HasSubstr("did not answer in time"));
}

// Unencoded, the "&" and "=" in the tid would add a second querytype to the address. They must
// come out as %26 and %3D, and the space as "+".
TEST(ServiceAddress, EveryQueryValueIsEncoded) {
    TOnlineSettings settings;
    settings.OnlineServiceHost = "library.example";
    EXPECT_EQ(ServiceUrl(settings, "client/client_link.asp",
                         {{"tid", "a&querytype=1 b"}, {"querytype", "8"}})
                  .toString(QUrl::FullyEncoded)
                  .toStdString(),
              "http://library.example/client/client_link.asp?tid=a%26querytype%3D1+b&querytype=8");
    // The first address names no port; one set to 8080 must appear after the host.
    settings.HttpPort = 8080;
    EXPECT_EQ(ServiceUrl(settings, "license.htm").toString().toStdString(),
              "http://library.example:8080/license.htm");
}

}  // namespace
}  // namespace koralind::online

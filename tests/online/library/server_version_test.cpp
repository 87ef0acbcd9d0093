/*
 * Checks how the required version sent by the service is compared with the program's own, and when
 * the answer is asked for again. The service returns a small text file whose number is in
 * hundredths, and the check returns true, returns false with a message, or throws EOnlineError.
 * Asking twice and counting requests reveals what is remembered.
 */
#include "online/library/server_version.h"

#include <gtest/gtest.h>

#include "online/protocol/online_error.h"
#include "tests/online/library/library_fixture.h"

namespace koralind::online {
namespace {

class ServerVersionTest : public testing::LibraryTest {};

TEST_F(ServerVersionTest, RequiredVersionRepliesDecideAndCacheTheCheck) {
    struct TCase {
        QByteArray reply;
        bool namesHost;
        bool passes;
        int requestsForTwoChecks;  // a pass against a requirement is remembered
        std::string message;
    };
    // A reply of 125 is shown as 1.25 and 130 as 1.3, against the program's 1.2. An equal or lower
    // requirement passes and is cached, so two checks cost one request. An empty reply or 0 sets
    // no requirement: it passes but is asked for again, as is a refusal.
    const std::vector<TCase> cases = {
        {"120", false, true, 1, ""},
        {"120\r\n", false, true, 1, ""},
        {"95", true, true, 1, ""},
        {"", false, true, 2, ""},
        {"0", false, true, 2, ""},
        {"125", false, false, 2,
         "The server indicates that for online actions you must be using at least version 1.25 "
         "of Koralind. Your current version is 1.2"},
        {"130", true, false, 2,
         "The server indicates that for online actions you must be using at least version 1.3 "
         "of Koralind. Your current version is 1.2 Check 127.0.0.1 for a newer version."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        WriteServiceFile("client/reqver.txt", c.reply);
        StartService();
        // The recorder is shared by all cases, so messages from the previous one must go first.
        messages_.Messages.clear();
        TServerVersionCheck check(settings_, c.namesHost);
        EXPECT_EQ(check.CheckServerVersion(), c.passes);
        EXPECT_EQ(check.CheckServerVersion(), c.passes);
        EXPECT_EQ(RequestsFor(HttpRequests(), "/client/reqver.txt"), c.requestsForTwoChecks);
        if (c.message.empty()) {
            EXPECT_TRUE(messages_.Messages.empty());
        } else {
            // A refusal is reported on both checks, not just the first.
            EXPECT_EQ(messages_.Messages, std::vector<std::string>(2, c.message));
        }
    }
}

TEST_F(ServerVersionTest, AReplyThatIsNoNumberIsAnError) {
    // "12a" shows that a leading number is not enough, and "nan" that a word some number parsers
    // accept is still refused.
    for (const QByteArray& reply : {QByteArray("abc"), QByteArray("12a"), QByteArray("nan")}) {
        WriteServiceFile("client/reqver.txt", reply);
        StartService();
        TServerVersionCheck check(settings_, false);
        EXPECT_THROW(check.CheckServerVersion(), EOnlineError) << reply.toStdString();
        service_->Stop();
    }
}

TEST_F(ServerVersionTest, AnUnreachableServiceIsAnError) {
    // Starting the service first gives the settings a real port, so the failure comes from the
    // connection and not from missing settings.
    StartService();
    service_->Stop();  // the port is closed now
    TServerVersionCheck check(settings_, false);
    EXPECT_THROW(check.CheckServerVersion(), EOnlineError);
}

}  // namespace
}  // namespace koralind::online

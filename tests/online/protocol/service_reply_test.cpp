/*
 * Feeds literal reply lines to TServiceReply and TrimReplyLine, and checks the kind read from the
 * first word and the text cut out for display. Both are pure string work, so no service runs here.
 */
#include "online/protocol/service_reply.h"

#include <gtest/gtest.h>

namespace koralind::online {
namespace {

// The shown texts are cut at fixed characters, as the service's peers have always read them.
TEST(ServiceReply, FirstWordDecidesAndTheShownTextIsCutWhereThePeersCutIt) {
    struct TCase {
        std::string reply;
        TReplyKind kind;
        std::string shown;
    };
    const std::vector<TCase> cases = {
        {"+OK", TReplyKind::Ok, ""},
        {"+OK go ahead", TReplyKind::Ok, ""},
        {"-RECORDTOOLARGE", TReplyKind::RecordTooLarge, ""},
        {"-EXCEEDEDLIMIT You have published 500 records", TReplyKind::ExceededLimit,
         " You have published 500 records"},
        {"-INVALIDUSER Unknown user or wrong password", TReplyKind::InvalidUser,
         "Unknown user or wrong password"},
        {"-ERR Server busy", TReplyKind::Other, " Server busy"},
        {"+ok", TReplyKind::Other, ""},
        {"+OKAY", TReplyKind::Other, "Y"},
        {"-ERR été", TReplyKind::Other, " été"},
        {"ÄÖÜ€ab", TReplyKind::Other, "ab"},
    };
    for (const TCase& c : cases) {
        const TServiceReply reply{c.reply};
        EXPECT_EQ(reply.Kind(), c.kind) << c.reply;
        // From counts characters from 1, not bytes: in "+OKAY" position 5 is "Y", and in "ÄÖÜ€ab"
        // the four multi-byte characters count as four, leaving "ab". In "-ERR Server busy"
        // position 5 is the blank, so it stays in the text.
        EXPECT_EQ(reply.Kind() == TReplyKind::Other ? reply.From(5) : reply.ShownText(), c.shown)
            << c.reply;
    }
    EXPECT_EQ(TServiceReply{"-REDIRECT backup.example.org"}.Kind(), TReplyKind::Redirect);
    EXPECT_EQ(TServiceReply{"-REDIRECT backup.example.org"}.RedirectHost(), "backup.example.org");
}

TEST(ServiceReply, TrimmingDropsBlanksAndControlCharactersAtBothEnds) {
    EXPECT_EQ(TrimReplyLine(" \t\x01+OK \r"), "+OK");
    // A line of nothing but dropped characters comes back empty.
    EXPECT_EQ(TrimReplyLine("\r"), "");
    EXPECT_EQ(TrimReplyLine("-ERR a  b"), "-ERR a  b");
}

}  // namespace
}  // namespace koralind::online

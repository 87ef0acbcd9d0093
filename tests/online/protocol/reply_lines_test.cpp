/*
 * Checks that service replies are cut out of a byte stream correctly however the bytes are split.
 * RepliesOf feeds the pieces in order, drains the finished lines after each, and finally takes
 * what remains when the connection closes.
 */
#include "online/protocol/reply_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace koralind::online {
namespace {

// The replies the pieces give as they arrive, then, "closed:" marked, what the closed connection
// leaves.
std::vector<std::string> RepliesOf(const std::vector<std::string>& pieces) {
    TReplyLines lines;
    std::vector<std::string> replies;
    for (const std::string& piece : pieces) {
        lines.Append(piece);
        // One piece can complete several lines, so replies are taken until none is ready.
        while (const std::optional<TServiceReply> reply = lines.TakeReply())
            replies.push_back(reply->Text);
    }
    if (const std::optional<TServiceReply> last = lines.TakeLast())
        replies.push_back("closed:" + last->Text);
    return replies;
}

TEST(ReplyLines, LinesAreTakenWhateverPiecesTheBytesArriveIn) {
    struct TCase {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<std::string> replies;
    };
    // In the split case the first two pieces yield nothing; the line feed opening the third
    // completes "-REDIRECT host", and the same piece also brings "+OK". Blanks around a line are
    // trimmed.
    const std::vector<TCase> cases = {
        {"one line", {"+OK\r\n"}, {"+OK"}},
        {"a line end split from its line", {"-REDIRECT h", "ost\r", "\n+OK\r\n"},
         {"-REDIRECT host", "+OK"}},
        {"empty and blank lines are no replies", {"\r\n \t\r\n\n-ERR busy \r\n"}, {"-ERR busy"}},
        {"a last line without its end", {"+OK\r\n-ERR down"}, {"+OK", "closed:-ERR down"}},
        {"blanks after the last line end", {"+OK\r\n \r"}, {"+OK"}},
        {"nothing", {}, {}},
    };
    for (const TCase& c : cases) EXPECT_EQ(RepliesOf(c.pieces), c.replies) << c.name;
}

TEST(ReplyLines, NothingIsLeftOnceTheLastLineIsTaken) {
    TReplyLines lines;
    lines.Append("-ERR x");
    // Without a line end the text is not yet a reply, and asking for one must not consume it.
    EXPECT_FALSE(lines.TakeReply());
    ASSERT_TRUE(lines.TakeLast());
    EXPECT_FALSE(lines.TakeLast());
}

}  // namespace
}  // namespace koralind::online

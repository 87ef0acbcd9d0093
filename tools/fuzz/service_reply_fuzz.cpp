// libFuzzer harness of the publishing service's replies: the bytes a connection delivers go, in
// pieces, through the reply lines the line protocol's client reads, and each reply through what
// the publish run asks of it (its kind, the text shown, a redirect's host and whether that host
// may be connected to). Nothing here raises; a crash, a sanitizer report, an exception, or a reply
// that is empty, keeps a line end or untrimmed blanks, or shows a text that is not its tail, is a
// fault.
//
// Input: byte 0 sets the size of the pieces the bytes arrive in (1 to 256); the rest is what the
// service sends.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "online/protocol/reply_lines.h"
#include "online/publish/publish_exchange.h"

namespace {

using namespace koralind::online;

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void Check(const TServiceReply& reply) {
    const std::string& text = reply.Text;
    if (text.empty() || text.find('\n') != std::string::npos) std::abort();
    if (static_cast<unsigned char>(text.front()) <= ' ' ||
        static_cast<unsigned char>(text.back()) <= ' ')
        std::abort();
    if (!EndsWith(text, reply.ShownText())) std::abort();
    if (reply.Kind() == TReplyKind::Redirect) {
        const std::string host = reply.RedirectHost();
        if (!EndsWith(text, host)) std::abort();
        // A host the client would connect to holds nothing that could end the request line.
        if (IsValidRedirectHost(host) && !FitsRequestLine(host)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = std::size_t{data[0]} + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    TReplyLines lines;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        lines.Append(bytes.substr(at, piece));
        while (const std::optional<TServiceReply> reply = lines.TakeReply()) Check(*reply);
    }
    if (const std::optional<TServiceReply> last = lines.TakeLast()) Check(*last);
    if (lines.TakeReply() || lines.TakeLast()) std::abort();
    return 0;
}

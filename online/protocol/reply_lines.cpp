/*
 * Cuts the service's byte stream into trimmed replies, holding bytes back until an LF completes
 * their line.
 */
#include "online/protocol/reply_lines.h"

#include <utility>

namespace koralind::online {

std::optional<TServiceReply> TReplyLines::TakeReply() {
    std::size_t lineEnd;
    while ((lineEnd = received_.find('\n')) != std::string::npos) {
        std::string trimmed = TrimReplyLine(std::string_view(received_).substr(0, lineEnd));
        // Erased even when blank: "\r\n+OK\r\n-E" gives "+OK" and leaves "-E".
        received_.erase(0, lineEnd + 1);
        if (!trimmed.empty()) return TServiceReply{std::move(trimmed)};
    }
    return std::nullopt;
}

// Takes the whole buffer as one line, so call it only after TakeReply has found nothing.
std::optional<TServiceReply> TReplyLines::TakeLast() {
    std::string last = TrimReplyLine(received_);
    received_.clear();
    if (last.empty()) return std::nullopt;
    return TServiceReply{std::move(last)};
}

}  // namespace koralind::online

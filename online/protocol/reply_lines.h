#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "online/protocol/service_reply.h"

namespace koralind::online {

// The reply lines of the publishing service as its bytes arrive, in pieces of any size. A line
// ends at LF; blanks and control characters at both ends (the CR among them) are trimmed off
// (TrimReplyLine), and a line that is empty once trimmed is no reply.
class TReplyLines {
public:
    void Append(std::string_view bytes) { received_.append(bytes); }
    // The next reply of a complete line, or none while no complete line holds one.
    std::optional<TServiceReply> TakeReply();
    // Once the connection has closed: the text after the last line end when it holds a reply.
    // Empties the buffer.
    std::optional<TServiceReply> TakeLast();

private:
    std::string received_;
};

}  // namespace koralind::online

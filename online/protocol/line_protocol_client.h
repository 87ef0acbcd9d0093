#pragma once

#include <QTcpSocket>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "online/protocol/reply_lines.h"
#include "online/protocol/service_reply.h"

namespace koralind::online {

// One connection of the publishing protocol: text lines ended by CR LF both ways. Every call
// blocks the calling thread, as the run it serves does, but never longer than the time-out: a
// connect, a write or a reply that takes longer raises EOnlineError, as does a refused or broken
// connection. Error texts name the host, never what was sent (the request line carries the
// account's password).
class TLineProtocolClient {
public:
    explicit TLineProtocolClient(std::chrono::milliseconds timeout) : timeout_(timeout) {}

    void Connect(const std::string& host, std::uint16_t port);
    // text and CR LF.
    void WriteLine(std::string_view text);
    // bytes exactly as they stand.
    void Write(std::string_view bytes);
    // The first line the service sends that is not empty once trimmed (TrimReplyLine); a
    // connection closed after a last line without line end gives that line.
    TServiceReply ReadReply();
    void Disconnect();

    const std::string& Host() const { return host_; }

private:
    [[noreturn]] void RaiseTimeOut() const;

    std::chrono::milliseconds timeout_;
    std::string host_;
    QTcpSocket socket_;
    TReplyLines received_;
};

}  // namespace koralind::online

/*
 * Opens an exchange with the service: builds the request line, sends it and follows one redirect.
 * OpenExchange checks a redirect's host itself, but not the values in the request line; callers
 * must pass those through FitsRequestLine first.
 */
#include "online/publish/publish_exchange.h"

#include <QString>

#include "collection/common/prompts.h"
#include "online/protocol/online_error.h"

namespace koralind::online {

// User "ann", password "x", template "7", item "0" and size 120 give
// "userid=ann&password=x&tid=7&itemid=0&size=120".
std::string RequestLine(const TOnlineAccount& account, std::string_view templateId,
                        std::string_view itemId, std::size_t size) {
    std::string line = "userid=" + account.UserId + "&password=" + account.Password + "&tid=";
    line += templateId;
    line += "&itemid=";
    line += itemId;
    line += "&size=" + std::to_string(size);
    return line;
}

bool FitsRequestLine(std::string_view text) {
    // The length 3 is needed because a plain literal would end at its NUL, and a NUL in text would
    // then pass.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool IsValidRedirectHost(std::string_view host) {
    if (host.empty()) return false;
    for (const char c : host) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':';
        if (!allowed) return false;
    }
    return true;
}

std::string RedirectQuestion(std::string_view host) {
    return "The online service sends this upload on to the host \"" + std::string(host) +
           "\". Your Koralind online user id and password go with it. Connect to that host?";
}

std::optional<TServiceReply> OpenExchange(TLineProtocolClient& client,
                                          const TOnlineSettings& settings,
                                          const std::string& requestLine,
                                          const std::function<void(const char*)>& showStatus) {
    client.Connect(settings.OnlineServiceHost, settings.LinePort);
    client.WriteLine(requestLine);
    TServiceReply reply = client.ReadReply();
    if (reply.Kind() != TReplyKind::Redirect) return reply;

    showStatus("Server Redirect");
    // Closed before the checks and the question, so the first connection is not held open
    // meanwhile and a refusal leaves the client unconnected.
    client.Disconnect();
    // A bare "-REDIRECT" gives an empty host, which the check below refuses.
    const std::string host = reply.RedirectHost();
    if (!IsValidRedirectHost(host)) {
        throw EOnlineError("The online service redirected to a host name that is not valid.");
    }
    // Compares the text only, ignoring case: the same machine under another name or by its address
    // still brings the question.
    const bool sameHost =
        QString::fromStdString(host).compare(QString::fromStdString(settings.OnlineServiceHost),
                                             Qt::CaseInsensitive) == 0;
    if (!sameHost && !collection::Confirm(RedirectQuestion(host))) return std::nullopt;
    // A ":" in host belongs to an IPv6 address and never names a port; the port stays LinePort.
    client.Connect(host, settings.LinePort);
    client.WriteLine(requestLine);
    return client.ReadReply();
}

}  // namespace koralind::online

#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "online/online_settings.h"
#include "online/protocol/line_protocol_client.h"
#include "online/protocol/service_reply.h"

namespace koralind::online {

// The request line that opens every exchange of publishing, values as they stand (the service
// reads them unencoded): userid=…&password=…&tid=…&itemid=…&size=…
std::string RequestLine(const TOnlineAccount& account, std::string_view templateId,
                        std::string_view itemId, std::size_t size);

// Whether text can go into the request line: a CR, LF or NUL would end it early and let the rest
// pass as a line of its own.
bool FitsRequestLine(std::string_view text);

// Whether a host a redirect names may be connected to: letters, digits, ".", "-" and ":" only
// (a name, an IPv4 or an IPv6 address), not empty.
bool IsValidRedirectHost(std::string_view host);

// What the user is asked before a redirect to a host other than the configured one: the
// request line carries the password.
std::string RedirectQuestion(std::string_view host);

// One exchange: connects to the service, writes the request line and reads the reply; a
// "-REDIRECT host" is followed once (status "Server Redirect", the same request line to host on
// the line port), a second one comes back as it is, for the caller to treat as an unknown
// reply. A redirect to a host that is not valid raises EOnlineError; one to another host than
// the configured one needs the user's yes (collection::Confirm), and a no gives nullopt. The
// client stays connected for the caller.
std::optional<TServiceReply> OpenExchange(TLineProtocolClient& client,
                                          const TOnlineSettings& settings,
                                          const std::string& requestLine,
                                          const std::function<void(const char*)>& showStatus);

}  // namespace koralind::online

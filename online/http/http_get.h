#pragma once

#include <QByteArray>
#include <QUrl>
#include <chrono>
#include <functional>

namespace koralind::online {

// Bytes received so far and the size the reply announced (-1 while unknown).
using THttpProgress = std::function<void(qint64 received, qint64 total)>;

// One HTTP GET that returns only once the whole reply is there, as the library and search forms
// expect. While it waits no window takes input (the event loop skips user input), so no command
// can start a second request or edit what the first one will change. Sent with the user agent
// "Mozilla/3.0 (compatible; Indy Library)" and Accept "text/html, */*", as the service knows its
// client by them.
//
// Raises EOnlineError for an address that is not http or https, a connection that fails, a
// transfer that stalls longer than timeOut and a status other than 2xx; the text names the
// address without its query (which may carry an account).
QByteArray HttpGet(const QUrl& url, std::chrono::milliseconds timeOut,
                   const THttpProgress& progress = {});

// The address as error texts show it: scheme, host, port and path only.
QString AddressWithoutQuery(const QUrl& url);

}  // namespace koralind::online

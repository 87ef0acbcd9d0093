/*
 * Fetches one address synchronously: it starts an asynchronous Qt request and runs a local event
 * loop until the reply has finished. Only then is the outcome judged, in the order time-out, HTTP
 * status, other network error, and the body is read last.
 */
#include "online/http/http_get.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

#include "online/protocol/online_error.h"

namespace koralind::online {

QString AddressWithoutQuery(const QUrl& url) {
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString();
}

QByteArray HttpGet(const QUrl& url, std::chrono::milliseconds timeOut,
                   const THttpProgress& progress) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        throw EOnlineError("Only http and https addresses are fetched, not \"" +
                           AddressWithoutQuery(url).toStdString() + "\".");
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    request.setRawHeader("Accept", "text/html, */*");
    // Counts the time without transferred bytes, not the whole duration; when it runs out Qt
    // aborts the reply, which then reports OperationCanceledError.
    request.setTransferTimeout(static_cast<int>(timeOut.count()));
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));

    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (progress) {
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop,
                         [&progress](qint64 received, qint64 total) { progress(received, total); });
    }
    // A reply that has already finished does not emit finished again, so the loop would never
    // quit.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);

    const QString address = AddressWithoutQuery(url);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Checked before the status, since a transfer that stalls midway may already carry a 200.
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        throw EOnlineError("The online service did not answer in time: " + address.toStdString());
    }
    // Status 0 means that no HTTP answer came; the network error below covers that case.
    if (status != 0 && (status < 200 || status > 299)) {
        throw EOnlineError("The online service answered " + std::to_string(status) + " for " +
                           address.toStdString());
    }
    // Qt's error text can quote the full address, encoded or readable, so both forms are replaced
    // by the shortened one.
    if (reply->error() != QNetworkReply::NoError) {
        throw EOnlineError("Cannot fetch " + address.toStdString() + ": " +
                           reply->errorString()
                               .replace(url.toString(QUrl::FullyEncoded), address)
                               .replace(url.toString(), address)
                               .toStdString());
    }
    return reply->readAll();
}

}  // namespace koralind::online

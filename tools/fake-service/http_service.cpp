/*
 * Answers HTTP requests on a loopback port with files from the root folder, one request per
 * connection. Accept gathers a socket's bytes until the blank line that ends the request head.
 * Serve then chooses a status and a file, logs the request, writes the answer and closes the
 * connection. The work is driven by socket signals, so an event loop has to run.
 */
#include "http_service.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <memory>

#include "event_log.h"

namespace {

const QList<int> kQueryTypes = {1, 2, 4, 6, 7, 8, 9};

QString KeyParameter(int queryType) {
    switch (queryType) {
        case 6:
            return "recordid";
        case 1:
        case 2:
            return "searchcriteria";
        default:
            return "tid";
    }
}

// The key becomes part of a file name, so only ASCII letters, digits, '_', '-' and '.' pass,
// without a dot in front. "12-a" passes; "a/b", ".x" and an empty key do not, and the request then
// gets the general file of its type.
bool IsPlainFileNamePart(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '_' && c != '-' && c != '.')
            return false;
    }
    return !text.startsWith('.');
}

QByteArray ContentType(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "xml") return "text/xml";
    if (suffix == "png") return "image/png";
    if (suffix == "jpg" || suffix == "jpeg") return "image/jpeg";
    if (suffix == "gif") return "image/gif";
    if (suffix == "txt" || suffix == "asp") return "text/plain";
    return "application/octet-stream";
}

QByteArray StatusLine(int status) {
    switch (status) {
        case 200:
            return "HTTP/1.1 200 OK";
        case 400:
            return "HTTP/1.1 400 Bad Request";
        case 403:
            return "HTTP/1.1 403 Forbidden";
        case 405:
            return "HTTP/1.1 405 Method Not Allowed";
        // Any status without a case is sent as 404, so a new one needs its own line here.
        default:
            return "HTTP/1.1 404 Not Found";
    }
}

}  // namespace

THttpService::THttpService(const QString& root, QObject* parent) : QObject(parent), root_(root) {
    connect(&server_, &QTcpServer::newConnection, this, &THttpService::Accept);
}

quint16 THttpService::Listen() {
    // Port 0 lets the system pick a free port, which is why the real one is returned. A result of
    // 0 means that listening failed.
    if (!server_.listen(QHostAddress::LocalHost, 0)) return 0;
    return server_.serverPort();
}

void THttpService::Accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Shared with the handler below, so the bytes gathered so far last from one readyRead to
        // the next.
        auto head = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, head] {
            if (head->endsWith("\r\n\r\n")) return;  // answered already
            *head += socket->readAll();
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0) return;
            // Cutting the head right after the blank line also marks the request as answered: the
            // check at the top looks for this ending and ignores later data.
            head->truncate(end + 4);
            Serve(socket, *head);
        });
    }
}

void THttpService::Serve(QTcpSocket* socket, const QByteArray& requestHead) {
    const QList<QByteArray> requestLine = requestHead.left(requestHead.indexOf("\r\n")).split(' ');
    // value() gives an empty array for a missing part, so a malformed request line does not read
    // past the list. An empty method ends as 405.
    const QUrl target(QString::fromUtf8(requestLine.value(1)));
    const QString path = target.path(QUrl::FullyDecoded);
    QJsonObject query;
    // QUrlQuery leaves '+' as it is, so it is turned into a blank here. When a name is repeated,
    // the last value stays.
    for (const auto& [name, value] : QUrlQuery(target).queryItems(QUrl::FullyDecoded))
        query.insert(name.toLower(), QString(value).replace('+', ' '));

    int status = 200;
    QString file;
    if (requestLine.value(0) != "GET") {
        status = 405;
    } else if (path.split('/').contains("..")) {
        status = 403;
    } else if (path.compare("/client/client_link.asp", Qt::CaseInsensitive) == 0) {
        bool number = false;
        const int type = query.value("querytype").toString().toInt(&number);
        if (!number || !kQueryTypes.contains(type)) {
            status = 400;
        } else {
            const QString key = query.value(KeyParameter(type)).toString();
            // For querytype=6 and recordid=12 this is client/client_link/6-12.xml. If that file
            // does not exist, client/client_link/6.xml is used.
            const QString specific = QString("client/client_link/%1-%2.xml").arg(type).arg(key);
            file = IsPlainFileNamePart(key) && root_.exists(specific)
                       ? specific
                       : QString("client/client_link/%1.xml").arg(type);
        }
    } else {
        // Drops the leading slash to make the path relative to the root. "/" leaves an empty name,
        // which ends as 404 below.
        file = path.mid(1);
    }

    QByteArray body;
    if (status == 200) {
        QFile content(root_.filePath(file));
        if (file.isEmpty() || !content.open(QIODevice::ReadOnly)) {
            status = 404;
        } else {
            body = content.readAll();
        }
    }
    // Logged before the answer is written, so the event is already out when the client sees the
    // response.
    LogEvent({{"event", "http"},
              {"path", path},
              {"query", query},
              {"status", status},
              {"file", file},
              {"bytes", body.size()}});
    socket->write(StatusLine(status) + "\r\nContent-Type: " + ContentType(file) +
                  "\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\nConnection: close\r\n\r\n" + body);
    // Closes only after the bytes still waiting have been written.
    socket->disconnectFromHost();
}

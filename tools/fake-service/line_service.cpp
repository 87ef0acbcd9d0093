/*
 * Plays a scripted line server on a loopback port. A connection's first line is its request, which
 * the next scenario entry answers, and all later bytes are collected as received data. Entries are
 * handed out in the order in which request lines complete, across all connections. A connection's
 * data is logged once, when it closes or when Drain gets to it.
 */
#include "line_service.h"

#include <QJsonObject>
#include <QUrlQuery>

#include "event_log.h"

TLineService::TLineService(QJsonArray scenario, QObject* parent)
    : QObject(parent), scenario_(std::move(scenario)) {
    connect(&server_, &QTcpServer::newConnection, this, &TLineService::Accept);
}

quint16 TLineService::Listen() {
    if (!server_.listen(QHostAddress::LocalHost, 0)) return 0;
    return server_.serverPort();
}

void TLineService::Accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Held by pointer so that the address captured by the handlers stays the same when the
        // vector grows.
        connections_.push_back(std::make_unique<TConnection>());
        TConnection* connection = connections_.back().get();
        connection->Number = static_cast<int>(connections_.size());
        connection->Socket = socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { Read(*connection); });
        connect(socket, &QTcpSocket::disconnected, this, [this, connection] {
            Read(*connection);
            Finish(*connection);
        });
        // Bytes that arrived before the handler was connected may raise no further signal, so they
        // are read now.
        Read(*connection);
    }
}

void TLineService::Read(TConnection& connection) {
    const QByteArray bytes = connection.Socket->readAll();
    if (connection.RequestRead) {
        connection.Received += bytes;
        return;
    }
    connection.Buffer += bytes;
    const qsizetype lineEnd = connection.Buffer.indexOf('\n');
    if (lineEnd < 0) return;
    // The line may arrive in pieces, and its last piece may already carry data. "size=5\r\nab"
    // gives the request "size=5", Announced 5 and "ab" as the first received bytes.
    QByteArray request = connection.Buffer.left(lineEnd);
    if (request.endsWith('\r')) request.chop(1);
    connection.Received = connection.Buffer.mid(lineEnd + 1);
    connection.Buffer.clear();
    connection.RequestRead = true;
    const QUrlQuery fields(QString::fromUtf8(request));
    bool sized = false;
    const qint64 size = fields.queryItemValue("size").toLongLong(&sized);
    // -1 stands for a size that is missing or not a number.
    connection.Announced = sized ? size : -1;
    LogEvent({{"event", "line-request"},
              {"connection", connection.Number},
              {"request", QString::fromUtf8(request)}});
    Answer(connection);
}

void TLineService::Answer(TConnection& connection) {
    const QJsonObject entry =
        nextEntry_ < scenario_.size()
            ? scenario_.at(nextEntry_).toObject()
            : QJsonObject{{"reply", "-ERR the fake service's scenario has no more replies"}};
    // Counted before the silence check, so a silent entry is used up too. Past the end of the
    // scenario the reply is an error line.
    ++nextEntry_;
    if (entry.value("silence").toBool()) return;
    const QString reply = entry.value("reply").toString();
    connection.Socket->write(entry.value("before").toString().toUtf8());
    connection.Socket->write(reply.toUtf8() + "\r\n");
    connection.Socket->flush();
    LogEvent({{"event", "line-reply"}, {"connection", connection.Number}, {"reply", reply}});
}

void TLineService::Finish(TConnection& connection) {
    // Both the disconnect handler and Drain get here, and the flag keeps the second call from
    // logging again.
    if (connection.Logged) return;
    connection.Logged = true;
    LogEvent({{"event", "line-received"},
              {"connection", connection.Number},
              {"announced", connection.Announced},
              {"bytes", connection.Received.size()},
              {"data64", QString::fromLatin1(connection.Received.toBase64())}});
}

// Accepts waiting connections and reads the sockets without relying on a running event loop. The
// limit of 1000 ms applies to each wait, so a client that keeps sending is read until it pauses
// for that long.
void TLineService::Drain() {
    while (server_.waitForNewConnection(0)) Accept();
    for (const std::unique_ptr<TConnection>& connection : connections_) {
        // A connection the client closed reads to its end at once; one it keeps open is given a
        // moment, then logged with what came.
        while (connection->Socket->state() == QAbstractSocket::ConnectedState &&
               connection->Socket->waitForReadyRead(1000)) {
            Read(*connection);
        }
        Read(*connection);
        Finish(*connection);
    }
}

/*
 * Holds one blocking conversation with the service over a TCP socket. Connect comes first, then
 * writes and ReadReply in turn. Arriving bytes pass through received_, which hands out one reply
 * at a time and keeps the rest for the next ReadReply. The time-out limits each step, not the
 * whole conversation.
 */
#include "online/protocol/line_protocol_client.h"

#include <QDeadlineTimer>

#include "online/protocol/online_error.h"

namespace koralind::online {

void TLineProtocolClient::Connect(const std::string& host, std::uint16_t port) {
    Disconnect();
    host_ = host;
    // Bytes left from an earlier connection must not be read as the new host's reply.
    received_ = {};
    socket_.connectToHost(QString::fromStdString(host), port);
    if (socket_.waitForConnected(static_cast<int>(timeout_.count()))) return;
    if (socket_.error() == QAbstractSocket::SocketTimeoutError) RaiseTimeOut();
    const std::string reason = socket_.errorString().toStdString();
    socket_.abort();
    throw EOnlineError("Cannot connect to the online service at " + host + " port " +
                       std::to_string(port) + ": " + reason);
}

void TLineProtocolClient::WriteLine(std::string_view text) {
    std::string line(text);
    line += "\r\n";
    Write(line);
}

void TLineProtocolClient::Write(std::string_view bytes) {
    if (socket_.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size())) {
        throw EOnlineError("Sending to the online service at " + host_ +
                           " failed: " + socket_.errorString().toStdString());
    }
    // One deadline covers all the bytes, so that a slow peer taking a few at a time does not
    // restart the time-out with each piece.
    const QDeadlineTimer deadline(timeout_);
    while (socket_.bytesToWrite() > 0) {
        if (socket_.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) continue;
        if (socket_.error() == QAbstractSocket::SocketTimeoutError || deadline.hasExpired())
            RaiseTimeOut();
        throw EOnlineError("Sending to the online service at " + host_ +
                           " failed: " + socket_.errorString().toStdString());
    }
}

TServiceReply TLineProtocolClient::ReadReply() {
    const QDeadlineTimer deadline(timeout_);
    for (;;) {
        // The buffer is asked before the socket: a second reply that came in the same read is
        // returned without waiting.
        if (std::optional<TServiceReply> reply = received_.TakeReply()) return std::move(*reply);
        if (socket_.bytesAvailable() > 0 ||
            socket_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            const QByteArray bytes = socket_.readAll();
            received_.Append(std::string_view(bytes.constData(), bytes.size()));
            continue;
        }
        // Reached only with nothing left to read, so the buffer now holds all that the service
        // sent, and an unfinished line in it is its last.
        if (socket_.state() != QAbstractSocket::ConnectedState) {
            if (std::optional<TServiceReply> last = received_.TakeLast()) return std::move(*last);
            throw EOnlineError("The online service at " + host_ +
                               " closed the connection without an answer.");
        }
        if (deadline.hasExpired()) RaiseTimeOut();
    }
}

void TLineProtocolClient::Disconnect() {
    if (socket_.state() == QAbstractSocket::UnconnectedState) return;
    socket_.disconnectFromHost();
    if (socket_.state() != QAbstractSocket::UnconnectedState)
        socket_.waitForDisconnected(static_cast<int>(timeout_.count()));
    // The wait above may have ended without a disconnect; abort() forces the socket to the
    // unconnected state that the next Connect needs.
    socket_.abort();
}

void TLineProtocolClient::RaiseTimeOut() const {
    // Rounds up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2 s, and 1 ms gives 1 s
    // instead of 0.
    throw EOnlineError("The online service at " + host_ +
                       " did not answer within the time-out of " +
                       std::to_string((timeout_.count() + 999) / 1000) + " s.");
}

}  // namespace koralind::online

#pragma once

#include <QJsonArray>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <vector>

// The publishing line protocol: each connection sends its request line, gets the scenario's next
// reply and, after "+OK", sends its document until it closes the connection.
//
// A scenario is a JSON array, one entry per connection in the order they come:
//   {"reply": "+OK"}                       the line, then CR LF
//   {"reply": "-ERR x", "before": "\r\n "} bytes sent ahead of the reply (blank lines)
//   {"silence": true}                      no answer at all
// Connections beyond the array get "-ERR the fake service's scenario has no more replies".
//
// Logged: {"event":"line-request","connection":n,"request":…} when the request line is read,
// {"event":"line-reply","connection":n,"reply":…} (no entry for silence), and when the
// connection ends {"event":"line-received","connection":n,"announced":size from the request,
// "bytes":count after the request line,"data64":those bytes in Base64}.
class TLineService : public QObject {
    Q_OBJECT

public:
    TLineService(QJsonArray scenario, QObject* parent);

    quint16 Listen();
    // Reads what the connections still hold and logs them, before the program ends.
    void Drain();

private:
    struct TConnection {
        int Number = 0;
        QTcpSocket* Socket = nullptr;
        QByteArray Buffer;
        bool RequestRead = false;
        bool Logged = false;
        qint64 Announced = -1;
        QByteArray Received;
    };

    void Accept();
    void Read(TConnection& connection);
    void Answer(TConnection& connection);
    void Finish(TConnection& connection);

    QJsonArray scenario_;
    int nextEntry_ = 0;
    QTcpServer server_;
    std::vector<std::unique_ptr<TConnection>> connections_;
};

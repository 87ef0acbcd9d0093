#pragma once

#include <QDir>
#include <QObject>
#include <QTcpServer>

// The service's HTTP side, GET only, every answer read from the fixture folder:
//   /client/reqver.txt         the file client/reqver.txt
//   /client/client_link.asp    query types 1, 2, 4, 6, 7, 8 and 9 (parameter names without regard
//                              to case): client/client_link/<type>-<key>.xml when the request's key
//                              parameter names such a file (recordid for 6, searchcriteria for 1
//                              and 2, tid for the others), else client/client_link/<type>.xml
//   /client/getads.asp         the file client/getads.asp
//   any other path             that file (packages, pictures); nothing outside the folder
// A missing file gives 404, another query type 400. Logged per request:
// {"event":"http","path":…,"query":{name in lower case: value},"status":…,"file":…,"bytes":…}.
class THttpService : public QObject {
    Q_OBJECT

public:
    THttpService(const QString& root, QObject* parent);

    quint16 Listen();

private:
    void Accept();
    void Serve(class QTcpSocket* socket, const QByteArray& requestHead);

    QDir root_;
    QTcpServer server_;
};

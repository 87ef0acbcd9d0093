#pragma once

// The fake online service (tools/fake-service) as a process of its own for one test: started on
// a fixture folder and a line scenario, its ports read from the first line it prints, its log
// read once it has ended.

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <vector>

namespace koralind::online::testing {

class TFakeServiceProcess {
public:
    // folder holds the fixture files and receives scenario.json.
    TFakeServiceProcess(const QString& folder, const QJsonArray& scenario);
    ~TFakeServiceProcess();
    TFakeServiceProcess(const TFakeServiceProcess&) = delete;
    TFakeServiceProcess& operator=(const TFakeServiceProcess&) = delete;

    quint16 HttpPort() const { return httpPort_; }
    quint16 LinePort() const { return linePort_; }

    // Closes the service's standard input, waits for it to end and answers every event it
    // logged after it started listening.
    std::vector<QJsonObject> Stop();

private:
    QProcess process_;
    quint16 httpPort_ = 0;
    quint16 linePort_ = 0;
    bool stopped_ = false;
    std::vector<QJsonObject> events_;
};

// The events of kind name ("line-request", "line-received", "http"), in order.
std::vector<QJsonObject> EventsOf(const std::vector<QJsonObject>& events, const QString& name);

}  // namespace koralind::online::testing

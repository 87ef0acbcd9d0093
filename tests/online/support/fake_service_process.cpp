/*
 * Starts the service program with a scenario file, learns its two ports from its first line of
 * output and later collects its log. Output is read in two parts: the constructor takes the first
 * line, and Stop takes the rest after the process has ended. Events can therefore be examined only
 * after Stop.
 */
#include "tests/online/support/fake_service_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <stdexcept>

namespace koralind::online::testing {
namespace {

// Only a broken service waits this long; every test synchronises on what the service prints.
constexpr int kProcessWaitMs = 60000;

}  // namespace

TFakeServiceProcess::TFakeServiceProcess(const QString& folder, const QJsonArray& scenario) {
    const QString scenarioFile = folder + "/scenario.json";
    QFile file(scenarioFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(scenario).toJson()) < 0)
        throw std::runtime_error("cannot write the scenario");
    // Writes the buffered text out before the service opens the file.
    file.close();
    // Errors go straight to the test's own output, which leaves standard output to the JSON lines.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(KORALIND_FAKE_SERVICE, {"--root", folder, "--scenario", scenarioFile});
    if (!process_.waitForStarted(kProcessWaitMs))
        throw std::runtime_error("fake_service did not start");
    // Data may arrive in pieces, so waiting goes on until a whole line is there.
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(kProcessWaitMs))
            throw std::runtime_error("fake_service printed no ports");
    }
    const QJsonObject listening = QJsonDocument::fromJson(process_.readLine()).object();
    httpPort_ = static_cast<quint16>(listening.value("http").toInt());
    linePort_ = static_cast<quint16>(listening.value("line").toInt());
    // Catches a bad first line as well: text that is no JSON gives an empty object, and a missing
    // port reads as 0.
    if (httpPort_ == 0 || linePort_ == 0) throw std::runtime_error("fake_service gave no ports");
}

TFakeServiceProcess::~TFakeServiceProcess() {
    if (!stopped_) Stop();
}

// A second call answers the same events, so the destructor and a test may both end the service.
std::vector<QJsonObject> TFakeServiceProcess::Stop() {
    if (stopped_) return events_;
    stopped_ = true;
    // The end of its input tells the service to finish.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(kProcessWaitMs)) {
        process_.kill();
        process_.waitForFinished();
        ADD_FAILURE() << "fake_service did not end when its input closed";
    }
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 0);
    for (const QByteArray& line : process_.readAllStandardOutput().split('\n')) {
        // The split leaves an empty piece after the last line end, which is no event.
        if (!line.isEmpty()) events_.push_back(QJsonDocument::fromJson(line).object());
    }
    return events_;
}

std::vector<QJsonObject> EventsOf(const std::vector<QJsonObject>& events, const QString& name) {
    std::vector<QJsonObject> chosen;
    for (const QJsonObject& event : events) {
        if (event.value("event").toString() == name) chosen.push_back(event);
    }
    return chosen;
}

}  // namespace koralind::online::testing

// fake_service: a stand-in for the Koralind online service on 127.0.0.1, for tests and for trying
// the program without the real service.
//
//   fake_service --root <fixture folder> [--scenario <file.json>] [--time-limit <seconds>]
//
// It listens on two ports the system picks and writes them as the first line of standard output,
// {"event":"listening","http":<port>,"line":<port>}, then one JSON line per request (see
// http_service.h and line_service.h). It ends when its standard input closes or the time limit
// (120 s unless given) passes, after logging what its connections still held.

#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>

#include "event_log.h"
#include "http_service.h"
#include "line_service.h"

namespace {

int Fail(const QString& text) {
    std::fprintf(stderr, "fake_service: %s\n", qPrintable(text));
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCommandLineParser options;
    options.addOption({"root", "The fixture folder the HTTP answers come from.", "folder"});
    options.addOption({"scenario", "JSON array of the line protocol's replies.", "file"});
    options.addOption({"time-limit", "Seconds after which the service ends.", "seconds", "120"});
    options.process(application);

    QJsonArray scenario;
    if (options.isSet("scenario")) {
        QFile file(options.value("scenario"));
        if (!file.open(QIODevice::ReadOnly)) return Fail("cannot read " + file.fileName());
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (!document.isArray())
            return Fail("the scenario is no JSON array: " + error.errorString());
        scenario = document.array();
    }

    THttpService http(options.value("root"), &application);
    TLineService line(scenario, &application);
    const quint16 httpPort = http.Listen();
    const quint16 linePort = line.Listen();
    if (httpPort == 0 || linePort == 0) return Fail("cannot listen on 127.0.0.1");

    const auto stop = [&application, &line] {
        line.Drain();
        application.quit();
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&input, &stop] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) return;
        input.setEnabled(false);
        stop();
    });
    bool seconds = false;
    const int timeLimit = options.value("time-limit").toInt(&seconds);
    QTimer::singleShot(std::chrono::seconds(seconds && timeLimit > 0 ? timeLimit : 120),
                       &application, stop);

    LogEvent({{"event", "listening"}, {"http", httpPort}, {"line", linePort}});
    return application.exec();
}

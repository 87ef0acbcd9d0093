// The application benchmark needs a Qt application; without a display it renders offscreen.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>

#include "sql/session_list.h"

int main(int argc, char** argv) {
    if (::getenv("DISPLAY") == nullptr && ::getenv("WAYLAND_DISPLAY") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    koralind::sql::FreeSessions();
    return 0;
}

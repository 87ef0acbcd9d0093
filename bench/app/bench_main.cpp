// The application benchmark needs a Qt application, styled and allocating as the program's;
// without a display it renders offscreen. The cases compared with SQLite end in one table of both
// times and their ratio.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>

#include "app/program/freed_memory.h"
#include "app/program/scroll_bar_style.h"
#include "bench/support/ratio_table_reporter.h"
#include "sql/session_list.h"

int main(int argc, char** argv) {
    if (::getenv("DISPLAY") == nullptr && ::getenv("WAYLAND_DISPLAY") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    koralind::app::KeepFreedMemoryForReuse();
    QApplication application(argc, argv);
    koralind::app::UseProgramStyle(application);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    koralind::bench::TRatioTableReporter reporter(
        {{"held ms", "held_ms"}},
        {"held ms: the longest the window's event loop went unserved while our work ran"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    koralind::sql::FreeSessions();
    return 0;
}

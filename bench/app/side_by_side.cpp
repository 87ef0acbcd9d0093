/*
 * Times two workloads with a monotonic clock and ends the case early, without counters, when their
 * row sums differ. Each iteration runs Before, Ours, OurRows and Sqlite in that order, so OurRows
 * reads what Ours has just left. One more Before and Ours then run under a timer to find the
 * longest gap in event handling, which needs a live Qt application.
 */
#include "bench/app/side_by_side.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace koralind::app::bench {
namespace {

double MillisecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Takes a copy, so sorting leaves the caller's samples in run order. For 4, 1, 2, 3 it gives (2 +
// 3) / 2 = 2.5; for no samples, 0.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

void RunSideBySide(benchmark::State& state, const TSides& sides) {
    std::vector<double> ours;
    std::vector<double> sqlite;
    std::int64_t rows = 0;
    for (auto _ : state) {
        sides.Before();
        ours.push_back(MillisecondsOf(sides.Ours));
        state.SetIterationTime(ours.back() / 1000);
        const TRowSum shown = sides.OurRows();
        TRowSum found;
        sqlite.push_back(MillisecondsOf([&] { found = sides.Sqlite(); }));
        if (!(shown == found)) {
            const std::string counts =
                std::to_string(shown.Rows()) + " and " + std::to_string(found.Rows());
            state.SkipWithError(("our rows and SQLite's differ (" + counts + " rows)").c_str());
            return;
        }
        rows = shown.Rows();
    }
    state.counters["ours_ms"] = Median(ours);
    state.counters["sqlite_ms"] = Median(sqlite);
    state.counters["ratio"] = Median(ours) / Median(sqlite);
    state.counters["rows"] = double(rows);
    // The extra run needs the same starting state as the timed ones.
    sides.Before();
    state.counters["held_ms"] = LongestEventLoopHoldMs(sides.Ours);
}

// A 1 ms timer beats while the work runs, and the longest gap between beats is kept: beats at 1, 2
// and 40 ms give 38. Work that processes events itself lets the timer beat, so only its unserved
// stretches count.
double LongestEventLoopHoldMs(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    qint64 lastBeat = 0;
    qint64 longest = 0;
    const auto beat = [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastBeat);
        lastBeat = now;
    };
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, beat);
    bool done = false;
    heartbeat.start();
    QTimer::singleShot(0, [&] {
        work();
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Counts the stretch from the last beat to the end of the work, which the loop may leave
    // before the timer fires again.
    beat();
    return double(longest) / 1e6;
}

}  // namespace koralind::app::bench

#pragma once

// A case of the application benchmark beside SQLite: per iteration our work and SQLite's, each
// timed, and the rows each saw compared. The case reports the medians as the ratio table's
// counters (ours_ms, sqlite_ms, ratio, rows) and held_ms, the longest the window's event loop
// went unserved while our work ran once more, started from the loop as a click is.

#include <benchmark/benchmark.h>

#include <functional>

#include "bench/app/sqlite_stamps.h"

namespace koralind::app::bench {

struct TSides {
    std::function<void()> Ours;
    std::function<TRowSum()> OurRows;  // untimed: what our work left on the screen
    std::function<TRowSum()> Sqlite;   // the same work on SQLite, and what it found
    std::function<void()> Before = [] {};  // untimed, ahead of each run of ours
};

// Set up with UseManualTime: the case's time is ours.
void RunSideBySide(benchmark::State& state, const TSides& sides);

// The longest the event loop went without serving a timer while work ran, started from the loop.
double LongestEventLoopHoldMs(const std::function<void()>& work);

}  // namespace koralind::app::bench

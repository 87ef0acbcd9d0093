// Peak resident memory of one side of a benchmark, measured in a child process of the benchmark
// program (started again with a filter that selects only that side's probe), so that neither
// side's heap counts against the other. Header-only: each bench/ folder is a program of its own.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/process_status.h"

extern char** environ;

namespace koralind::bench {

// How a program finds its probe: the child gets the side in sideVariable and writes its peak to
// the file named by outputVariable; probeName is the benchmark the child runs.
struct TChildMemoryProbe {
    const char* sideVariable;
    const char* outputVariable;
    const char* probeName;
};

// VmHWM of /proc/self/status, in KiB.
inline std::int64_t PeakResidentKiB() { return ProcessStatusKiB("VmHWM:"); }

// The child's last step: its peak written where the parent reads it.
inline void WriteChildPeak(const TChildMemoryProbe& probe) {
    std::ofstream(std::getenv(probe.outputVariable)) << PeakResidentKiB();
}

// -1 when the child could not be started or wrote nothing.
inline std::int64_t ChildPeakKiB(const TChildMemoryProbe& probe, const std::string& side,
                                 const std::string& output) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment.push_back(std::string(probe.sideVariable) + "=" + side);
    environment.push_back(std::string(probe.outputVariable) + "=" + output);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = std::string("--benchmark_filter=^") + probe.probeName;
    char* argv[] = {program.data(), filter.data(), nullptr};
    // The child's own report would break into the parent's table.
    posix_spawn_file_actions_t quiet;
    ::posix_spawn_file_actions_init(&quiet);
    ::posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.c_str(), &quiet, nullptr, argv, envp.data());
    ::posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return -1;
    int status = 0;
    ::waitpid(child, &status, 0);
    std::int64_t kib = -1;
    std::ifstream(output) >> kib;
    return kib;
}

// Runs the probe for our side and for SQLite's, files in folder, and reports both peaks in MiB
// and their ratio as the benchmark's counters.
inline void MeasureChildPeaks(benchmark::State& state, const TChildMemoryProbe& probe,
                              const std::string& folder) {
    std::int64_t ours = 0;
    std::int64_t sqlite = 0;
    for (auto _ : state) {
        ours = ChildPeakKiB(probe, "ours", folder + "/ours.txt");
        sqlite = ChildPeakKiB(probe, "sqlite", folder + "/sqlite.txt");
    }
    if (ours <= 0 || sqlite <= 0) {
        state.SkipWithError("a probe process failed");
        return;
    }
    state.counters["ours_MiB"] = static_cast<double>(ours) / 1024;
    state.counters["sqlite_MiB"] = static_cast<double>(sqlite) / 1024;
    state.counters["ratio"] = static_cast<double>(ours) / static_cast<double>(sqlite);
}

}  // namespace koralind::bench

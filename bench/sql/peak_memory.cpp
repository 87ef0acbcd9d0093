// Peak resident memory of each side loading the catalogue, building the large table and sorting
// it on an unindexed column. Each side runs in a child process of this program (started again
// with a filter that selects only the probe), so that neither side's heap counts against the
// other.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sql_cases.h"

extern char** environ;

namespace koralind::bench::sql {
namespace {

constexpr const char* kSideVariable = "KORALIND_SQL_BENCH_MEMORY_SIDE";
constexpr const char* kOutputVariable = "KORALIND_SQL_BENCH_MEMORY_OUT";

std::int64_t PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmHWM:") {
            std::int64_t kib = 0;
            status >> kib;
            return kib;
        }
    }
    return 0;
}

void BM_SqlMemoryProbe(benchmark::State& state) {
    const std::string side = std::getenv(kSideVariable);
    const std::int32_t rows = ItemCount();
    TScratchFolder folder;
    for (auto _ : state) {
        std::unique_ptr<TSqlSide> engine =
            side == "ours" ? MakeOurSide(folder.Path()) : MakeSqliteSide(folder.Path());
        engine->Load(MakeItems(rows));
        BuildLargeTable(*engine, rows);
        benchmark::DoNotOptimize(engine->Select("SELECT id, value FROM big ORDER BY value"));
    }
    std::ofstream(std::getenv(kOutputVariable)) << PeakResidentKiB();
}

std::int64_t ChildPeakKiB(const std::string& side, const std::string& output) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment.push_back(std::string(kSideVariable) + "=" + side);
    environment.push_back(std::string(kOutputVariable) + "=" + output);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--benchmark_filter=^BM_SqlMemoryProbe";
    char* argv[] = {program.data(), filter.data(), nullptr};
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

void BM_PeakMemoryOfTheLargeSort(benchmark::State& state) {
    TScratchFolder folder;
    std::int64_t ours = 0;
    std::int64_t sqlite = 0;
    for (auto _ : state) {
        ours = ChildPeakKiB("ours", folder.Path() + "/ours.txt");
        sqlite = ChildPeakKiB("sqlite", folder.Path() + "/sqlite.txt");
    }
    if (ours <= 0 || sqlite <= 0) {
        state.SkipWithError("a probe process failed");
        return;
    }
    state.counters["ours_MiB"] = static_cast<double>(ours) / 1024;
    state.counters["sqlite_MiB"] = static_cast<double>(sqlite) / 1024;
    state.counters["ratio"] = static_cast<double>(ours) / static_cast<double>(sqlite);
}

const bool kRegistered = [] {
    if (IsMemoryProbe()) {
        benchmark::RegisterBenchmark("BM_SqlMemoryProbe", BM_SqlMemoryProbe)->Iterations(1);
    } else {
        benchmark::RegisterBenchmark("PeakMemoryOfTheLargeSort", BM_PeakMemoryOfTheLargeSort)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace

bool IsMemoryProbe() {
    return std::getenv(kSideVariable) != nullptr;
}

}  // namespace koralind::bench::sql

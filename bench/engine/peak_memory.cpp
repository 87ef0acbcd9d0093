// Peak resident memory of each side doing the same work on the large table: load, a new index,
// lookups and a range scan.
// Each side runs in a child process of this program (started again with a filter that selects
// only the probe), so that neither side's heap counts against the other.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "item_rows.h"
#include "scratch_folder.h"
#include "sqlite_item_store.h"
#include "table_item_store.h"

extern char** environ;

namespace koralind::bench {
namespace {

constexpr const char* kSideVariable = "KORALIND_BENCH_MEMORY_SIDE";
constexpr const char* kOutputVariable = "KORALIND_BENCH_MEMORY_OUT";
constexpr std::int32_t kRowCount = LargeRowCount(100'000);

// VmHWM of /proc/self/status, in KiB.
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

std::unique_ptr<TItemStore> StoreFor(const std::string& side, const std::string& folder) {
    if (side == "ours") return std::make_unique<TTableItemStore>(folder);
    return std::make_unique<TSqliteItemStore>(folder);
}

// The child's part: the work, then the peak written where the parent reads it.
void BM_MemoryProbe(benchmark::State& state) {
    const std::string side = std::getenv(kSideVariable);
    const std::vector<TItemRow> rows = MakeItemRows(kRowCount);
    const std::vector<std::int32_t> ids = RandomIds(10'000, kRowCount);
    TScratchFolder folder;
    for (auto _ : state) {
        std::unique_ptr<TItemStore> store = StoreFor(side, folder.Path());
        store->Create(true);
        store->Insert(rows, kLargeLoadCommitEvery);
        benchmark::DoNotOptimize(store->AddCategoryIndex());
        benchmark::DoNotOptimize(store->LookupIds(ids));
        benchmark::DoNotOptimize(store->DateRange(kFirstDay, kFirstDay + kDaySpan / 4));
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
    std::string filter = "--benchmark_filter=^BM_MemoryProbe";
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

void BM_PeakResidentMemory(benchmark::State& state) {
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

// The probe exists only in a child; the comparison only in the parent.
const bool kRegistered = [] {
    if (std::getenv(kSideVariable) != nullptr)
        benchmark::RegisterBenchmark("BM_MemoryProbe", BM_MemoryProbe)->Iterations(1);
    else
        benchmark::RegisterBenchmark("BM_PeakResidentMemory", BM_PeakResidentMemory)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
}  // namespace koralind::bench

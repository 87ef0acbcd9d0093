// Peak resident memory of each side, in two stages: loading the catalogue (one transaction)
// and building the large table, and then sorting the large table on an unindexed column, with
// the peak of the loading forgotten first (Linux keeps it until told otherwise). Each side runs
// in a child process of this program (started again with a filter that selects only the
// probe), so that neither side's heap counts against the other.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/support/child_peak_memory.h"
#include "sql_cases.h"

namespace koralind::bench::sql {
namespace {

constexpr const char* kSideVariable = "KORALIND_SQL_BENCH_MEMORY_SIDE";
constexpr const char* kOutputVariable = "KORALIND_SQL_BENCH_MEMORY_OUT";
constexpr TChildMemoryProbe kLoadProbe{kSideVariable, kOutputVariable, "BM_SqlLoadMemoryProbe"};
constexpr TChildMemoryProbe kSortProbe{kSideVariable, kOutputVariable, "BM_SqlSortMemoryProbe"};

// From here on the peak counts only what comes after (VmHWM starts again from the current size).
void ForgetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void RunProbe(benchmark::State& state, const TChildMemoryProbe& probe, bool sortOnly) {
    const std::string side = std::getenv(kSideVariable);
    const std::int32_t rows = ItemCount();
    TScratchFolder folder;
    for (auto _ : state) {
        std::unique_ptr<TSqlSide> engine =
            side == "ours" ? MakeOurSide(folder.Path()) : MakeSqliteSide(folder.Path());
        engine->Load(MakeItems(rows));
        BuildLargeTable(*engine, rows);
        if (!sortOnly) continue;
        ForgetPeak();
        benchmark::DoNotOptimize(engine->Select("SELECT id, value FROM big ORDER BY value"));
    }
    WriteChildPeak(probe);
}

void BM_SqlLoadMemoryProbe(benchmark::State& state) {
    RunProbe(state, kLoadProbe, false);
}

void BM_SqlSortMemoryProbe(benchmark::State& state) {
    RunProbe(state, kSortProbe, true);
}

void BM_PeakMemoryOfTheLoading(benchmark::State& state) {
    TScratchFolder folder;
    MeasureChildPeaks(state, kLoadProbe, folder.Path());
}

void BM_PeakMemoryOfTheLargeSort(benchmark::State& state) {
    TScratchFolder folder;
    MeasureChildPeaks(state, kSortProbe, folder.Path());
}

const bool kRegistered = [] {
    if (IsMemoryProbe()) {
        benchmark::RegisterBenchmark(kLoadProbe.probeName, BM_SqlLoadMemoryProbe)->Iterations(1);
        benchmark::RegisterBenchmark(kSortProbe.probeName, BM_SqlSortMemoryProbe)->Iterations(1);
    } else {
        benchmark::RegisterBenchmark("PeakMemoryOfTheLoading", BM_PeakMemoryOfTheLoading)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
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

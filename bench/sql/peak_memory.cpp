// Peak resident memory of each side loading the catalogue, building the large table and sorting
// it on an unindexed column. Each side runs in a child process of this program (started again
// with a filter that selects only the probe), so that neither side's heap counts against the
// other.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/support/child_peak_memory.h"
#include "sql_cases.h"

namespace koralind::bench::sql {
namespace {

constexpr const char* kSideVariable = "KORALIND_SQL_BENCH_MEMORY_SIDE";
constexpr const char* kOutputVariable = "KORALIND_SQL_BENCH_MEMORY_OUT";
constexpr TChildMemoryProbe kProbe{kSideVariable, kOutputVariable, "BM_SqlMemoryProbe"};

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
    WriteChildPeak(kProbe);
}

void BM_PeakMemoryOfTheLargeSort(benchmark::State& state) {
    TScratchFolder folder;
    MeasureChildPeaks(state, kProbe, folder.Path());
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

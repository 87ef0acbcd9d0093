// Peak resident memory of each side doing the same work on the large table: load, a new index,
// lookups and a range scan.
// Each side runs in a child process of this program (started again with a filter that selects
// only the probe), so that neither side's heap counts against the other.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/child_peak_memory.h"
#include "bench/support/scratch_folder.h"
#include "item_rows.h"
#include "sqlite_item_store.h"
#include "table_item_store.h"

namespace koralind::bench {
namespace {

constexpr const char* kSideVariable = "KORALIND_BENCH_MEMORY_SIDE";
constexpr const char* kOutputVariable = "KORALIND_BENCH_MEMORY_OUT";
constexpr TChildMemoryProbe kProbe{kSideVariable, kOutputVariable, "BM_MemoryProbe"};
constexpr std::int32_t kRowCount = LargeRowCount(100'000);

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
    WriteChildPeak(kProbe);
}

void BM_PeakResidentMemory(benchmark::State& state) {
    TScratchFolder folder;
    MeasureChildPeaks(state, kProbe, folder.Path());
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

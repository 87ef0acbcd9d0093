// The storage engine against SQLite on the same catalogue rows, case by case: each row of the
// output gives our time, SQLite's time and their ratio (above 1: we are slower).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "item_rows.h"
#include "side_pair.h"

namespace koralind::bench {
namespace {

constexpr std::int32_t kDefaultRowCount = 100'000;
constexpr std::int32_t kLookupCount = 10'000;

// KORALIND_BENCH_ROWS shrinks the table for a run under a profiler.
std::int32_t RowCount() {
    static const std::int32_t count = [] {
        const char* text = std::getenv("KORALIND_BENCH_ROWS");
        const int value = text != nullptr ? std::atoi(text) : 0;
        return value > 0 ? value : kDefaultRowCount;
    }();
    return count;
}

const std::vector<TItemRow>& Rows() {
    static const std::vector<TItemRow> rows = MakeItemRows(RowCount());
    return rows;
}

// The large table of the index case: ten times the rows, loaded as an import would load it.
const std::vector<TItemRow>& LargeRows() {
    static const std::vector<TItemRow> rows = MakeItemRows(LargeRowCount(RowCount()));
    return rows;
}

// The full table with ByName and ByDate, loaded once, for the cases that only read.
TSidePair& LoadedSides() {
    static bool loaded = false;
    TSidePair& sides = SharedSides("loaded");
    if (!loaded) {
        for (TItemStore* store : {sides.Ours.get(), sides.Cursor.get(), sides.Sqlite.get()}) {
            store->Create(true);
            store->Insert(Rows(), 0);
        }
        loaded = true;
    }
    return sides;
}

// A table the case may change, created again before every iteration.
TSidePair& ScratchSides() {
    return SharedSides("scratch");
}

void LoadFull(TItemStore& store) {
    store.Create(true);
    store.Insert(Rows(), 0);
}

// A new empty table for the inserting cases. The rows are made here, untimed: made on first use
// inside the work, they would count in the time of whichever side runs first.
void CreateEmpty(TItemStore& store) {
    Rows();
    store.Create(true);
}

// Reading cases run their work once untimed first, so that both caches are warm.
void CompareReads(benchmark::State& state, const TStoreWork& work) {
    CompareSides(
        state, LoadedSides(), [&](TItemStore& store) { work(store); }, work);
}

void BM_BulkInsertOneTransaction(benchmark::State& state) {
    CompareSides(
        state, ScratchSides(), CreateEmpty,
        [](TItemStore& store) {
            store.Insert(Rows(), 0);
            return TChecksum{RowCount(), 0};
        },
        [](TItemStore& store) { return store.AllPrices(); });
}
BENCHMARK(BM_BulkInsertOneTransaction)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_PointLookups(benchmark::State& state) {
    static const std::vector<std::int32_t> ids = RandomIds(kLookupCount, RowCount());
    CompareReads(state, [](TItemStore& store) { return store.LookupIds(ids); });
}
BENCHMARK(BM_PointLookups)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ScanWithUnindexedFilter(benchmark::State& state) {
    CompareReads(state,
                 [](TItemStore& store) { return store.ScanCategoryAbovePrice("Books", 250.0); });
}
BENCHMARK(BM_ScanWithUnindexedFilter)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_NamePrefixThroughIndex(benchmark::State& state) {
    CompareReads(state, [](TItemStore& store) { return store.NamePrefix("Ab"); });
}
// Its work takes tens of microseconds: over three runs, one interrupt would outweigh the case.
BENCHMARK(BM_NamePrefixThroughIndex)
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

void BM_DateRangeThroughIndex(benchmark::State& state) {
    CompareReads(state, [](TItemStore& store) {
        return store.DateRange(kFirstDay + 365, kFirstDay + 2 * 365 - 1);
    });
}
BENCHMARK(BM_DateRangeThroughIndex)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_InsertCommitEvery1000(benchmark::State& state) {
    CompareSides(
        state, ScratchSides(), CreateEmpty,
        [](TItemStore& store) {
            store.Insert(Rows(), 1000);
            return TChecksum{RowCount(), 0};
        },
        [](TItemStore& store) { return store.AllPrices(); });
}
BENCHMARK(BM_InsertCommitEvery1000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Two years of twenty: a tenth of the rows, found through ByDate.
void BM_UpdateTenthThroughIndex(benchmark::State& state) {
    CompareSides(
        state, ScratchSides(), LoadFull,
        [](TItemStore& store) {
            return store.RaisePricesInDateRange(kFirstDay + 4 * 365, kFirstDay + 6 * 365 - 1);
        },
        [](TItemStore& store) { return store.AllPrices(); });
}
BENCHMARK(BM_UpdateTenthThroughIndex)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A quarter of one year, each row edited and posted on its own.
void BM_UpdateEachOutsideTransaction(benchmark::State& state) {
    CompareSides(
        state, ScratchSides(), LoadFull,
        [](TItemStore& store) {
            return store.RaisePricesOneByOne(kFirstDay + 3 * 365, kFirstDay + 3 * 365 + 90);
        },
        [](TItemStore& store) { return store.AllPrices(); });
}
BENCHMARK(BM_UpdateEachOutsideTransaction)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_DeleteKeyRange(benchmark::State& state) {
    CompareSides(
        state, ScratchSides(), LoadFull,
        [](TItemStore& store) {
            return store.DeleteIdRange(RowCount() / 2, RowCount() / 2 + RowCount() / 10 - 1);
        },
        [](TItemStore& store) { return store.AllPrices(); });
}
BENCHMARK(BM_DeleteKeyRange)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AddSecondaryIndex(benchmark::State& state) {
    CompareSides(
        state, ScratchSides(),
        [](TItemStore& store) {
            store.Create(true);
            store.Insert(LargeRows(), kLargeLoadCommitEvery);
        },
        [](TItemStore& store) { return store.AddCategoryIndex(); },
        [](TItemStore& store) { return store.AllPrices(); });
}
BENCHMARK(BM_AddSecondaryIndex)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace koralind::bench

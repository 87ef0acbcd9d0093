// Hot paths below the table cursor: filters count and walk record bit sets, every index
// comparison of a table with a language goes through the collator.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/base/records_bitmap.h"
#include "engine/lang/language_support.h"

namespace koralind::engine {
namespace {

void BM_RecordsBitmapCountSet(benchmark::State& state) {
    const auto size = static_cast<std::int32_t>(state.range(0));
    TRecordsBitmap bitmap;
    bitmap.SetSize(size);
    // Record numbers start at 1, so records 1, 8, 15 and so on are set: 14,286 of 100,000.
    for (std::int32_t r = 1; r <= size; r += 7) bitmap.Include(r);
    for (auto _ : state) benchmark::DoNotOptimize(bitmap.CountSet());
    // Items are the records covered, not the bits set, so the rates of both sizes compare
    // directly.
    state.SetItemsProcessed(state.iterations() * size);
}
BENCHMARK(BM_RecordsBitmapCountSet)->Arg(100'000)->Arg(1'000'000);

void BM_RecordsBitmapFindNext(benchmark::State& state) {
    const std::int32_t size = 1'000'000;
    TRecordsBitmap bitmap;
    bitmap.SetSize(size);
    // Sets 1,000 bits, each followed by 999 clear records, so the walk is mostly a search across
    // empty stretches.
    for (std::int32_t r = 1; r <= size; r += 1000) bitmap.Include(r);
    for (auto _ : state) {
        // Declared inside the timed loop so that each iteration starts again from 0 and walks the
        // whole bitmap until FindNext returns false.
        std::int32_t record = 0;
        std::int32_t position = 0;
        while (bitmap.FindNext(record, 1, position)) {
        }
        benchmark::DoNotOptimize(position);
    }
}
BENCHMARK(BM_RecordsBitmapFindNext);

std::vector<std::string> RandomNames(std::size_t count) {
    // The fixed seed gives both language cases the same names to compare.
    std::mt19937 random(20800);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::vector<std::string> names(count);
    for (std::string& name : names) {
        for (int i = 0; i < 12; ++i) name += static_cast<char>(letter(random));
    }
    return names;
}

void BM_CompareStringsByLanguage(benchmark::State& state) {
    const auto language = static_cast<std::uint16_t>(state.range(0));
    const std::vector<std::string> names = RandomNames(1024);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& a = names[i % names.size()];
        // The indexes differ by 6i + 1, which is odd, so modulo 1024 a name never meets itself: i
        // = 1 compares names 1 and 8.
        const std::string& b = names[(i * 7 + 1) % names.size()];
        benchmark::DoNotOptimize(CompareStringsByLanguage(language, 0, a, false, 0, b));
        ++i;
    }
}
// Language 0 compares bytes; 0x0407 is German (Standard) through ICU.
BENCHMARK(BM_CompareStringsByLanguage)->Arg(0)->Arg(0x0407);

}  // namespace
}  // namespace koralind::engine

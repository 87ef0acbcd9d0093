#pragma once

// The stamps the engine's and the application's benchmarks hold: KORALIND_BENCH_ROWS items
// (100,000 by default) in 200 countries and 5 conditions, one title in 100 holding "Penny".

#include <cstdint>
#include <cstdlib>
#include <string>

namespace koralind::bench {

struct TStampRow {
    std::int32_t ItemId = 0;  // 1, 2, ...: what an AUTOINC column gives a new table
    std::string Title;
    std::string Country;
    std::string Condition;
    std::int32_t Year = 0;
};

inline int StampCount() {
    const char* text = std::getenv("KORALIND_BENCH_ROWS");
    const int value = text != nullptr ? std::atoi(text) : 0;
    return value > 0 ? value : 100'000;
}

// Each country's records come in runs of one condition.
inline TStampRow StampRow(int index) {
    static const char* const kConditions[] = {"Mint", "Used", "Hinged", "Damaged", "Fine"};
    TStampRow row;
    row.ItemId = index + 1;
    row.Title = (index % 100 == 0 ? "Penny " : "Stamp ") + std::to_string(index);
    row.Country = "Country " + std::to_string(index % 200);
    row.Condition = kConditions[index / 200 % 5];
    row.Year = 1840 + index % 180;
    return row;
}

}  // namespace koralind::bench

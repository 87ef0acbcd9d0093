#pragma once

// The stamps both sides of the application benchmark hold: KORALIND_BENCH_ROWS items (100,000 by
// default) in 200 countries and 5 conditions, one title in 100 holding "Penny".

#include <cstdint>
#include <string>

namespace koralind::sql {
class TOSTRELDatabase;
}

namespace koralind::app::bench {

struct TStampRow {
    std::int32_t ItemId = 0;  // 1, 2, ...: what the item table's AUTOINC gives a new table
    std::string Title;
    std::string Country;
    std::string Condition;
    std::int32_t Year = 0;
};

int StampCount();
TStampRow StampRow(int index);

// The rows into the collection's item table, a commit every 10,000.
void FillStamps(sql::TOSTRELDatabase& database, std::int32_t cid, int count);

}  // namespace koralind::app::bench

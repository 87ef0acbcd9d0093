#pragma once

// The benchmark's stamps (bench/support/stamp_rows.h) written into a collection's item table.

#include <cstdint>

#include "bench/support/stamp_rows.h"

namespace koralind::sql {
class TOSTRELDatabase;
}

namespace koralind::app::bench {

using koralind::bench::StampCount;
using koralind::bench::StampRow;
using koralind::bench::TStampRow;

// The rows into the collection's item table, a commit every 10,000.
void FillStamps(sql::TOSTRELDatabase& database, std::int32_t cid, int count);

}  // namespace koralind::app::bench

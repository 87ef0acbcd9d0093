#pragma once

#include <cstdint>

namespace koralind::sql {

class TDataQuery;

// The group folding of a result table's rows. Each row holds, in an aggregate column, the
// aggregate's value for that row alone in the column's result type (COUNT: 1 for a counted
// row), so folding adds, compares or counts like with like.
//
// first: row is the group's first row and its own accumulator; otherwise row is folded into
// accumulator. The hidden counter of an AVG column counts the non-NULL values.
void AccumulateGroupRow(TDataQuery& query, bool first, const std::uint8_t* row,
                        std::uint8_t* accumulator);
// AVG columns become sum / count, 0 without a counted value.
void FinishAverages(TDataQuery& query, std::uint8_t* row);

}  // namespace koralind::sql

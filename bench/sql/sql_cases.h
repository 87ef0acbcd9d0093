#pragma once

#include <cstdint>

#include "sql_sides.h"

namespace koralind::bench::sql {

// The large table "big" (id, value) holds the items ten times over.
inline constexpr int kLargeFactor = 10;
void BuildLargeTable(TSqlSide& side, std::int32_t rows);

// This process is the child that measures one side's peak memory.
bool IsMemoryProbe();

// Closes both sides before the engine shuts down.
void ReleaseSides();

}  // namespace koralind::bench::sql

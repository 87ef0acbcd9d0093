#pragma once

namespace koralind::sql {

// The table component's own texts.
inline constexpr const char* SIncompatibleTables =
    "Source and destination tables are incompatible.";

}  // namespace koralind::sql

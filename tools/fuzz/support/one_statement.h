#pragma once

#include <string>

#include "sql/engine/query_kinds.h"

namespace koralind::fuzz {

// Aborts unless text parses as exactly one SQL statement of that kind on that table (compared
// without regard to case), with nothing but blanks and semicolons after it. No table is opened.
void CheckOneStatement(const std::string& text, sql::TQueryKind kind, const std::string& table);

}  // namespace koralind::fuzz

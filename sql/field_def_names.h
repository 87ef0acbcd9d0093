#pragma once

#include <string>

#include "platform/db/field_defs.h"

namespace koralind::sql {

// The name a column's definition gets: its own, or, when the definitions hold that name already
// (compared without regard to case; a query may give two columns one name), the name followed
// by "_1", "_2", ... up to the first that is free.
std::string UniqueFieldDefName(const platform::db::TFieldDefs& defs, const std::string& name);

}  // namespace koralind::sql

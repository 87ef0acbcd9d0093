/*
 * Builds each candidate from the original name, not from the last candidate: with "A" and "A_1"
 * taken, "A" gives "A_2".
 */
#include "sql/field_def_names.h"

namespace koralind::sql {

std::string UniqueFieldDefName(const platform::db::TFieldDefs& defs, const std::string& name) {
    std::string candidate = name;
    for (int counter = 1; defs.IndexOf(candidate) >= 0; ++counter) {
        candidate = name + "_" + std::to_string(counter);
    }
    return candidate;
}

}  // namespace koralind::sql

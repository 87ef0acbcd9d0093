/*
 * Sets a result column's names, where a source name fills only an empty ResultName and an explicit
 * one overwrites it.
 */
#include "sql/engine/select_records.h"

namespace koralind::sql {

void TResultField::SetSourceColumn(std::string_view name) {
    SourceColumn = name;
    if (ResultName.empty() && name != "*") ResultName = name;
}

void TResultField::SetResultName(std::string_view name) {
    ResultName = name;
    DefaultName = false;
}

}  // namespace koralind::sql

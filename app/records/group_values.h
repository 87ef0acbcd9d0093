#pragma once

#include <string>
#include <utility>
#include <vector>

namespace koralind::platform::db {
class TDataSet;
}

namespace koralind::app {

// The explorer node's values a new record is filed under: "name=value" parts joined by "|". The
// name is the text before the first "=", the value the text after it with blanks trimmed; a part
// without "=" names no field and is left out.
std::vector<std::pair<std::string, std::string>> ParseGroupValues(const std::string& groupValues);

// Sets each named field the dataset has to its value, as text; other names are passed over (the
// grouping may name a field the template no longer has).
void ApplyGroupValues(platform::db::TDataSet& dataSet, const std::string& groupValues);

// Whether posting the dataset's record (called before the post) may change the explorer's groups:
// a new record, or an edit that changed the value of one of groupedFields the dataset has.
bool PostMayChangeGroups(const platform::db::TDataSet& dataSet,
                         const std::vector<std::string>& groupedFields);

}  // namespace koralind::app

#pragma once

#include <string>
#include <string_view>

namespace koralind::collection {

// A text as an SQL string constant: in single quotes, each inner single quote doubled, so that no
// value can end the constant and change the statement.
std::string QuotedSqlString(std::string_view text);

}  // namespace koralind::collection

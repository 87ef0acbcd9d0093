#pragma once

#include <string_view>

namespace koralind::sql {

// Every error the SQL layer finds in a statement, from parsing to running it, is engine error
// 11949 "SQL error - %s" with the message in place of %s, cut to 255 bytes.
[[noreturn]] void RaiseSqlError(std::string_view message);

}  // namespace koralind::sql

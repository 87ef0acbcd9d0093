#pragma once

#include <string>
#include <string_view>

namespace koralind::sql {

class TOSTRELParams;

// The SQL text with every ":name" marker outside string literals replaced by "?" and every
// "::" by ":". A name runs to the first CR, LF, blank, ")", "," or ";" outside quotes (a tab
// or "=" does not end it); quotes may enclose it, and are removed. With params given, one
// parameter (ftUnknown, ptUnknown) is created per marker, in text order.
std::string ScanSQLParams(std::string_view text, TOSTRELParams* params);

}  // namespace koralind::sql

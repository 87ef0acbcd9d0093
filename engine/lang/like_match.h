#pragma once

#include <cstdint>
#include <string_view>

namespace koralind::engine {

// The LIKE of filters and SQL. "%" matches any run of characters, none included; "_" matches
// exactly one character (a whole UTF-8 character, not a byte); any other pattern character matches
// one text character that CompareCharsByLanguage finds equal (language 0: the same bytes).
// Patterns are matched greedily with one restart point: only the most recent "%" is ever retried,
// with a text run one character longer each time.
bool LikeMatch(std::uint16_t language, std::uint16_t sort, std::string_view text,
               std::string_view pattern);

}  // namespace koralind::engine

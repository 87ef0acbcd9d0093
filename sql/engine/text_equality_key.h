#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace koralind::sql {

// The bytes that stand for a text in an equality lookup: two texts give the same key exactly
// when the expression language's "=" holds between them on a cursor of that language and sort.
// Language 0 compares bytes; any other collates (accents do not count, letter case does), so
// there the key is the collator's sort key.
std::string TextEqualityKey(std::uint16_t language, std::uint16_t sort, std::string_view text);

}  // namespace koralind::sql

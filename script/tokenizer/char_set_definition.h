#pragma once

#include <string_view>

#include "script/tokenizer/char_sets.h"

namespace koralind::script::tokenizer {

// A character set written as Pascal writes one, without the brackets: items separated by
// commas, each a character ('a', '''' for the quote, #65 or #$41 by code, or a bare character
// other than a comma or blank) or a range of them ('a'..'z'). Blanks between items are ignored;
// an empty definition is the empty set. Raises EParserError "Invalid charset definition" for
// anything else, a descending range included.
CharSet ParseCharSetDef(std::string_view definition);

}  // namespace koralind::script::tokenizer

#pragma once

#include <cstdint>

#include "engine/expr/exp_token.h"
#include "engine/expr/exp_token_stack.h"

namespace koralind::engine {

class TColumnSource;

// Makes, once, the copy of a checked tree that is evaluated row by row; the source tree is left
// as it was. Constants that meet a column take the column's type where that loses nothing, IN
// lists and BETWEEN bounds become constants, and string equality with a final "*" (or under
// caseInsensitive) and LIKE with a single final "%" become string comparisons with options
// (prefix tests an index can also answer). source, language and sort serve the evaluation of
// constants; caseInsensitive and noPartialCompare are the filter options of the cursor (SQL
// prepares with both clear, so a final "*" is a prefix test there too).
ExpressionPtr PrepareExpression(const TExpToken& node, TColumnSource* source,
                                std::uint16_t language, std::uint16_t sort, bool caseInsensitive,
                                bool noPartialCompare);

}  // namespace koralind::engine

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/engine_error.h"
#include "engine/exp_token_stack.h"
#include "engine/expression_parser.h"

namespace koralind::engine::testing {

// A canonical text of a tree: operators in parentheses, columns in brackets, constants tagged
// by type ("i:5", "f:1.5", "s'abc'", "b:1", "NULL", "?"), functions by name with their operands.
std::string PrintTree(const TExpToken* node);
// The value of a constant or result alone, tagged as above.
std::string PrintValue(const TExpToken& node);

// Parses text as a filter (code 10051, table "t") or as SQL (code 11949) with the given flags
// and requires the whole text to be consumed.
ExpressionPtr ParseText(std::string_view text, std::uint8_t flags = kFilterParseFlags,
                        std::uint16_t code = errFilter);

// The engine error raised by action, or a test failure when none is.
struct RaisedError {
    std::uint16_t code = 0;
    std::string message;  // the full message of Errors(0)
};
RaisedError CatchEngineError(const std::function<void()>& action);

}  // namespace koralind::engine::testing

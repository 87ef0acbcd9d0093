#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace koralind::script::tokenizer {

// A string literal of Pascal source that is not declared in a resourcestring section: text
// translators would not find. Line is 1-based; Literal is the literal as written.
struct TUnresourcedString {
    std::int32_t Line = 0;
    std::string Literal;
};

// Every non-empty string literal outside resourcestring sections, in source order. A
// resourcestring section runs to the next declaration section or routine
// (const, var, type, label, threadvar, procedure, function, constructor, destructor, uses,
// implementation, initialization, finalization, begin).
std::vector<TUnresourcedString> FindUnresourcedStrings(std::string_view source);

}  // namespace koralind::script::tokenizer

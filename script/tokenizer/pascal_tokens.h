#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace koralind::script::tokenizer {

// One token of Pascal source with its place: 0-based line, the columns where it starts and ends
// on that line, its raw text (a comment or string continued on the next line comes back in
// pieces, one per line).
struct TPascalToken {
    int Kind = 0;
    int ResWordID = -1;
    std::int32_t Line = 0;
    std::int32_t Column = 0;
    std::int32_t EndColumn = 0;
    std::string_view Text;
};

// The lines of a text, split at line feeds (a text ending in one ends with an empty line).
std::vector<std::string> SourceLines(std::string_view text);

// Every token of the lines in order, read by the DelphiScript tokenizer (strings and comments as
// the language has them); visit answers false to stop.
void ForEachPascalToken(const std::vector<std::string>& lines,
                        const std::function<bool(const TPascalToken&)>& visit);

}  // namespace koralind::script::tokenizer

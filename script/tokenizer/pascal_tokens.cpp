/*
 * Splits source text into lines and walks the Pascal tokens of such lines, handing each to a
 * callback until it answers false or the lines run out.
 */
#include "script/tokenizer/pascal_tokens.h"

#include "script/tokenizer/language_parsers.h"
#include "script/tokenizer/parser_constants.h"

namespace koralind::script::tokenizer {

std::vector<std::string> SourceLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return lines;
        start = end + 1;
    }
}

void ForEachPascalToken(const std::vector<std::string>& lines,
                        const std::function<bool(const TPascalToken&)>& visit) {
    TDelphiParser parser;
    parser.SetStrings(&lines);
    for (int kind = parser.NextToken(); kind != tokEOF; kind = parser.NextToken()) {
        TPascalToken token;
        token.Kind = kind;
        // The parser keeps the id of an earlier reserved word after other tokens, so the id is
        // read for tokResWord alone.
        token.ResWordID = kind == tokResWord ? parser.ResWordID() : -1;
        token.Line = parser.LinePos();
        token.Column = parser.TokenCharPos();
        token.EndColumn = parser.CharPos();
        // Text points into the parser's copy of the current line, so a visitor must copy what it
        // keeps beyond its call.
        token.Text = std::string_view(
            parser.TokenPtr(), static_cast<std::size_t>(parser.SourcePtr() - parser.TokenPtr()));
        if (!visit(token)) return;
    }
}

}  // namespace koralind::script::tokenizer

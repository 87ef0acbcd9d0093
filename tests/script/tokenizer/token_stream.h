#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "script/tokenizer/custom_parser.h"

namespace koralind::script::tokenizer {

// One token as a test expects it: kind, text and 0-based line and column.
struct TokenSeen {
    int kind;
    std::string text;
    int line = -1;  // -1: not compared
    int column = -1;

    bool operator==(const TokenSeen& other) const {
        return kind == other.kind && text == other.text &&
               (line < 0 || other.line < 0 || line == other.line) &&
               (column < 0 || other.column < 0 || column == other.column);
    }
};

inline std::ostream& operator<<(std::ostream& out, const TokenSeen& token) {
    return out << "{" << token.kind << ", \"" << token.text << "\", " << token.line << ", "
               << token.column << "}";
}

// Every token up to the end of input (tokEOF not included), read with NextToken.
inline std::vector<TokenSeen> ReadAll(TCustomQXParser& parser, int limit = 10000) {
    std::vector<TokenSeen> tokens;
    while (parser.NextToken() != tokEOF && limit-- > 0) {
        tokens.push_back(
            {parser.Token(), parser.TokenString(), parser.LinePos(), parser.TokenCharPos()});
    }
    return tokens;
}

}  // namespace koralind::script::tokenizer

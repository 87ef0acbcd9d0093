#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/variant.h"

namespace koralind::script::vbscript {

enum class TokenKind {
    EndOfText,
    EndOfStatement,  // a run of line breaks and ":": "\n", ":" or ":\n" (opened by a colon)
    Identifier,
    Keyword,
    Literal,  // number, string or #date#
    Symbol,   // an operator or punctuation, spelled in text
};

// The reserved words; anything else that looks like a name is an identifier, and the words that
// only mean something in one place ("Property", "Get", "Let", "Error", "Explicit", "Step",
// "Default", "Preserve", "GoTo", "Resume") are identifiers the parser checks by their text.
enum class Keyword {
    None,
    And,
    As,
    ByRef,
    ByVal,
    Call,
    Case,
    Class,
    Const,
    Dim,
    Do,
    Each,
    Else,
    ElseIf,
    Empty,
    End,
    Eqv,
    Erase,
    Exit,
    False,
    For,
    Function,
    If,
    Imp,
    In,
    Is,
    Loop,
    Me,
    Mod,
    New,
    Next,
    Not,
    Nothing,
    Null,
    On,
    Option,
    Or,
    Private,
    Public,
    ReDim,
    Select,
    Set,
    Stop,
    Sub,
    Then,
    To,
    True,
    Until,
    Wend,
    While,
    With,
    Xor,
};

struct Token {
    TokenKind kind = TokenKind::EndOfText;
    Keyword keyword = Keyword::None;
    std::string text;  // identifier or symbol as written
    platform::Variant value;
    int line = 0;    // 0-based
    int column = 0;  // 0-based, in bytes
};

// Splits script text into tokens. Comments (' and Rem) vanish, a "_" at the end of a line joins
// it to the next, and runs of line breaks and ":" give one EndOfStatement. Raises VbsError with a
// compilation error number for text that is no token.
// firstLine is the 0-based line number of the text's first line.
std::vector<Token> Tokenize(std::string_view text, int firstLine = 0);

// Lower-case ASCII form of a name, the key every name table uses.
std::string NameKey(std::string_view name);

}  // namespace koralind::script::vbscript

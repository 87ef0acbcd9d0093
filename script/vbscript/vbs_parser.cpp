/*
 * Tokenizes the text and runs a fresh Parser over it, either for a whole unit or for one Eval
 * expression. The helpers below settle where a statement ends and read names for the grammar
 * methods. A parser keeps its cursor and scope state between calls, so it serves one text only.
 */
#include "script/vbscript/vbs_parser.h"

#include "script/vbscript/vbs_parser_internal.h"

namespace koralind::script::vbscript {

std::unique_ptr<ScriptUnit> ParseScript(std::string_view text, int firstLine) {
    return Parser(Tokenize(text, firstLine)).Unit();
}

ExprPtr ParseExpression(std::string_view text) {
    return Parser(Tokenize(text)).SingleExpression();
}

Parser::Nesting::Nesting(Parser& parser) : parser_(parser) {
    // Statements and expressions share this counter: level 200 still passes and level 201 throws
    // at the current token.
    if (++parser_.depth_ > kMaxNesting) {
        VbsError error(kErrOutOfStack, VbsErrorText(kErrOutOfStack), kCompileErrorSource);
        error.SetPosition(parser_.Cur().line, parser_.Cur().column);
        throw error;
    }
}

// --- tokens -----------------------------------------------------------------------------------

bool Parser::AtEndOfStatement() const {
    return At(TokenKind::EndOfStatement) || At(TokenKind::EndOfText) || Is(Keyword::End) ||
           (oneLineIf_ > 0 && Is(Keyword::Else));
}

void Parser::EndStatement() {
    if (At(TokenKind::EndOfText) || Is(Keyword::End)) return;
    if (oneLineIf_ > 0 && Is(Keyword::Else)) return;
    if (!At(TokenKind::EndOfStatement)) Fail(kErrExpectedEndOfStatement);
    // The line break stays under the cursor because it also ends the enclosing one-line If, which
    // still has to see it. A colon is consumed.
    if (oneLineIf_ > 0 && AtLineBreak()) return;
    Advance();
}

void Parser::SkipSeparators() {
    while (At(TokenKind::EndOfStatement)) Advance();
}

std::string Parser::Identifier() {
    if (!At(TokenKind::Identifier)) Fail(kErrExpectedIdentifier);
    std::string name = Cur().text;
    Advance();
    return name;
}

std::string Parser::MemberName() {
    if (!At(TokenKind::Identifier) && !At(TokenKind::Keyword)) Fail(kErrExpectedIdentifier);
    std::string name = Cur().text;
    Advance();
    return name;
}

}  // namespace koralind::script::vbscript

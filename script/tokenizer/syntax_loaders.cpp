// The language loaders of the engine. Each replaces the reserved words, lays the common handlers
// down and then its own, in an order where a later setting wins for the same state and
// character.

#include "script/tokenizer/custom_parser.h"
#include "script/tokenizer/word_lists.h"

namespace koralind::script::tokenizer {

// Has to run before a language's own handlers, since a call after them would overwrite those that
// share a character. The two line-end handlers come after the cWhiteChar one so that they win
// wherever that set overlaps them.
void TCustomQXParser::InitCommon() {
    SetCharHandler(cWhiteChar, &TCustomQXParser::ParseSingleChar);
    SetCharHandler(CharSet("\r"), &TCustomQXParser::ParseCR);
    SetCharHandler(CharSet("\n"), &TCustomQXParser::ParseLF);
}

// The same character is routed by state: "{" in ordinary code goes to ParseComment, while in psAsm
// it goes to ParseAsmBrace, which also takes the characters that follow in psAsmComment.
void TCustomQXParser::InitDelphiSyntax() {
    SetResWords(PascalResWords());
    InitCommon();
    SetCharHandler(CharSet("'"), &TCustomQXParser::ParsePascalString);
    SetCharHandler(CharSet("{"), &TCustomQXParser::ParseComment);
    // A brace comment can take several calls: "{" enters ParseComment, and the characters met
    // while the state is still psComment lead back to it.
    SetStateCharHandler({psComment}, cWhiteChar, &TCustomQXParser::ParseComment);
    SetCharHandler(cFirstIdentChar, &TCustomQXParser::ParsePascalIdent);
    SetCharHandler(CharSet("$"), &TCustomQXParser::ParsePascalHex);
    SetCharHandler(cDigit, &TCustomQXParser::ParseNumber);
    SetCharHandler(CharSet("/"), &TCustomQXParser::ParsePascalSlash);
    SetCharHandler(CharSet("("), &TCustomQXParser::ParsePascalParen);
    SetCharHandler(CharSet("#"), &TCustomQXParser::ParseCharCode);
    SetStateCharHandler({psComment2}, cWhiteChar, &TCustomQXParser::ParseStarParenComment);
    SetStateCharHandler({psAsm}, cWhiteChar, &TCustomQXParser::ParseAsmText);
    // The psAsm handlers for "/", "{" and "(" must follow the one for cWhiteChar in that state, or
    // the asm text handler would take these characters wherever the set holds them.
    SetStateCharHandler({psAsm, psAsmCComment}, CharSet("/"), &TCustomQXParser::ParseAsmSlash);
    SetStateCharHandler({psAsm}, CharSet("{"), &TCustomQXParser::ParseAsmBrace);
    SetStateCharHandler({psAsmComment}, cWhiteChar, &TCustomQXParser::ParseAsmBrace);
    SetStateCharHandler({psAsm}, CharSet("("), &TCustomQXParser::ParseAsmParen);
    SetStateCharHandler({psAsmComment2}, cWhiteChar, &TCustomQXParser::ParseAsmStarParen);
    // Set after the cWhiteChar handlers of both comment states, so that a line end inside a
    // comment reaches the line-end handlers instead of the comment ones.
    SetStateCharHandler({psComment2, psComment}, CharSet("\r"), &TCustomQXParser::ParseCR);
    SetStateCharHandler({psComment2, psComment}, CharSet("\n"), &TCustomQXParser::ParseLF);
}

// The Delphi handlers without those for "$" and asm blocks. A change to one of the shared Pascal
// handlers therefore affects form text as well as units.
void TCustomQXParser::InitDFMSyntax() {
    SetResWords(DfmResWords());
    InitCommon();
    SetCharHandler(CharSet("'"), &TCustomQXParser::ParsePascalString);
    SetCharHandler(CharSet("{"), &TCustomQXParser::ParseComment);
    SetStateCharHandler({psComment}, cWhiteChar, &TCustomQXParser::ParseComment);
    SetCharHandler(cFirstIdentChar, &TCustomQXParser::ParsePascalIdent);
    SetCharHandler(cDigit, &TCustomQXParser::ParseNumber);
    SetCharHandler(CharSet("/"), &TCustomQXParser::ParsePascalSlash);
    SetCharHandler(CharSet("("), &TCustomQXParser::ParsePascalParen);
    SetCharHandler(CharSet("#"), &TCustomQXParser::ParseCharCode);
    SetStateCharHandler({psComment2}, cWhiteChar, &TCustomQXParser::ParseStarParenComment);
    SetStateCharHandler({psComment2, psComment}, CharSet("\r"), &TCustomQXParser::ParseCR);
    SetStateCharHandler({psComment2, psComment}, CharSet("\n"), &TCustomQXParser::ParseLF);
}

void TCustomQXParser::InitVBSyntax() {
    SetResWords(VbScriptResWords());
    // Looked up after SetResWords, because the ID has to come from the VBScript list.
    remWordID_ = words_.Find("REM");
    InitCommon();
    SetCharHandler(cDigit, &TCustomQXParser::ParseNumber);
    SetCharHandler(cFirstIdentChar, &TCustomQXParser::ParseVBIdent);
    SetCharHandler(CharSet("\""), &TCustomQXParser::ParseDoubleQuoteString);
    SetCharHandler(CharSet("'"), &TCustomQXParser::ParseLineComment);
    SetCharHandler(CharSet("&"), &TCustomQXParser::ParseVBAmpersand);
}

// Shared base of the JavaScript, C and C++ loaders. It loads no reserved words, so the caller does
// that, and callers add their digit and "#" handlers after it because InitCommon runs in here.
void TCustomQXParser::InitJSSyntax() {
    InitCommon();
    SetCharHandler(CharSet("\"'"), &TCustomQXParser::ParseCString);
    SetCharHandler(cFirstIdentChar, &TCustomQXParser::ParseIdent);
    SetCharHandler(CharSet("/"), &TCustomQXParser::ParseCSlash);
    // The set leaves out 10, 13 and 47: line ends keep the handlers they already have, and "/"
    // (47) goes to ParseCSlash below, so that a comment can start within a directive.
    SetStateCharHandler({psDefine},
                        CharSet("\t") | CharSet::Range(32, 46) | CharSet::Range(48, 255),
                        &TCustomQXParser::ParsePreProcessor);
    SetStateCharHandler({psDefine}, CharSet("/"), &TCustomQXParser::ParseCSlash);
    SetStateCharHandler({psComment2}, cWhiteChar, &TCustomQXParser::ParseStarSlashComment);
    SetStateCharHandler({psComment2}, CharSet("\r"), &TCustomQXParser::ParseCR);
    SetStateCharHandler({psComment2}, CharSet("\n"), &TCustomQXParser::ParseLF);
}

void TCustomQXParser::InitJScrSyntax() {
    SetResWords(JavaScriptResWords());
    InitJSSyntax();
    SetCharHandler(cDigit, &TCustomQXParser::ParseNumber);
    // Narrows the digit handler just set: 0x1F starts in ParseCHex, 17 in ParseNumber. In the
    // reverse order the cDigit call would take "0" back.
    SetCharHandler(CharSet("0"), &TCustomQXParser::ParseCHex);
}

void TCustomQXParser::InitCSyntax() {
    SetResWords(CResWords());
    InitJSSyntax();
    SetCharHandler(CharSet("#"), &TCustomQXParser::ParsePreProcessor);
    SetCharHandler(cDigit, &TCustomQXParser::ParseCNumber);
    SetCharHandler(CharSet("0"), &TCustomQXParser::ParseCHexWithSuffix);
}

void TCustomQXParser::InitCppSyntax() {
    InitCSyntax();
    // Must follow InitCSyntax, which loads the C words. The C++ list replaces them while the C
    // handlers stay.
    SetResWords(CppResWords());
}

}  // namespace koralind::script::tokenizer

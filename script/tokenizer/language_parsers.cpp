/*
 * Sets up one tokenizer per language: each constructor passes the owner to its base class and then
 * loads that language's syntax, so an object is ready to read once it exists. Most of the syntaxes
 * come from inherited Init methods; those for SQL and HTML are spelled out here as tables that map
 * a parser state and a character set to the handler method that reads the token. The
 * StaticClassInfo functions link each class to its parent for run-time type information.
 */
#include "script/tokenizer/language_parsers.h"

#include "platform/class_info_builder.h"
#include "script/tokenizer/word_lists.h"

namespace koralind::script::tokenizer {
namespace {

// The parent goes to the builder by address, so pass a description that lives as long as the
// program, as the function-local statics below do.
template <typename T>
platform::TClassInfo PlainClassInfo(const char* name, const platform::TClassInfo& parent) {
    return platform::TClassInfoBuilder<T>(name, &parent).Build();
}

}  // namespace

TDelphiParser::TDelphiParser(platform::TComponent* owner) : TStringsParser(owner) {
    InitDelphiSyntax();
}

// The description is built once, on the first call, and asking for the parent's inside the
// initializer makes sure that one is built first. Later calls return the same object, so its
// address stays valid.
const platform::TClassInfo& TDelphiParser::StaticClassInfo() {
    static const platform::TClassInfo info =
        PlainClassInfo<TDelphiParser>("TDelphiParser", TStringsParser::StaticClassInfo());
    return info;
}

TDFMParser::TDFMParser(platform::TComponent* owner) : TStringsParser(owner) {
    InitDFMSyntax();
}

const platform::TClassInfo& TDFMParser::StaticClassInfo() {
    static const platform::TClassInfo info =
        PlainClassInfo<TDFMParser>("TDFMParser", TStringsParser::StaticClassInfo());
    return info;
}

TVBScriptParser::TVBScriptParser(platform::TComponent* owner) : TStringsParser(owner) {
    InitVBSyntax();
}

const platform::TClassInfo& TVBScriptParser::StaticClassInfo() {
    static const platform::TClassInfo info =
        PlainClassInfo<TVBScriptParser>("TVBScriptParser", TStringsParser::StaticClassInfo());
    return info;
}

TJavaScriptParser::TJavaScriptParser(platform::TComponent* owner) : TStringsParser(owner) {
    // JavaScript tells "If" from "if", so case is made to count before the reserved words are
    // loaded.
    SetCaseSensitive(true);
    InitJScrSyntax();
}

const platform::TClassInfo& TJavaScriptParser::StaticClassInfo() {
    static const platform::TClassInfo info =
        PlainClassInfo<TJavaScriptParser>("TJavaScriptParser", TStringsParser::StaticClassInfo());
    return info;
}

TCParser::TCParser(platform::TComponent* owner) : TStringsParser(owner) {
    SetCaseSensitive(true);
    InitCSyntax();
}

const platform::TClassInfo& TCParser::StaticClassInfo() {
    static const platform::TClassInfo info =
        PlainClassInfo<TCParser>("TCParser", TStringsParser::StaticClassInfo());
    return info;
}

// The TCParser constructor has already run by then, so case counts and the C syntax is loaded
// before the C++ syntax is applied on top.
TCPPParser::TCPPParser(platform::TComponent* owner) : TCParser(owner) {
    InitCppSyntax();
}

const platform::TClassInfo& TCPPParser::StaticClassInfo() {
    static const platform::TClassInfo info =
        PlainClassInfo<TCPPParser>("TCPPParser", TCParser::StaticClassInfo());
    return info;
}

TSqlParser::TSqlParser(platform::TComponent* owner) : TStringsParser(owner) {
    InitSqlSyntax();
}

const platform::TClassInfo& TSqlParser::StaticClassInfo() {
    static const platform::TClassInfo info =
        PlainClassInfo<TSqlParser>("TSqlParser", TStringsParser::StaticClassInfo());
    return info;
}

void TSqlParser::InitSqlSyntax() {
    SetResWords(SqlResWords());
    InitCommon();
    SetCharHandler(CharSet("\""), &TCustomQXParser::ParseDoubleQuoteString);
    SetCharHandler(CharSet("'"), &TCustomQXParser::ParsePascalString);
    SetCharHandler(cFirstIdentChar, &TCustomQXParser::ParseIdent);
    SetCharHandler(cDigit, &TCustomQXParser::ParseNumber);
    SetCharHandler(CharSet("/"), &TCustomQXParser::ParseCSlash);
    // psComment2 carries an open comment over to the next line and has a handler table of its own,
    // so its text and, below, its line ends need entries besides those of normal text.
    SetStateCharHandler({psComment2}, cWhiteChar, &TCustomQXParser::ParseStarSlashComment);
    SetCharHandler(CharSet("-"), &TCustomQXParser::ParseSqlMinus);
    SetStateCharHandler({psComment2}, CharSet("\r"), &TCustomQXParser::ParseCR);
    SetStateCharHandler({psComment2}, CharSet("\n"), &TCustomQXParser::ParseLF);
}

THTMLParser::THTMLParser(platform::TComponent* owner) : TStringsParser(owner) {
    InitHTMLSyntax();
}

const platform::TClassInfo& THTMLParser::StaticClassInfo() {
    static const platform::TClassInfo info =
        PlainClassInfo<THTMLParser>("THTMLParser", TStringsParser::StaticClassInfo());
    return info;
}

void THTMLParser::InitHTMLSyntax() {
    // HTML has no reserved words: with an empty list, a word in running text is an ordinary
    // identifier.
    SetResWords({});
    InitCommon();
    SetStateCharHandler({psNormal, psHtmlTag}, CharSet("\""),
                        &TCustomQXParser::ParseDoubleQuoteString);
    SetCharHandler(cFirstIdentChar, &TCustomQXParser::ParseIdent);
    // The same first characters mean something else inside a tag: in <td width=5> the word width
    // is to come out as an attribute name, not as an identifier.
    SetStateCharHandler({psHtmlTag}, cFirstIdentChar, &TCustomQXParser::ParseHtmlParam);
    SetStateCharHandler({psNormal, psHtmlTag}, cDigit, &TCustomQXParser::ParseNumber);
    SetCharHandler(CharSet("<"), &TCustomQXParser::ParseHtmlTag);
    SetStateCharHandler({psHtmlTag}, CharSet(">"), &TCustomQXParser::ParseHtmlTagEnd);
    SetStateCharHandler({psComment2}, cWhiteChar, &TCustomQXParser::ParseHtmlComment);
    SetStateCharHandler({psComment2, psHtmlTag}, CharSet("\r"), &TCustomQXParser::ParseCR);
    SetStateCharHandler({psComment2, psHtmlTag}, CharSet("\n"), &TCustomQXParser::ParseLF);
}

}  // namespace koralind::script::tokenizer

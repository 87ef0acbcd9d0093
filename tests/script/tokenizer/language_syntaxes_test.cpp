/*
 * Feeds short pieces of source to the parsers of several languages and compares the kind, the text
 * and, where given, the place of the tokens. One table holds the language cases: each entry builds
 * a new parser, sets its lines, reads to the end and checks the state in which the parser stops.
 * Further tests tie the word lists to their constants and ids, switch a parser to another syntax
 * and delay a change of words. One test fixes what page-processing code needs when it searches for
 * "<" and moves a parser to a place inside a line.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/tokenizer/language_parsers.h"
#include "script/tokenizer/perl_parser.h"
#include "script/tokenizer/python_parser.h"
#include "script/tokenizer/word_lists.h"
#include "token_stream.h"

namespace koralind::script::tokenizer {
namespace {

struct LanguageCase {
    const char* name;
    // A factory instead of a parser, so that a table entry can be copied and the parser is built
    // only when its case runs.
    std::function<std::unique_ptr<TStringsParser>()> make;
    std::vector<std::string> lines;
    std::vector<TokenSeen> expected;
    // The state expected after the last token. It differs from psNormal when the text ends inside
    // something still open, such as the Python string that expects psCString.
    int finalState = psNormal;
};

// The lambda's unique_ptr<T> is converted to a pointer to the base class by the function type, so
// one table can hold parsers of different classes.
template <typename T>
std::function<std::unique_ptr<TStringsParser>()> Make() {
    return [] { return std::make_unique<T>(); };
}

// Number rules differ between the languages. In C the suffixes belong to an integer (0x1Fu, 10UL,
// 3i64), but 2.5f gives the float 2.5 and a symbol f. In JavaScript 0x needs a hex digit after it:
// 0xg falls apart into a single character 0 and the symbol xg. In VBScript &HFF is a number, while
// a lone & is an operator. Preprocessor text is returned line by line as long as a backslash ends
// the line, and it stops before a comment, keeping the blank in front of it.
TEST(LanguageSyntaxes, TokenStreams) {
    // In Perl a character after $ loses its usual meaning: $' opens no string and $#list no
    // comment. A here-document needs a word or a quoted name after <<, otherwise two < characters
    // come out; its lines are strings up to and including the end mark, and y after END-X is code
    // again. In HTML the slash of </b> and the percent signs of <%x%> give no token, and a comment
    // comes out in pieces split around its dashes.
    const LanguageCase cases[] = {
        {"vbscript rem",
         Make<TVBScriptParser>(),
         {"x = 1 REM note", "y"},
         {{tokSymbol, "x"},
          {tokWhiteChar, "="},
          {tokInteger, "1"},
          {tokComment, "REM note"},
          {tokSymbol, "y", 1}}},
        {"vbscript hex and ampersand",
         Make<TVBScriptParser>(),
         {"&HFF & a"},
         {{tokInteger, "&HFF"}, {tokWhiteChar, "&"}, {tokSymbol, "a"}}},
        {"vbscript quote comment and string",
         Make<TVBScriptParser>(),
         {"s = \"a\"\"b\" 'note"},
         {{tokSymbol, "s"}, {tokWhiteChar, "="}, {tokString, "\"a\"\"b\""}, {tokComment, "'note"}}},
        {"vbscript words without regard to case",
         Make<TVBScriptParser>(),
         {"dim DIM Dim"},
         {{tokResWord, "dim"}, {tokResWord, "DIM"}, {tokResWord, "Dim"}}},
        {"javascript case-sensitive words",
         Make<TJavaScriptParser>(),
         {"While while"},
         {{tokSymbol, "While"}, {tokResWord, "while"}}},
        {"javascript strings with escapes",
         Make<TJavaScriptParser>(),
         {R"('a\'b' "c\\" d)"},
         {{tokString, R"('a\'b')"}, {tokString, R"("c\\")"}, {tokSymbol, "d"}}},
        {"javascript hex and comments",
         Make<TJavaScriptParser>(),
         {"0x1F /* a */ 0 // b"},
         {{tokInteger, "0x1F"}, {tokComment, "/* a */"}, {tokInteger, "0"}, {tokComment, "// b"}}},
        {"javascript 0x without digits",
         Make<TJavaScriptParser>(),
         {"0xg"},
         {{tokWhiteChar, "0"}, {tokSymbol, "xg"}}},
        {"c hex suffix",
         Make<TCParser>(),
         {"0x1Fu 10UL 3i64 2.5f"},
         {{tokInteger, "0x1Fu"},
          {tokInteger, "10UL"},
          {tokInteger, "3i64"},
          {tokFloat, "2.5"},
          {tokSymbol, "f"}}},
        {"c block comment between words",
         Make<TCParser>(),
         {"a /* b */ c"},
         {{tokSymbol, "a"}, {tokComment, "/* b */"}, {tokSymbol, "c"}}},
        {"c preprocessor continued",
         Make<TCParser>(),
         {"#define X \\", "  1", "int y;"},
         {{tokPreProcessor, "#define X \\", 0},
          {tokPreProcessor, "  1", 1},
          {tokResWord, "int", 2},
          {tokSymbol, "y"},
          {tokWhiteChar, ";"}}},
        {"c preprocessor stops at a comment",
         Make<TCParser>(),
         {"#include <a> // x"},
         {{tokPreProcessor, "#include <a> "}, {tokComment, "// x"}}},
        {"c comment across lines",
         Make<TCParser>(),
         {"/* a", "b */ c"},
         {{tokComment, "/* a"}, {tokComment, "b */"}, {tokSymbol, "c"}}},
        {"c++ words",
         Make<TCPPParser>(),
         {"class __int64 auto"},
         {{tokResWord, "class"}, {tokResWord, "__int64"}, {tokResWord, "auto"}}},
        {"python long string across lines",
         Make<TPythonParser>(),
         {"'''a", "b''' c"},
         {{tokString, "'''a"}, {tokString, "b'''"}, {tokSymbol, "c"}}},
        {"python open long string",
         Make<TPythonParser>(),
         {"x = \"\"\"doc"},
         {{tokSymbol, "x"}, {tokWhiteChar, "="}, {tokString, "\"\"\"doc"}},
         psCString},
        {"python empty long string",
         Make<TPythonParser>(),
         {"'''''' x"},
         {{tokString, "''''''"}, {tokSymbol, "x"}}},
        {"python comment and words",
         Make<TPythonParser>(),
         {"def f(): # x"},
         {{tokResWord, "def"},
          {tokSymbol, "f"},
          {tokWhiteChar, "("},
          {tokWhiteChar, ")"},
          {tokWhiteChar, ":"},
          {tokComment, "# x"}}},
        {"perl sigil quote",
         Make<TPerlParser>(),
         {"$' x"},
         {{tokWhiteChar, "$"}, {tokWhiteChar, "'"}, {tokSymbol, "x"}}},
        {"perl strings and hash",
         Make<TPerlParser>(),
         {R"("a\"b" $#list # c)"},
         {{tokString, R"("a\"b")"},
          {tokWhiteChar, "$"},
          {tokSymbol, "#list"},
          {tokComment, "# c"}}},
        {"perl here-document",
         Make<TPerlParser>(),
         {"print <<EOF;", "text here", "EOF", "x"},
         {{tokSymbol, "print"},
          {tokString, "<<EOF;"},
          {tokString, "text here"},
          {tokString, "EOF"},
          {tokSymbol, "x"}}},
        {"perl quoted here-document",
         Make<TPerlParser>(),
         {"<<'END-X';", "END-X y"},
         {{tokString, "<<'END-X';"}, {tokString, "END-X"}, {tokSymbol, "y"}}},
        {"perl less-than",
         Make<TPerlParser>(),
         {"a < b << ;"},
         {{tokSymbol, "a"},
          {tokWhiteChar, "<"},
          {tokSymbol, "b"},
          {tokWhiteChar, "<"},
          {tokWhiteChar, "<"},
          {tokWhiteChar, ";"}}},
        {"sql comment and words",
         Make<TSqlParser>(),
         {"select ALTER -- note", "a-b"},
         {{tokResWord, "select"},
          {tokResWord, "ALTER"},
          {tokComment, "-- note"},
          {tokSymbol, "a", 1},
          {tokWhiteChar, "-"},
          {tokSymbol, "b"}}},
        {"sql strings",
         Make<TSqlParser>(),
         {"'it''s' \"Name\" /* c */"},
         {{tokString, "'it''s'"}, {tokString, "\"Name\""}, {tokComment, "/* c */"}}},
        {"html tag",
         Make<THTMLParser>(),
         {"<b class=x>text</b>"},
         {{tokHtmlTag, "<b"},
          {tokHtmlParam, "class"},
          {tokHtmlParam, "x"},
          {tokHtmlTag, ">"},
          {tokSymbol, "text"},
          {tokHtmlTag, "<"},
          {tokHtmlParam, "b"},
          {tokHtmlTag, ">"}}},
        {"html attribute values",
         Make<THTMLParser>(),
         {"<img src=\"a.png\" width=10>"},
         {{tokHtmlTag, "<img"},
          {tokHtmlParam, "src"},
          {tokString, "\"a.png\""},
          {tokHtmlParam, "width"},
          {tokInteger, "10"},
          {tokHtmlTag, ">"}}},
        {"html comment",
         Make<THTMLParser>(),
         {"<!-- a -- b -->x"},
         {{tokComment, "<!-"},
          {tokComment, "-"},
          {tokComment, "a -"},
          {tokComment, "-"},
          {tokComment, "b -->"},
          {tokSymbol, "x"}}},
        {"html script marker",
         Make<THTMLParser>(),
         {"<%x%>"},
         {{tokHtmlTag, "<"}, {tokHtmlParam, "x"}, {tokHtmlTag, ">"}}},
        {"dfm",
         Make<TDFMParser>(),
         {"object Form1: TForm", "end"},
         {{tokResWord, "object"},
          {tokSymbol, "Form1"},
          {tokWhiteChar, ":"},
          {tokSymbol, "TForm"},
          {tokResWord, "end", 1}}},
    };
    for (const LanguageCase& c : cases) {
        std::unique_ptr<TStringsParser> parser = c.make();
        // The parser receives a pointer to the lines. They belong to the table, which outlives the
        // parser of this round.
        parser->SetStrings(&c.lines);
        EXPECT_EQ(ReadAll(*parser), c.expected) << c.name;
        // Checked after the end of the text, since a construct left open can be seen here even
        // when the tokens themselves look right.
        EXPECT_EQ(parser->ParserState(), c.finalState) << c.name;
    }
}

// A word added to or removed from a list has to be matched in its count constant. The list is
// measured both as given and sorted, so a word lost in sorting would show as well. HTML has no
// reserved words, hence the 0.
TEST(LanguageSyntaxes, WordListsHaveTheirCounts) {
    struct ListCase {
        const char* name;
        std::function<std::unique_ptr<TStringsParser>()> make;
        int count;
    } const cases[] = {
        {"Pascal", Make<TDelphiParser>(), cMaxDelphiResWords},
        {"DFM", Make<TDFMParser>(), cMaxDFMResWords},
        {"VBScript", Make<TVBScriptParser>(), cMaxVBScrResWords},
        {"JavaScript", Make<TJavaScriptParser>(), cMaxJScrResWords},
        {"C", Make<TCParser>(), cMaxCResWords},
        {"C++", Make<TCPPParser>(), cMaxCppResWords},
        {"Python", Make<TPythonParser>(), cMaxPythonResWords},
        {"Perl", Make<TPerlParser>(), cMaxPerlScrResWords},
        {"SQL", Make<TSqlParser>(), SqlWordsNum},
        {"HTML", Make<THTMLParser>(), 0},
    };
    for (const ListCase& c : cases) {
        const std::unique_ptr<TStringsParser> parser = c.make();
        EXPECT_EQ(parser->ResWords().size(), static_cast<std::size_t>(c.count)) << c.name;
        EXPECT_EQ(parser->SortedResWords().size(), static_cast<std::size_t>(c.count)) << c.name;
    }
    EXPECT_EQ(DirectiveNames().size(), static_cast<std::size_t>(cDirectivesNum));
}

// An id is an index into the sorted list, not into the list as it was written. Adding a word
// therefore moves the ids of the words sorted after it, and the constants have to move too.
TEST(LanguageSyntaxes, SortedListsGiveTheNamedIds) {
    TJavaScriptParser js;
    EXPECT_EQ(js.SortedResWords()[IDJ_abstract], "abstract");
    EXPECT_EQ(js.SortedResWords()[IDJ_with], "with");
    TPerlParser perl;
    EXPECT_EQ(perl.SortedResWords()[IDPerl_and], "and");
    EXPECT_EQ(perl.SortedResWords()[IDPerl_xor], "xor");
    // The free functions have to return the same order as the parsers, so that an id means the
    // same word in both.
    EXPECT_EQ(JavaScriptResWords(), js.SortedResWords());
    EXPECT_EQ(PerlResWords(), perl.SortedResWords());
    EXPECT_EQ(PascalResWords(), TDelphiParser().SortedResWords());
}

TEST(LanguageSyntaxes, ALoaderRunsAgainOverItsOwnSettings) {
    TDelphiParser parser;
    // Runs on a parser already set up for Pascal. If the old handling of the apostrophe stayed, "'
    // note" would come out as a string and not as a comment.
    parser.InitVBSyntax();
    const std::vector<std::string> lines{"Dim x ' note"};
    parser.SetStrings(&lines);
    EXPECT_EQ(ReadAll(parser), (std::vector<TokenSeen>{
                                   {tokResWord, "Dim"}, {tokSymbol, "x"}, {tokComment, "' note"}}));
}

}  // namespace
}  // namespace koralind::script::tokenizer

namespace koralind::script::tokenizer {
namespace {

// The page producer finds script blocks by "<" in both tokenizers, with its own "%" handler in
// the HTML one, and moves them to any place of a line.
TEST(LanguageSyntaxes, WhatThePageProducerReliesOn) {
    const std::vector<std::string> lines{"<p a='<'>{<}<%x := 'a<b'; // <", "(* < *) y < z%>"};
    TDelphiParser pascal;
    pascal.SetStrings(&lines);
    std::vector<std::pair<int, int>> lessThan;
    while (pascal.NextToken() != tokEOF) {
        if (pascal.IsTokenChar('<')) {
            lessThan.emplace_back(pascal.LinePos(), pascal.TokenCharPos());
            // After a one-character token the reading position is right behind it, so a caller can
            // look at the next character, such as the % of a script block.
            EXPECT_EQ(pascal.CharPos(), pascal.TokenCharPos() + 1);
        }
    }
    EXPECT_EQ(lessThan, (std::vector<std::pair<int, int>>{{0, 0}, {0, 12}, {1, 10}}));

    THTMLParser html;
    // Without this handler the tag state drops the percent sign, as the script marker case in the
    // table shows. With it, % is returned as a token and the start of a block can be told from a
    // tag.
    html.SetStateCharHandler({psHtmlTag}, CharSet("%"), &TCustomQXParser::ParseSingleChar);
    html.SetStrings(&lines);
    html.SetLinePos(0);
    html.SetCharPos(12);
    // Stops after four tokens. Between x at 14 and a at 20 the tag state returns nothing for the
    // blanks, the := and the quote.
    EXPECT_EQ(ReadAll(html, 4), (std::vector<TokenSeen>{{tokHtmlTag, "<", 0, 12},
                                                        {tokWhiteChar, "%", 0, 13},
                                                        {tokHtmlParam, "x", 0, 14},
                                                        {tokHtmlParam, "a", 0, 20}}));
}

TEST(LanguageSyntaxes, ReservedWordsWaitForTheEndOfLoading) {
    TDelphiParser parser;
    // Between BeginLoading and EndLoading a new word list is accepted but the sorted list stays as
    // it was, so ids from it still fit the Pascal words. EndLoading then puts the new list into
    // force.
    parser.BeginLoading();
    parser.SetResWords({"alpha"});
    EXPECT_EQ(parser.SortedResWords().size(), static_cast<std::size_t>(cMaxDelphiResWords));
    parser.EndLoading();
    EXPECT_EQ(parser.SortedResWords(), std::vector<std::string>{"alpha"});
}

}  // namespace
}  // namespace koralind::script::tokenizer

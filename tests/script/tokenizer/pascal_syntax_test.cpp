/*
 * Checks the Pascal syntax of TDelphiParser token by token. A table gives lines and the expected
 * stream, and each entry is read by a parser of its own. Separate tests look at what a stream does
 * not show: the mark for an unterminated string, the state carried from one line to the next, the
 * ids of reserved words and the effect of case sensitivity. Tokens keep their source spelling
 * here, so strings come with their quotes and character codes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/tokenizer/language_parsers.h"
#include "script/tokenizer/word_lists.h"
#include "token_stream.h"

namespace koralind::script::tokenizer {
namespace {

struct StreamCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<TokenSeen> expected;
};

// The parser is given a pointer to the lines, so they have to stay in place until the reading is
// done; the caller's table sees to that.
std::vector<TokenSeen> Tokens(TStringsParser& parser, const std::vector<std::string>& lines) {
    parser.SetStrings(&lines);
    return ReadAll(parser);
}

// Operators of two characters come out as two tokens. In 1..5 the first point is followed by
// another, so 1 stays an integer. A sign belongs to a number just after an exponent letter: 2.5E-3
// is one float, while 1.5+y is three tokens. An e without digits still makes a float, and $ alone
// an integer.
TEST(PascalSyntax, TokenStreams) {
    // In an asm block tokens are cut at blanks, so the comma stays with eax. The opening
    // parenthesis is tested for a comment and comes out alone, which splits (d) into ( and d). The
    // block ends at end as a whole word, not at @end or vendor. In (*) the star belongs to the
    // opening, so the comment runs on to the next *). An empty line inside a comment gives no
    // token.
    const StreamCase cases[] = {
        {"assignment is two tokens",
         {"x:=1"},
         {{tokSymbol, "x", 0, 0},
          {tokWhiteChar, ":", 0, 1},
          {tokWhiteChar, "=", 0, 2},
          {tokInteger, "1", 0, 3}}},
        {"comparisons are single characters",
         {"a<=b<>c"},
         {{tokSymbol, "a"},
          {tokWhiteChar, "<"},
          {tokWhiteChar, "="},
          {tokSymbol, "b"},
          {tokWhiteChar, "<"},
          {tokWhiteChar, ">"},
          {tokSymbol, "c"}}},
        {"float", {"1.5"}, {{tokFloat, "1.5"}}},
        {"range",
         {"1..5"},
         {{tokInteger, "1"}, {tokWhiteChar, "."}, {tokWhiteChar, "."}, {tokInteger, "5"}}},
        {"exponent without digits", {"1e"}, {{tokFloat, "1e"}}},
        {"exponent with sign", {"2.5E-3"}, {{tokFloat, "2.5E-3"}}},
        {"integer exponent", {"7e+2"}, {{tokFloat, "7e+2"}}},
        {"sign after a fraction is an operator",
         {"x := 1.5+y"},
         {{tokSymbol, "x"},
          {tokWhiteChar, ":"},
          {tokWhiteChar, "="},
          {tokFloat, "1.5", 0, 5},
          {tokWhiteChar, "+", 0, 8},
          {tokSymbol, "y"}}},
        {"sign after an integer is an operator",
         {"2-1"},
         {{tokInteger, "2"}, {tokWhiteChar, "-"}, {tokInteger, "1"}}},
        {"dollar alone", {"$"}, {{tokInteger, "$"}}},
        {"hex", {"$FF;"}, {{tokInteger, "$FF"}, {tokWhiteChar, ";"}}},
        {"doubled quote", {"'it''s'"}, {{tokString, "'it''s'"}}},
        {"string with character codes", {"'a'#13#10'b'"}, {{tokString, "'a'#13#10'b'"}}},
        {"character codes", {"#$41#65 x"}, {{tokString, "#$41#65"}, {tokSymbol, "x"}}},
        {"brace comment",
         {"a{ note }b"},
         {{tokSymbol, "a"}, {tokComment, "{ note }"}, {tokSymbol, "b"}}},
        {"star-paren comment", {"(* a *)"}, {{tokComment, "(* a *)"}}},
        {"star-paren needs its own star", {"(*) x *)"}, {{tokComment, "(*) x *)"}}},
        {"paren",
         {"f(x)"},
         {{tokSymbol, "f"}, {tokWhiteChar, "("}, {tokSymbol, "x"}, {tokWhiteChar, ")"}}},
        {"line comment",
         {"a // b", "c"},
         {{tokSymbol, "a"}, {tokComment, "// b"}, {tokSymbol, "c", 1, 0}}},
        {"slash", {"a/b"}, {{tokSymbol, "a"}, {tokWhiteChar, "/"}, {tokSymbol, "b"}}},
        {"brace comment across lines",
         {"{ comment", "end }x"},
         {{tokComment, "{ comment", 0, 0}, {tokComment, "end }", 1, 0}, {tokSymbol, "x", 1, 5}}},
        {"star-paren comment across lines",
         {"(* a", "", "b *) c"},
         {{tokComment, "(* a", 0}, {tokComment, "b *)", 2}, {tokSymbol, "c", 2}}},
        {"blanks, tabs and control characters are skipped",
         {" \t a \x01 b"},
         {{tokSymbol, "a", 0, 3}, {tokSymbol, "b", 0, 7}}},
        {"asm block",
         {"asm mov eax, 1 end;"},
         {{tokResWord, "asm"},
          {tokAssembler, "mov"},
          {tokAssembler, "eax,"},
          {tokAssembler, "1"},
          {tokResWord, "end"},
          {tokWhiteChar, ";"}}},
        {"asm comments",
         {"asm a {x} b // y", "c (* z *) (d) end"},
         {{tokResWord, "asm"},
          {tokAssembler, "a"},
          {tokComment, "{x}"},
          {tokAssembler, "b"},
          {tokComment, "// y"},
          {tokAssembler, "c"},
          {tokComment, "(* z *)"},
          {tokAssembler, "("},
          {tokAssembler, "d)"},
          {tokResWord, "end"}}},
        {"asm keeps words that contain end",
         {"asm @end vendor end"},
         {{tokResWord, "asm"},
          {tokAssembler, "@end"},
          {tokAssembler, "vendor"},
          {tokResWord, "end"}}},
    };
    for (const StreamCase& c : cases) {
        // A new parser per case, since a comment or asm block left open would otherwise carry over
        // into the next one.
        TDelphiParser parser;
        EXPECT_EQ(Tokens(parser, c.lines), c.expected) << c.name;
    }
}

TEST(PascalSyntax, StringStatesAndUnterminatedString) {
    TDelphiParser parser;
    const std::vector<std::string> lines{"'abc", "'ok'"};
    parser.SetStrings(&lines);
    EXPECT_EQ(parser.NextToken(), tokString);
    EXPECT_EQ(parser.TokenString(), "'abc");
    // A string without its closing quote ends with the line. The mark describes the latest token,
    // so it is gone after 'ok'.
    EXPECT_TRUE(parser.UnterminatedString());
    EXPECT_EQ(parser.NextToken(), tokString);
    EXPECT_FALSE(parser.UnterminatedString());
    EXPECT_EQ(parser.NextToken(), tokEOF);
}

TEST(PascalSyntax, CommentStateCarriesAcrossLines) {
    TDelphiParser parser;
    const std::vector<std::string> lines{"{ comment", "end }"};
    parser.SetStrings(&lines);
    parser.NextToken();
    // The token ends with the line, but the comment is still open. The state is what makes the
    // next line start inside it.
    EXPECT_EQ(parser.ParserState(), psComment);
    parser.NextToken();
    EXPECT_EQ(parser.ParserState(), psNormal);
}

TEST(PascalSyntax, ReservedWordIdsArePositionsInTheSortedList) {
    TDelphiParser parser;
    ASSERT_EQ(parser.SortedResWords().size(), static_cast<std::size_t>(cMaxDelphiResWords));
    // The words are in the same order as the ids in the loop below, and their mixed case must not
    // matter for the lookup.
    const std::vector<std::string> lines{"BEGIN end Uses implementation xor absolute"};
    parser.SetStrings(&lines);
    for (int id : {ID_begin, ID_end, ID_uses, ID_implementation, ID_xor, ID_absolute}) {
        EXPECT_EQ(parser.NextToken(), tokResWord);
        EXPECT_EQ(parser.ResWordID(), id) << parser.TokenString();
    }
    // Fixed numbers as well as names, so that a change in the word list that shifts the ids is
    // noticed even if the constants move along. The number 40 for implementation is also what
    // TQXIDStringConvert uses.
    EXPECT_EQ(ID_begin, 8);
    EXPECT_EQ(ID_end, 25);
    EXPECT_EQ(ID_uses, 95);
    EXPECT_EQ(ID_implementation, 40);
    EXPECT_EQ(ID_interface, 46);
}

TEST(PascalSyntax, CaseSensitiveMatchesOnlyTheListedSpelling) {
    TDelphiParser parser;
    const std::vector<std::string> lines{"BEGIN begin"};
    parser.SetStrings(&lines);
    EXPECT_EQ(parser.NextToken(), tokResWord);
    // Case starts to matter for the tokens read from here on, so the text is started again from
    // its beginning. BEGIN then becomes a symbol, because the list has the word in lower case.
    parser.SetCaseSensitive(true);
    parser.ResetParser();
    EXPECT_EQ(parser.NextToken(), tokSymbol);
    EXPECT_EQ(parser.NextToken(), tokResWord);
}

}  // namespace
}  // namespace koralind::script::tokenizer

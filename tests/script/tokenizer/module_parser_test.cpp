/*
 * Checks how TModuleParser treats conditional directives and string literals. Directives come back
 * as comment tokens and at the same time steer which of the following text is returned, through
 * the lists of defines, the nesting level and the skip flag. Kept and ErrorOf build a new parser
 * for a text and read it to the end, one for the surviving tokens and one for the message. The
 * remaining tests cover look-ahead, which has to restore the conditional state too, the decoding
 * of literals and line counting in a text passed as one string.
 */
#include "script/tokenizer/module_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/tokenizer/parser_error.h"
#include "token_stream.h"

namespace koralind::script::tokenizer {
namespace {

// The texts of the non-comment tokens a module reader returns for text.
std::vector<std::string> Kept(const std::string& text) {
    // A new parser per text, so that DEFINE and UNDEF in one case do not reach the next.
    TModuleParser parser;
    parser.SetLinePtr(text.c_str());
    std::vector<std::string> kept;
    while (parser.NextToken() != tokEOF) {
        // Directives are returned as comments, so leaving comments out shows just the text that
        // the conditions let through.
        if (parser.Token() != tokComment) kept.push_back(parser.TokenString());
    }
    return kept;
}

std::string ErrorOf(const std::string& text) {
    TModuleParser parser;
    parser.SetLinePtr(text.c_str());
    try {
        while (parser.NextToken() != tokEOF) {
        }
    } catch (const EParserError& error) {
        return error.what();
    }
    return "(no error)";
}

using Strings = std::vector<std::string>;

// WIN32 and VER130 are defined from the start, and IFOPT takes its first branch. Inside a dropped
// region nested directives are still counted, but an inner ELSE revives nothing and DEFINE, UNDEF
// and includes have no effect. A blank before the $, the (*$ form and unknown names such as
// $ENDIFX leave the conditions alone. A region still open at the end of the text is accepted.
TEST(ConditionalDirectives, RegionsKeptAndDropped) {
    struct Case {
        const char* text;
        Strings kept;
    } const cases[] = {
        {"{$IFDEF WIN32}a{$ELSE}b{$ENDIF}", {"a"}},
        {"{$ifdef win32}a{$else}b{$endif}", {"a"}},
        {"{$IFNDEF X}a{$ENDIF}", {"a"}},
        {"{$IFNDEF VER130}a{$ENDIF}c", {"c"}},
        {"{$IFOPT R+}a{$ELSE}b{$ENDIF}", {"a"}},
        {"{$DEFINE X}{$IFDEF X}a{$ENDIF}", {"a"}},
        {"{$UNDEF WIN32}{$IFDEF WIN32}a{$ENDIF}b", {"b"}},
        {"{$IFDEF NO}{$DEFINE X}{$ENDIF}{$IFDEF X}a{$ENDIF}b", {"b"}},
        {"{$IFDEF NO}{$UNDEF WIN32}{$ENDIF}{$IFDEF WIN32}a{$ENDIF}", {"a"}},
        {"{$IFDEF NO}a{$IFDEF WIN32}b{$ELSE}c{$ENDIF}d{$ELSE}e{$ENDIF}f", {"e", "f"}},
        {"{$IFDEF WIN32}a{$IFDEF NO}b{$ELSE}c{$ENDIF}d{$ENDIF}", {"a", "c", "d"}},
        {"{$IFDEF NO}a", {}},
        {"{$FOO}a{$ENDIFX}b", {"a", "b"}},
        {"{$I+}a{$R-}b", {"a", "b"}},
        {"{$IFDEF NO}{$I missing.inc}{$ENDIF}a", {"a"}},
        {"{ $IFDEF NO }a", {"a"}},
        {"{ note\n x$IFDEF NO }a", {"a"}},
        {"(*$IFDEF NO*)a", {"a"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Kept(c.text), c.kept) << c.text;
}

TEST(ConditionalDirectives, DirectiveIsOneCommentToken) {
    TModuleParser parser;
    parser.SetLinePtr("x {$IFDEF WIN32} y {$ENDIF}");
    EXPECT_EQ(ReadAll(parser), (std::vector<TokenSeen>{{tokSymbol, "x", 0, 0},
                                                       {tokComment, "{$IFDEF WIN32}", 0, 2},
                                                       {tokSymbol, "y", 0, 17},
                                                       {tokComment, "{$ENDIF}", 0, 19}}));
}

TEST(ConditionalDirectives, DefinesAndIgnoredDefines) {
    TModuleParser parser;
    EXPECT_EQ(parser.Defines().Items(), (Strings{"VER130", "WIN32"}));
    EXPECT_EQ(parser.Directives().IndexOf("include"), IDD_INCLUDE);
    EXPECT_EQ(parser.Directives().Count(), static_cast<std::size_t>(cDirectivesNum));
    // A name in this list is passed over by DEFINE, so DEBUG does not appear below.
    parser.IgnoreDefines().Add("DEBUG");
    parser.SetLinePtr("{$DEFINE DEBUG}{$DEFINE Extra}{$DEFINE EXTRA}{$UNDEF win32}");
    while (parser.NextToken() != tokEOF) {
    }
    // Names are compared without regard to case: EXTRA adds nothing to Extra, whose first spelling
    // stays, and win32 removes WIN32. The list is sorted, so Extra comes before VER130.
    EXPECT_EQ(parser.Defines().Items(), (Strings{"Extra", "VER130"}));
}

TEST(ConditionalDirectives, NestingLimitAndStrayDirectives) {
    std::string deepest;
    for (int i = 0; i < MaxIfDefLevel; ++i) deepest += "{$IFDEF WIN32}";
    EXPECT_EQ(ErrorOf(deepest + "a"), "(no error)");
    // Char points at the token after the directive's name: with two blanks in front, WIN32 starts
    // at the 11th character. For $ENDIF and $ELSE that token is the closing brace, which gives 8
    // and 7.
    EXPECT_EQ(ErrorOf(deepest + "\n  {$IFDEF WIN32}"),
              "Only 32 nested levels of compiler directives are allowed at Line:2, Char:11. ");
    EXPECT_EQ(ErrorOf("a\n{$ENDIF}"), "Invalid compiler directive: \"$ENDIF\" at Line:2, Char:8. ");
    EXPECT_EQ(ErrorOf("{$ELSE}"), "Invalid compiler directive: \"$ELSE\" at Line:1, Char:7. ");
}

TEST(ConditionalDirectives, LookAheadOverADirectiveIsUndone) {
    TModuleParser parser;
    parser.SetLinePtr("{$IFDEF WIN32} a {$ELSE} b");
    parser.NextToken();
    parser.NextToken();
    EXPECT_EQ(parser.TokenString(), "a");
    // The save has to hold the level and the skip flag as well as the position, because the
    // look-ahead passes $ELSE and turns skipping on.
    parser.PushState();
    EXPECT_EQ(parser.NextToken(), tokEOF);  // the rest is skipped
    EXPECT_EQ(parser.SkipFlag(), 1u);
    parser.PopState();
    // Level 0 is the first open IFDEF; -1 would mean none.
    EXPECT_EQ(parser.IfDefLevel(), 0);
    EXPECT_EQ(parser.SkipFlag(), 0u);
    EXPECT_EQ(parser.TokenString(), "a");
}

TEST(ConditionalDirectives, ErrorInsideADirectiveLeavesNoSave) {
    TModuleParser parser;
    parser.SetLinePtr("{$ENDIF}");
    EXPECT_THROW(parser.NextToken(), EParserError);
    // The exception comes from the middle of handling a directive, and still no saved state may
    // remain.
    EXPECT_EQ(parser.InternalState(), -1);
}

// TokenString returns the value and not the source spelling: quotes go, doubled quotes become one,
// and codes join the neighbouring parts. Inside quotes #9 stays text. For #321 the value is 321 -
// 256 = 65, an A, and # without digits gives the character 0.
TEST(ModuleStrings, DecodedValues) {
    struct Case {
        const char* literal;
        std::string value;
    } const cases[] = {
        {"'it''s'", "it's"},
        {"#65", "A"},
        {"#$41", "A"},
        {"'a'#13#10'b'", "a\r\nb"},
        {"'#9'", "#9"},
        {"''", ""},
        {"#", std::string(1, '\0')},
        {"#321", "A"},  // the low 8 bits of the code
        {"'abc", "abc"},
    };
    for (const Case& c : cases) {
        TModuleParser parser;
        parser.SetLinePtr(c.literal);
        ASSERT_EQ(parser.NextToken(), tokString) << c.literal;
        EXPECT_EQ(parser.TokenString(), c.value) << c.literal;
    }
    TModuleParser parser;
    parser.SetLinePtr("x");
    parser.NextToken();
    EXPECT_EQ(parser.TokenString(), "x");
}

TEST(ModuleStrings, LineNumbersOfAWholeText) {
    TModuleParser parser;
    // One string holds five lines, so the parser has to count the line breaks itself, including
    // those inside comments. A comment over two lines gives one token per line.
    parser.SetLinePtr("a\n{ multi\nline }\n(* b\n*) c");
    EXPECT_EQ(ReadAll(parser), (std::vector<TokenSeen>{{tokSymbol, "a", 0, 0},
                                                       {tokComment, "{ multi", 1, 0},
                                                       {tokComment, "line }", 2, 0},
                                                       {tokComment, "(* b", 3, 0},
                                                       {tokComment, "*)", 4, 0},
                                                       {tokSymbol, "c", 4, 3}}));
}

}  // namespace
}  // namespace koralind::script::tokenizer

/*
 * Drives the tokenizer engine step by step and checks token kinds, positions, saved states, error
 * texts, colour strings and setting notices. Fixture tests put source lines into a vector that the
 * parser reads through a pointer; the others build their own parser. The steps in a test depend on
 * one another, since saves and checks act on the token read last, so reordering calls changes the
 * expected values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/convert_error.h"
#include "script/tokenizer/language_parsers.h"
#include "script/tokenizer/parser_error.h"
#include "script/tokenizer/word_lists.h"
#include "token_stream.h"

namespace koralind::script::tokenizer {
namespace {

// Hands the message back as text so that it can be compared whole, position included. Another
// exception type passes through and fails the test; an action that throws nothing gives "(no
// error)", which matches no expected message.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EParserError& error) {
        return error.what();
    }
    return "(no error)";
}

class DelphiLines : public ::testing::Test {
protected:
    void Use(std::vector<std::string> lines) {
        lines_ = std::move(lines);
        parser_.SetStrings(&lines_);
    }

    // Declared before parser_ and so destroyed after it, which keeps the pointer given to
    // SetStrings valid for the parser's whole life.
    std::vector<std::string> lines_;
    TDelphiParser parser_;
};

TEST_F(DelphiLines, PeekSeesTheNextTokenWithoutConsumingIt) {
    Use({"a", "b c"});
    EXPECT_EQ(parser_.NextToken(), tokSymbol);
    std::string peeked;
    EXPECT_EQ(parser_.PeekTokenStr(peeked), tokSymbol);
    EXPECT_EQ(peeked, "b");
    EXPECT_EQ(parser_.TokenString(), "a");
    EXPECT_EQ(parser_.LinePos(), 0);
    EXPECT_EQ(parser_.InternalState(), -1);
    std::string next;
    EXPECT_EQ(parser_.NextTokenStr(next), tokSymbol);
    EXPECT_EQ(next, "b");
    EXPECT_EQ(parser_.LinePos(), 1);
}

TEST_F(DelphiLines, PeekValidPassesOverComments) {
    Use({"a { x } (* y *) b"});
    parser_.NextToken();
    std::string text;
    EXPECT_EQ(parser_.PeekValidTokenStr(text), tokSymbol);
    EXPECT_EQ(text, "b");
    EXPECT_EQ(parser_.NextToken(), tokComment);
}

TEST_F(DelphiLines, SavedStateMisuseIsRefused) {
    Use({"a b"});
    EXPECT_EQ(ErrorOf([&] { parser_.PopState(); }), "Token list is empty at Line:1, Char:1. ");
    EXPECT_EQ(ErrorOf([&] { parser_.SoftPopState(); }), "Token list is empty at Line:1, Char:1. ");
    parser_.PushState();
    // The list now holds a hard save, but a soft pop needs a soft one. Index 1 is refused below
    // because the single save has index 0.
    EXPECT_EQ(ErrorOf([&] { parser_.SoftPopState(); }), "Token list is empty at Line:1, Char:1. ");
    EXPECT_EQ(ErrorOf([&] { parser_.SetInternalState(1); }),
              "State is in future at Line:1, Char:1. ");
}

TEST_F(DelphiLines, HardPopDropsTheSoftSavesAboveIt) {
    Use({"a b c d"});
    parser_.NextToken();  // a
    EXPECT_EQ(parser_.PushState(), 0);
    parser_.NextToken();  // b
    EXPECT_EQ(parser_.SoftPushState(), 1);
    parser_.NextToken();  // c
    // The nearest hard save is index 0, at a; soft save 1, at b, is passed over and removed with
    // it.
    EXPECT_EQ(parser_.PopState(), tokSymbol);
    EXPECT_EQ(parser_.TokenString(), "a");
    EXPECT_EQ(parser_.InternalState(), -1);
}

TEST_F(DelphiLines, SoftPopGoesBackToTheSoftSaveBelowAHardOne) {
    Use({"a b c d"});
    parser_.NextToken();      // a
    parser_.SoftPushState();  // 0
    parser_.NextToken();      // b
    parser_.PushState();      // 1
    parser_.NextToken();      // c
    // False tells that a hard save lies above the soft one: the position returns to a, but both
    // saves stay, so InternalState is still 1. PopState then removes save 1 and lands on b, which
    // leaves the soft save on top and free to be removed.
    EXPECT_FALSE(parser_.SoftPopState());
    EXPECT_EQ(parser_.TokenString(), "a");
    EXPECT_EQ(parser_.InternalState(), 1);
    parser_.PopState();
    EXPECT_EQ(parser_.TokenString(), "b");
    EXPECT_TRUE(parser_.SoftPopState());
    EXPECT_EQ(parser_.TokenString(), "a");
    EXPECT_EQ(parser_.InternalState(), -1);
}

TEST_F(DelphiLines, InternalStateGoesBackToASave) {
    Use({"a", "b", "c", "d"});
    parser_.NextToken();
    parser_.PushState();  // at a
    parser_.NextToken();
    parser_.PushState();  // at b
    parser_.NextToken();
    parser_.PushState();  // at c
    parser_.NextToken();
    // Saves 0, 1 and 2 stand at a, b and c. Going back to 1 restores b and removes 1 and 2, so 0
    // is the last index left.
    parser_.SetInternalState(1);
    EXPECT_EQ(parser_.TokenString(), "b");
    EXPECT_EQ(parser_.LinePos(), 1);
    EXPECT_EQ(parser_.InternalState(), 0);
    EXPECT_EQ(parser_.NextToken(), tokSymbol);
    EXPECT_EQ(parser_.TokenString(), "c");
}

TEST_F(DelphiLines, SkipsAndChecks) {
    Use({"var x: Integer; begin end"});
    EXPECT_EQ(parser_.SkipTokens(0), tokNone);
    EXPECT_TRUE(parser_.SkipToChar(';'));
    EXPECT_EQ(parser_.TokenCharPos(), 14);
    EXPECT_TRUE(parser_.IsPeekTokenResWord(ID_begin));
    parser_.CheckNextResWord(ID_begin);
    // The failed check has already read end, at 0-based column 22, hence Char:23. CheckResWord
    // looks at that same token without reading on, so it reports the same column.
    EXPECT_EQ(ErrorOf([&] { parser_.CheckNextChar(';'); }), "'';'' expected at Line:1, Char:23. ");
    EXPECT_EQ(ErrorOf([&] { parser_.CheckResWord(ID_begin); }),
              "begin expected at Line:1, Char:23. ");
    EXPECT_FALSE(parser_.SkipToResWord(ID_uses));
    EXPECT_TRUE(parser_.ParserEOF());
}

TEST_F(DelphiLines, ErrorPointIsOneBased) {
    Use({"", "  x"});
    parser_.NextToken();
    const TErrorPoint point = parser_.GetErrorPoint();
    EXPECT_EQ(point.Column, 3);
    EXPECT_EQ(point.Line, 2);
    // Inserted arguments are not scanned again, so the % of 50% and the inserted %s survive; %S is
    // a placeholder like %s, and %% becomes one %.
    EXPECT_EQ(ErrorOf([&] {
                  const std::string args[] = {"50%", "%s"};
                  parser_.ErrorFmt("Value %s of %S%%", args);
              }),
              "Value 50% of %s% at Line:2, Char:3. ");
}

TEST_F(DelphiLines, EveryLineReadingOperationNeedsTheLines) {
    parser_.SetStrings(nullptr);
    EXPECT_EQ(ErrorOf([&] { parser_.NextToken(); }),
              "Strings are not specified at Line:1, Char:1. ");
    EXPECT_EQ(ErrorOf([&] { parser_.ResetParser(); }),
              "Strings are not specified at Line:1, Char:1. ");
}

TEST_F(DelphiLines, NoLinesIsAtOnceTheEnd) {
    Use({});
    EXPECT_EQ(parser_.NextToken(), tokEOF);
    EXPECT_EQ(parser_.NextToken(), tokEOF);
}

TEST_F(DelphiLines, MovingInsideALine) {
    Use({"alpha beta", "gamma"});
    parser_.SetLinePos(0);
    parser_.SetCharPos(6);
    EXPECT_EQ(parser_.NextToken(), tokSymbol);
    EXPECT_EQ(parser_.TokenString(), "beta");
    // The same line unchanged keeps the position; another line starts at its beginning.
    parser_.SetLinePos(0);
    EXPECT_EQ(parser_.CharPos(), 10);
    parser_.SetLinePos(1);
    EXPECT_EQ(parser_.CharPos(), 0);
    // A column beyond the line stays at its end.
    parser_.SetCharPos(99);
    EXPECT_EQ(parser_.CharPos(), 5);
    parser_.SetCharPos(-3);
    EXPECT_EQ(parser_.CharPos(), 0);
}

TEST_F(DelphiLines, ChangedLineTextIsReloaded) {
    Use({"abc"});
    parser_.NextToken();
    lines_[0] = "xyz";
    parser_.SetLinePos(0);
    EXPECT_EQ(parser_.NextToken(), tokSymbol);
    EXPECT_EQ(parser_.TokenString(), "xyz");
}

TEST(TokenizerEngine, LinePtrSourceCountsLineBreaks) {
    TDelphiParser parser;
    const char* text = "a\r\nb\n\rc\rd\ne";
    parser.SetLinePtr(text);
    std::vector<int> lines;
    while (parser.SimpleNextToken() != tokEOF) {
        lines.push_back(parser.LinePos());
        EXPECT_EQ(parser.TokenCharPos(), 0);
    }
    EXPECT_EQ(lines, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(TokenizerEngine, CharactersWithoutHandlerAreSkipped) {
    TCustomQXParser parser(nullptr);
    parser.SetCharHandler(CharSet("x"), &TCustomQXParser::ParseSingleChar);
    parser.SetLinePtr("ab x yx");
    EXPECT_EQ(parser.SimpleNextToken(), tokWhiteChar);
    EXPECT_EQ(parser.TokenCharPos(), 3);
    EXPECT_EQ(parser.SimpleNextToken(), tokWhiteChar);
    EXPECT_EQ(parser.TokenCharPos(), 6);
    EXPECT_EQ(parser.SimpleNextToken(), tokEOF);
    // A state without a table skips everything.
    parser.SetLinePtr("xx");
    parser.SetParserState(psPerlLongString);
    EXPECT_EQ(parser.SimpleNextToken(), tokEOF);
}

TEST(TokenizerEngine, ReservedWordHashIsCaseBlind) {
    EXPECT_EQ(ReservedWordTable::Hash("Begin"), ReservedWordTable::Hash("BEGIN"));
    // length 1: h = 0, then (0 xor 'A') * 2 = 130, shifted back: 65.
    EXPECT_EQ(ReservedWordTable::Hash("a"), 65);
    ReservedWordTable table;
    // Entries are trimmed, the empty one is dropped and a loses to the earlier A. Sorting ignores
    // case too, otherwise b would follow C; Find gives the index in that sorted list.
    table.Build({" b ", "A", "", "a", "C"});
    EXPECT_EQ(table.Sorted(), (std::vector<std::string>{"A", "b", "C"}));
    EXPECT_EQ(table.Find("B"), 1);
    EXPECT_EQ(table.Find("d"), -1);
}

TEST(TokenizerEngine, ColorStringMarksEveryTokenByteWithItsKind) {
    TDelphiParser parser;
    std::string colours = "x";
    EXPECT_EQ(parser.ColorString("a := 'b' { c", psNormal, colours), psComment);
    // The length 12 is needed because blanks are marked with zero bytes, which would end a plain
    // literal. The unclosed { marks everything after it, and the returned psComment lets a
    // following line continue the comment.
    EXPECT_EQ(colours, std::string("\x03\x00\x07\x07\x00\x01\x01\x01\x00\x02\x02\x02", 12));
    std::string empty;
    EXPECT_EQ(parser.ColorString("a", psComment2, empty), psComment2);
    EXPECT_TRUE(empty.empty());
}

TEST(TokenizerEngine, ColorHookPiecesAreFittedToTheToken) {
    TDelphiParser parser;
    parser.OnGetColorData = [](platform::TObject*, int kind, const std::string& text,
                               std::string& piece) {
        // The hook finds piece already filled with one kind byte per text byte. LONGER is cut to
        // the three bytes of abc; s replaces the first of the four bytes of 'de', and the rest
        // keep their 1.
        EXPECT_EQ(piece, std::string(text.size(), static_cast<char>(kind)));
        piece = kind == tokSymbol ? "LONGER" : "s";
    };
    std::string colours = "x";
    parser.ColorString("abc 'de'", psNormal, colours);
    EXPECT_EQ(colours, std::string("LON\0s\x01\x01\x01", 8));
}

class SettingsListener : public TParserNotifier {
public:
    using TParserNotifier::TParserNotifier;
    void ParserSettingsChanged(TSimpleParser&) override { ++changes; }
    int changes = 0;
};

TEST(TokenizerEngine, NotifiersHearSettingChangesUntilEitherSideGoes) {
    SettingsListener listener(nullptr);
    {
        TDelphiParser parser;
        parser.AddNotifier(&listener);
        parser.SetCaseSensitive(true);
        parser.SetCaseSensitive(true);
        parser.SetResWords({"x"});
        // The repeated SetCaseSensitive changes nothing and sends no notice, which leaves one for
        // the case setting and one for the words.
        EXPECT_EQ(listener.changes, 2);
        EXPECT_EQ(parser.SortedResWords(), std::vector<std::string>{"x"});
    }
    auto gone = std::make_unique<SettingsListener>(nullptr);
    TDelphiParser parser;
    parser.AddNotifier(gone.get());
    // Here the listener dies first and must leave the parser's list, or the last SetCaseSensitive
    // would call a destroyed object.
    gone.reset();
    EXPECT_TRUE(parser.Notifiers().empty());
    parser.SetCaseSensitive(true);
}

TEST(TokenizerEngine, FloatTextUsesAPointWhateverTheSettings) {
    EXPECT_DOUBLE_EQ(GetFloatFromString("1.5"), 1.5);
    EXPECT_DOUBLE_EQ(GetFloatFromString(" -2.5E3 "), -2500);
    EXPECT_DOUBLE_EQ(GetFloatFromString("+.5"), 0.5);
    // The whole text must be one plain decimal number: trailing letters, a comma, a bare sign and
    // the words inf and nan, which strtod accepts, are refused.
    for (const char* bad : {"", "1,5", "abc", "1.5x", "inf", "nan", "-"}) {
        EXPECT_THROW(GetFloatFromString(bad), platform::EConvertError) << bad;
    }
}

}  // namespace
}  // namespace koralind::script::tokenizer

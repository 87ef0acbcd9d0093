/*
 * Tries out text helpers that count in UTF-8 characters rather than bytes: lengths, padding and
 * positions, where positions start at 1 and 0 means not found. An empty search part matches
 * nothing. Most text helpers return a new string, while the trims change a zero-terminated buffer
 * in place and return its new length. The last tests turn to single bytes, byte arrays and
 * integers.
 */
#include "engine/base/string_helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace koralind::engine {
namespace {

TEST(StringHelpers, CharactersCountWholeUtf8Sequences) {
    EXPECT_EQ(Utf8CharCount("abc"), 3u);
    EXPECT_EQ(Utf8CharCount("Größe"), 5u);
    EXPECT_EQ(Utf8CharCount("€x"), 2u);
    // A stray continuation byte and a cut-off sequence count one character per byte.
    EXPECT_EQ(Utf8CharCount("\x80"
                            "a"),
              2u);
    EXPECT_EQ(Utf8CharCount("\xE2\x82"), 2u);
    // "G" and "r" take one byte each and "ö" two, so three characters end at byte 4.
    EXPECT_EQ(Utf8ByteOffset("Größe", 3), 4u);
    // A count beyond the text stops at its end.
    EXPECT_EQ(Utf8ByteOffset("ab", 5), 2u);
}

TEST(StringHelpers, PaddingAndCopyingCountCharacters) {
    EXPECT_EQ(PadLeft("7", 3, '0'), "007");
    EXPECT_EQ(PadLeft("1234", 3, '0'), "1234");
    EXPECT_EQ(PadRight("é", 3, '.'), "é..");
    EXPECT_EQ(RepeatText("ab", 3), "ababab");
    EXPECT_EQ(RepeatText("ab", 0), "");
    EXPECT_EQ(CopyFromLeft("Größe", 3), "Grö");
    EXPECT_EQ(CopyFromRight("Größe", 3), "öße");
    EXPECT_EQ(CopyFromRight("ab", 5), "ab");
}

TEST(StringHelpers, PositionsAreCharacterPositionsFromOne) {
    EXPECT_EQ(TextPos("b", "abcb"), 2u);
    EXPECT_EQ(LastPos("b", "abcb"), 4u);
    // In bytes the match would be at 5, because "ö" takes two.
    EXPECT_EQ(TextPos("ß", "Größe"), 4u);
    EXPECT_EQ(TextPos("x", "abc"), 0u);
    EXPECT_EQ(TextPos("", "abc"), 0u);
    EXPECT_EQ(LastPos("", "abc"), 0u);
}

TEST(StringHelpers, OccurrencesDoNotOverlap) {
    // The search goes on behind each match, so the pair in the middle is not counted.
    EXPECT_EQ(CountOccurrences("aa", "aaaa"), 2u);
    EXPECT_EQ(CountOccurrences("aa", "aaa"), 1u);
    EXPECT_EQ(CountOccurrences("", "abc"), 0u);
}

TEST(StringHelpers, ReplaceAllGoesLeftToRightAndItsLengthIsForetold) {
    struct Case {
        const char* part;
        const char* replacement;
        const char* text;
        const char* expected;
    };
    // In "aaaaa" two pairs are replaced and the odd letter stays. In "banana" the replacement
    // contains the part, so inserted text must not be searched again or the work would never end.
    const Case cases[] = {
        {"aa", "b", "aaaaa", "bba"}, {"a", "aa", "banana", "baanaanaa"},
        {"x", "yz", "abc", "abc"},   {"ab", "ab", "abab", "abab"},
        {"", "q", "abc", "abc"},     {"abc", "", "abc", ""},
    };
    for (const Case& c : cases) {
        const std::string result = ReplaceAll(c.part, c.replacement, c.text);
        EXPECT_EQ(result, c.expected) << c.part << " in " << c.text;
        EXPECT_EQ(ReplacedLength(c.part, c.replacement, c.text), result.size()) << c.text;
    }
}

TEST(StringHelpers, TrimsWorkInPlaceOnZeroTerminatedText) {
    std::array<char, 16> buffer{};
    std::strcpy(buffer.data(), "xxabcxx");
    EXPECT_EQ(TrimCharLeft(buffer.data(), "x"), 5u);
    EXPECT_STREQ(buffer.data(), "abcxx");
    EXPECT_EQ(TrimCharRight(buffer.data(), "x"), 3u);
    EXPECT_STREQ(buffer.data(), "abc");

    std::strcpy(buffer.data(), "éaé");
    // "é" is two bytes and must go as a whole; half a sequence left behind would be broken text.
    EXPECT_EQ(TrimChar(buffer.data(), "é"), 1u);
    EXPECT_STREQ(buffer.data(), "a");

    std::strcpy(buffer.data(), "xxx");
    EXPECT_EQ(TrimChar(buffer.data(), "x"), 0u);
    EXPECT_STREQ(buffer.data(), "");
}

TEST(StringHelpers, LineBreaksAndQuoteRuns) {
    EXPECT_EQ(RemoveLineBreaks("a\r\nb\nc\r"), "abc");
    EXPECT_EQ(CollapseQuotes("it''s"), "it's");
    // A run of equal quotes becomes one whatever its length; halving pairs would leave two here.
    EXPECT_EQ(CollapseQuotes("''''"), "'");
    EXPECT_EQ(CollapseQuotes("say \"\"\"hi\"\""), "say \"hi\"");
    // Neighbouring quotes of different kinds are separate runs of one, so nothing collapses.
    EXPECT_EQ(CollapseQuotes("'\"'"), "'\"'");
}

TEST(StringHelpers, IdentifierCharacters) {
    EXPECT_TRUE(IsIdentStartChar('a'));
    EXPECT_TRUE(IsIdentStartChar('_'));
    EXPECT_FALSE(IsIdentStartChar('1'));
    EXPECT_TRUE(IsIdentChar('1'));
    EXPECT_FALSE(IsIdentChar('-'));
    // The byte FF never occurs in UTF-8.
    EXPECT_FALSE(IsIdentChar('\xFF'));
    // Every byte of "À" (C3 80) and "€" (E2 82 AC) keeps a name going.
    for (char byte : std::string("À€")) EXPECT_TRUE(IsIdentChar(byte)) << int(byte);
    EXPECT_TRUE(IsIdentStartChar('\xC3'));
}

TEST(StringHelpers, ByteRunsAndNegation) {
    const std::uint8_t a[] = {1, 2, 3, 0, 0};
    const std::uint8_t b[] = {1, 2, 4, 0, 0};
    EXPECT_EQ(CommonPrefixLength(a, b, 5), 2u);
    EXPECT_EQ(CommonPrefixLength(a, a, 4), 4u);
    // The pointer is one past the last byte and the count runs backwards, stopping at the 3; the
    // second argument limits how far back it may look.
    EXPECT_EQ(TrailingZeroCount(a + 5, 5), 2u);
    EXPECT_EQ(TrailingZeroCount(a + 5, 1), 1u);
    EXPECT_EQ(NegateValue(42), -42);
    EXPECT_EQ(NegateValue(NegateValue(42)), 42);
    // The smallest value has no positive counterpart in 32 bits, so it comes back unchanged.
    EXPECT_EQ(NegateValue(INT32_MIN), INT32_MIN);
}

}  // namespace
}  // namespace koralind::engine

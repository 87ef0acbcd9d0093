#include "engine/lang/like_match.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/base/string_helpers.h"
#include "engine/lang/language_support.h"

namespace koralind::engine {
namespace {

struct LikeCase {
    const char* text;
    const char* pattern;
    bool matches;
};

TEST(LikeMatch, ByteOrderCases) {
    const LikeCase cases[] = {
        {"abc", "a%", true},
        {"abc", "%c", true},
        {"abc", "_b_", true},
        {"abc", "%d", false},
        {"", "%", true},
        {"abc", "abc%%", true},
        {"ab", "%b%", true},
        {"a", "%a_", false},
        {"", "", true},
        {"", "_", false},
        {"a", "", false},
        {"abc", "abc", true},
        {"abc", "ABC", false},
        {"abc", "ab", false},
        {"ab", "abc", false},
        {"abcbc", "%bc", true},
        {"abcbd", "%bc", false},
        {"aXbXc", "a%b%c", true},
        {"abc", "%%%", true},
        {"abc", "a__", true},
        {"abc", "a___", false},
        {"xyz", "%x%y%z%", true},
        // Only the most recent "%" is retried; "%a" then runs through the whole text.
        {"aaa", "%a", true},
        {"ba", "%a%a", false},
    };
    for (const LikeCase& c : cases)
        EXPECT_EQ(LikeMatch(0, 0, c.text, c.pattern), c.matches) << c.text << " LIKE " << c.pattern;
}

TEST(LikeMatch, UnderscoreTakesAWholeCharacter) {
    const LikeCase cases[] = {
        {"é", "_", true},         {"é", "__", false},      {"aéb", "a_b", true},
        {"日本語", "_本_", true}, {"日本語", "%語", true}, {"Größe", "Gr%e", true},
        {"Größe", "Gr__e", true},
    };
    for (const LikeCase& c : cases)
        EXPECT_EQ(LikeMatch(0, 0, c.text, c.pattern), c.matches) << c.text << " LIKE " << c.pattern;
}

TEST(LikeMatch, RestartsStayWithinTheText) {
    // A "%" remembered at the last character is retried at the end of the text and stops there.
    EXPECT_FALSE(LikeMatch(0, 0, "ab", "a%bc"));
    EXPECT_FALSE(LikeMatch(0, 0, "ab", "a%x"));
    EXPECT_FALSE(LikeMatch(0, 0, "a\xC3", "a%\xC3x"));  // a cut-off character at the end
    EXPECT_TRUE(LikeMatch(0, 0, "abc", "%c%"));
    EXPECT_TRUE(LikeMatch(0, 0, std::string("a\0b", 3), "a_b"));
}

// LIKE by its definition, trying every length of text for every "%", over characters as the
// engine cuts them: the oracle for the byte-order matcher.
bool MatchesByDefinition(std::string_view text, std::string_view pattern) {
    if (pattern.empty()) return text.empty();
    if (pattern[0] == '%') {
        for (size_t t = 0;; t += Utf8CharSize(text, t)) {
            if (MatchesByDefinition(text.substr(t), pattern.substr(1))) return true;
            if (t == text.size()) return false;
        }
    }
    if (text.empty()) return false;
    const size_t textChar = Utf8CharSize(text, 0);
    const size_t patternChar = Utf8CharSize(pattern, 0);
    if (pattern[0] != '_' && text.substr(0, textChar) != pattern.substr(0, patternChar))
        return false;
    return MatchesByDefinition(text.substr(textChar), pattern.substr(patternChar));
}

// Every word of up to four pieces, pieces repeated.
std::vector<std::string> WordsOf(const std::vector<std::string>& pieces) {
    std::vector<std::string> words{""};
    for (size_t from = 0, length = 0; length < 4; ++length) {
        const size_t to = words.size();
        for (size_t w = from; w < to; ++w)
            for (const std::string& piece : pieces) words.push_back(words[w] + piece);
        from = to;
    }
    return words;
}

TEST(LikeMatch, ByteOrderAgreesWithTheDefinitionOnEverySmallCase) {
    // Letters, a two-byte character and its first byte alone: a character of its own in a text,
    // and in a pattern one that is no UTF-8, which the byte search leaves to the character walk.
    const std::vector<std::string> texts = WordsOf({"a", "b", "\xC3\xA9", "\xC3"});
    const std::vector<std::string> patterns = WordsOf({"a", "b", "\xC3\xA9", "\xC3", "%", "_"});
    for (const std::string& pattern : patterns) {
        for (const std::string& text : texts) {
            ASSERT_EQ(LikeMatch(0, 0, text, pattern), MatchesByDefinition(text, pattern))
                << '"' << text << "\" LIKE \"" << pattern << '"';
        }
    }
}

TEST(LikeMatch, LanguagesCompareCharactersByCollation) {
    const std::uint16_t german = MakeLangID(0x07, 0x01);
    // Accents are ignored, letter case is not.
    EXPECT_TRUE(LikeMatch(german, 0, "Grüne", "Grune"));
    EXPECT_TRUE(LikeMatch(german, 0, "Grüne", "Gr_n%"));
    EXPECT_FALSE(LikeMatch(german, 0, "Grüne", "grune"));
    EXPECT_FALSE(LikeMatch(0, 0, "Grüne", "Grune"));
}

}  // namespace
}  // namespace koralind::engine

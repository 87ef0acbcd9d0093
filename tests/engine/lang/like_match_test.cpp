#include "engine/lang/like_match.h"

#include <gtest/gtest.h>

#include <string>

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

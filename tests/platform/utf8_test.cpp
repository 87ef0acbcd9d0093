#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace koralind::platform {
namespace {

TEST(Utf8Prefix, CutsAtCharacterBoundaries) {
    struct Case {
        const char* text;
        size_t maxBytes;
        const char* expected;
    } const cases[] = {
        {"abc", 5, "abc"},
        {"abc", 2, "ab"},
        {"abc", 0, ""},
        {"a\xC3\xBC", 2, "a"},  // two-byte character would be split
        {"a\xC3\xBC", 3, "a\xC3\xBC"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"},  // three-byte characters
        {"\xF0\x9F\x98\x80x", 3, ""},                     // four-byte character
        {"\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80"},
        // Bytes that begin no character are cut as bytes, never dropped beyond the cut.
        {"\x80\x80\x80\x80\x80\x80", 4, "\x80\x80\x80\x80"},
        {"abc\x80", 3, "abc"},
        {"ab\xFF\x80", 3, "ab\xFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8Prefix(c.text, c.maxBytes), c.expected) << c.text << " / " << c.maxBytes;
    }
}

TEST(Utf8Characters, AreCountedAndFoundByTheirLeadBytes) {
    struct Case {
        const char* text;
        size_t characters;
        size_t count;           // asked for the offset after this many characters
        size_t offset;
    } const cases[] = {
        {"", 0, 0, 0},
        {"abc", 3, 2, 2},
        {"abc", 3, 3, 3},
        {"abc", 3, 9, 3},  // no more characters: the end
        {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80x", 4, 1, 2},  // ä € 😀 x
        {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80x", 4, 2, 5},
        {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80x", 4, 3, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8CharacterCount(c.text), c.characters) << c.text;
        EXPECT_EQ(Utf8OffsetAfterCharacters(c.text, c.count), c.offset) << c.text << " / " << c.count;
    }
}

TEST(Utf8Text, TellsWellFormedTextFromOtherBytes) {
    struct Case {
        std::string text;
        bool wellFormed;
    } const cases[] = {
        {"", true},
        {"abc", true},
        {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", true},  // ä € 😀 U+10FFFF
        {std::string("a\0b", 3), true},
        {"\x80", false},    // a continuation byte alone
        {"ab\xC3", false},  // a character cut short at the end
        {"\xE2\x82", false},
        {"\xF0\x9F\x98", false},
        {"\xC3(", false},             // a lead byte without its continuation
        {"\xC0\xAF", false},          // overlong
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"a\xFF", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsUtf8Text(c.text), c.wellFormed) << ::testing::PrintToString(c.text);
    }
}

}  // namespace
}  // namespace koralind::platform

// Conversions between UTF-8 texts and the UTF-16 units stored forms hold, and the code of a
// text's first character.

#include "script/unicode_text.h"

#include <gtest/gtest.h>

namespace koralind::script {
namespace {

TEST(UnicodeText, CharactersOfEveryLengthGoBothWays) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀
    const std::u16string units = Utf8ToUtf16(text);
    EXPECT_EQ(units, (std::u16string{u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(Utf16ToUtf8(units), text);
}

TEST(UnicodeText, LoneSurrogatesAreKeptAndTakeNothingElse) {
    // A high surrogate not followed by a low one does not swallow the next character.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD83D, u'A'}),
              "\xED\xA0\xBD"
              "A");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDE00, 0xD83D}), "\xED\xB8\x80\xED\xA0\xBD");
}

TEST(UnicodeText, IllFormedBytesStandForThemselves) {
    EXPECT_EQ(Utf8ToUtf16("\xFF"
                          "b"),
              (std::u16string{0x00FF, u'b'}));
    EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), (std::u16string{0x00E2, 0x0082}));
}

TEST(UnicodeText, AppendUtf8WritesEachLength) {
    std::string out;
    for (char32_t code : {U'a', char32_t{0xE9}, char32_t{0x20AC}, char32_t{0x1F600}}) {
        AppendUtf8(out, code);
    }
    EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(UnicodeText, FirstCodePointReadsOneCharacterAndKeepsBadBytes) {
    struct Case {
        const char* text;
        std::uint32_t code;
    } const cases[] = {
        {"", 0},
        {"Ab", 'A'},
        {"\xC3\xA9t\xC3\xA9", 0xE9},
        {"\xF0\x9F\x98\x80", 0x1F600},
        {"\x80", 0x80},      // a continuation byte alone
        {"\xE2\x82", 0xE2},  // cut short
        {"\xC3"
         "A",
         0xC3},                      // no continuation
        {"\xF8\x88\x80\x80", 0xF8},  // starts no character at all
    };
    for (const Case& c : cases) EXPECT_EQ(FirstCodePoint(c.text), c.code) << c.text;
}

}  // namespace
}  // namespace koralind::script

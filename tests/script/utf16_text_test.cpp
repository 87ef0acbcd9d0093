// Conversions between UTF-8 texts and the UTF-16 units stored forms hold.

#include "script/utf16_text.h"

#include <gtest/gtest.h>

namespace koralind::script {
namespace {

TEST(Utf16Text, CharactersOfEveryLengthGoBothWays) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀
    const std::u16string units = Utf8ToUtf16(text);
    EXPECT_EQ(units, (std::u16string{u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(Utf16ToUtf8(units), text);
}

TEST(Utf16Text, LoneSurrogatesAreKeptAndTakeNothingElse) {
    // A high surrogate not followed by a low one does not swallow the next character.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD83D, u'A'}),
              "\xED\xA0\xBD"
              "A");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDE00, 0xD83D}), "\xED\xB8\x80\xED\xA0\xBD");
}

TEST(Utf16Text, IllFormedBytesStandForThemselves) {
    EXPECT_EQ(Utf8ToUtf16("\xFF"
                          "b"),
              (std::u16string{0x00FF, u'b'}));
    EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), (std::u16string{0x00E2, 0x0082}));
}

TEST(Utf16Text, AppendUtf8WritesEachLength) {
    std::string out;
    for (char32_t code : {U'a', char32_t{0xE9}, char32_t{0x20AC}, char32_t{0x1F600}}) {
        AppendUtf8(out, code);
    }
    EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace koralind::script

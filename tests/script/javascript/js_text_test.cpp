/*
 * Tests the conversion between UTF-8 and the text form the script engine uses, in which a
 * character above U+FFFF is written as two surrogates of three bytes each.
 */
#include "script/javascript/js_text.h"

#include <gtest/gtest.h>

namespace koralind::script::javascript {
namespace {

TEST(JsTextTest, CharactersOutsideTheBasicPlaneBecomeSurrogatePairsAndBack) {
    struct Case {
        std::string utf8;
        std::string cesu8;
    };
    // For U+1F600, subtracting 10000 leaves F600: its upper ten bits, 3D, give D83D and its lower
    // ten, 200, give DE00, so four bytes become six. The literals are split before "e" because it
    // would otherwise be read as another hex digit.
    const Case cases[] = {
        {"plain", "plain"},
        {"Gr\xC3\xB6\xC3\x9F"
         "e",
         "Gr\xC3\xB6\xC3\x9F"
         "e"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},
        // U+1F600 is D83D DE00
        {"a\xF0\x9F\x98\x80z", "a\xED\xA0\xBD\xED\xB8\x80z"},
        // U+10FFFF is DBFF DFFF
        {"\xF4\x8F\xBF\xBF", "\xED\xAF\xBF\xED\xBF\xBF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToDukText(c.utf8), c.cesu8) << c.utf8;
        EXPECT_EQ(FromDukText(c.cesu8), c.utf8) << c.utf8;
    }
}

TEST(JsTextTest, LoneSurrogatesBecomeTheReplacementCharacter) {
    EXPECT_EQ(FromDukText("a\xED\xA0\xBDz"), "a\xEF\xBF\xBDz");
    EXPECT_EQ(FromDukText("\xED\xB8\x80"), "\xEF\xBF\xBD");
    // Low before high is no pair, so each half is replaced separately.
    EXPECT_EQ(FromDukText("\xED\xB8\x80\xED\xA0\xBD"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(JsTextTest, BrokenSequencesPassUnchanged) {
    EXPECT_EQ(ToDukText("\xF0\x9F"), "\xF0\x9F");
    // Two bytes of a three-byte surrogate are not a complete one, so no replacement happens.
    EXPECT_EQ(FromDukText("\xED\xA0"), "\xED\xA0");
}

}  // namespace
}  // namespace koralind::script::javascript

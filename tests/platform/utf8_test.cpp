#include "platform/utf8.h"

#include <gtest/gtest.h>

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
        {"a\xC3\xBC", 2, "a"},                // two-byte character would be split
        {"a\xC3\xBC", 3, "a\xC3\xBC"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"},  // three-byte characters
        {"\xF0\x9F\x98\x80x", 3, ""},            // four-byte character
        {"\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8Prefix(c.text, c.maxBytes), c.expected) << c.text << " / " << c.maxBytes;
    }
}

}  // namespace
}  // namespace koralind::platform

/*
 * Checks case-blind comparison, prefix matching and identifier syntax with literal inputs,
 * including bytes that are not valid UTF-8.
 */
#include "platform/text_compare.h"

#include <gtest/gtest.h>

namespace koralind::platform {
namespace {

TEST(TextCompare, ComparesNamesWithoutRegardToCase) {
    // In the last row "a" and "A" fold together, so the stray bytes decide: 0xFF sorts after 0xFE,
    // giving 1.
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } const cases[] = {
        {"Name", "NAME", 0},   {"\xC3\x84pfel", "\xC3\xA4PFEL", 0},  // Äpfel / äPFEL
        {"abc", "abd", -1},    {"abc", "ab", 1},
        {"", "", 0},           {"\xFF", "\xFF", 0},
        {"a\xFF", "A\xFE", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareText(c.a, c.b), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(SameText(c.a, c.b), c.expected == 0);
    }
    // The prefix is the first argument; an empty one matches.
    EXPECT_TRUE(StartsText("NA", "name"));
    EXPECT_FALSE(StartsText("names", "name"));
    EXPECT_TRUE(StartsText("", "x"));
}

TEST(TextCompare, Identifiers) {
    EXPECT_TRUE(IsValidIdent("Table1"));
    EXPECT_TRUE(IsValidIdent("_x"));
    EXPECT_FALSE(IsValidIdent(""));
    EXPECT_FALSE(IsValidIdent("1x"));
    EXPECT_FALSE(IsValidIdent("a-b"));
}

}  // namespace
}  // namespace koralind::platform

/*
 * Checks the text comparisons, the bounded copies between ANSI and native text, the test for
 * database names that are paths, and the field size check. The comparison tests share a fixture
 * that fixes ICU's default locale around each of them, because that setting belongs to the whole
 * process. The remaining tests need no set-up, and two of them walk through tables of cases.
 */
#include "sql/text_helpers.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <array>
#include <string>

#include "platform/db/database_error.h"

namespace koralind::sql {
namespace {

// The comparisons follow ICU's default locale; the tests fix it and put the previous one back.
class NativeCompare : public ::testing::Test {
protected:
    void SetUp() override {
        // ICU owns the string behind this pointer, so the name is copied before the default
        // changes.
        saved_ = uloc_getDefault();
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault("en_US", &status);
        ASSERT_TRUE(U_SUCCESS(status));
    }
    void TearDown() override {
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(saved_.c_str(), &status);
    }

private:
    std::string saved_;
};

TEST_F(NativeCompare, FollowsTheLocaleNotTheBytes) {
    // In byte order "B" (0x42) sorts before "a" (0x61), and the first byte of "é" (0xC3) after "f"
    // (0x66), so a byte comparison fails the first two checks.
    EXPECT_LT(NativeCompareStr("a", "B", 0), 0);
    EXPECT_LT(NativeCompareStr("é", "f", 0), 0);
    EXPECT_GT(NativeCompareStr("b", "a", 0), 0);
    EXPECT_EQ(NativeCompareStr("same", "same", 0), 0);
}

TEST_F(NativeCompare, CaseCountsOnlyForTheStrForms) {
    EXPECT_NE(NativeCompareStr("ABC", "abc", 0), 0);
    EXPECT_EQ(NativeCompareText("ABC", "abc", 0), 0);
    EXPECT_NE(NativeCompareText("abc", "abd", 0), 0);
    EXPECT_NE(NativeCompareText("é", "e", 0), 0);  // accents still count
}

TEST_F(NativeCompare, LengthCountsCharacters) {
    // Length 3 stops before the X and Y. Both 0 and -1 compare the whole strings.
    EXPECT_EQ(NativeCompareStr("abcX", "abcY", 3), 0);
    EXPECT_LT(NativeCompareStr("abcX", "abcY", 0), 0);
    EXPECT_LT(NativeCompareStr("abcX", "abcY", -1), 0);
    // Two characters are four bytes here: "éé" and "éê" differ although their first two bytes
    // agree.
    EXPECT_NE(NativeCompareStr("ééx", "éêx", 2), 0);
    EXPECT_EQ(NativeCompareStrBuf("abcX", "abcY", 3), 0);
    EXPECT_EQ(NativeCompareTextBuf("ABCx", "abcy", 3), 0);
}

TEST(TextHelpers, AnsiToNativeNeverSplitsACharacter) {
    std::array<char, 16> buffer;
    buffer.fill('#');
    // "ö" takes two bytes, the third and fourth. A limit of 3 would cut it in half, so only "Gr"
    // is copied, while 4 takes it whole.
    EXPECT_STREQ(AnsiToNative("Größe", buffer.data(), 3), "Gr");
    EXPECT_STREQ(AnsiToNative("Größe", buffer.data(), 4), "Grö");
    EXPECT_STREQ(AnsiToNative("Größe", buffer.data(), 15), "Größe");
    EXPECT_STREQ(AnsiToNative("Größe", buffer.data(), 0), "");
    EXPECT_STREQ(AnsiToNative("Größe", buffer.data(), -4), "");

    std::string ansi = "old";
    NativeToAnsi("Größe", ansi);
    EXPECT_EQ(ansi, "Größe");
    NativeToAnsi("", ansi);
    EXPECT_EQ(ansi, "");

    // The copy of two bytes must write no terminator, or target[2] would change; a length of 0
    // must write nothing. The array has no terminator, so the string below is built with its
    // length.
    char target[4] = {'x', 'x', 'x', 'x'};
    AnsiToNativeBuf("ab", target, 2);
    NativeToAnsiBuf("zz", target + 2, 0);
    EXPECT_EQ(std::string(target, 4), "abxx");
}

TEST(TextHelpers, PathDatabaseNames) {
    struct Case {
        const char* name;
        bool isPath;
    };
    const Case cases[] = {
        {"", true},   {"/data/koralind", true}, {"data/x", true},  {"C:\\data", true},
        {"C:", true}, {"Koralind", false},      {"MEMORY", false}, {"Größe", false}};
    for (const Case& c : cases) EXPECT_EQ(IsPathDatabaseName(c.name), c.isPath) << c.name;
}

TEST(TextHelpers, FieldSizes) {
    struct Case {
        int fieldType;
        int size;
        bool fits;
    };
    const Case cases[] = {
        {1, 1, true},    {1, 250, true},   {1, 0, false},  {1, 251, false}, {8, 0, true},
        {8, 8, true},    {8, 9, false},    {8, -1, false}, {12, 1, true},   {12, 0, false},
        {13, 250, true}, {13, 251, false}, {3, 0, true},   {3, 4, false},   {6, 0, true},
    };
    for (const Case& c : cases) {
        if (c.fits) {
            EXPECT_NO_THROW(CheckFieldSize(c.fieldType, c.size)) << c.fieldType << "/" << c.size;
            continue;
        }
        // Caught by hand because the message is checked as well as the type. ADD_FAILURE is
        // reached only when the call returns normally.
        try {
            CheckFieldSize(c.fieldType, c.size);
            ADD_FAILURE() << "accepted " << c.fieldType << "/" << c.size;
        } catch (const platform::db::EDatabaseError& error) {
            EXPECT_STREQ(error.what(), "Invalid field size");
        }
    }
}

}  // namespace
}  // namespace koralind::sql

/*
 * Pins down the results of the comparison functions: plain bytes, whole strings by language and
 * sort, and single characters. Language 0 means byte order, other languages use their locale's
 * rules, and a pair without a locale falls back to bytes. Results are -1, 0 or 1, and a length of
 * 0 compares the texts whole. Most tests walk a table of inputs, often for several languages, so
 * that a rule is shown to hold across them or to differ where it should.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/lang/language_support.h"

namespace koralind::engine {
namespace {

constexpr std::uint16_t kCompareGerman = 0x0407;
constexpr std::uint16_t kEnglish = 0x0409;
constexpr std::uint16_t kSpanishCastilian = 0x040A;
constexpr std::uint16_t kSpanishModern = 0x0C0A;

TEST(LanguageCompare, CompareBytesOrdersUnsignedBytes) {
    struct Case {
        const char* a;
        const char* b;
        size_t count;
        bool descending;
        int expected;
    };
    // 0x80 against 0x7F is greater as unsigned bytes, and descending turns that 1 into -1; signed
    // chars would give the opposite. A count of 0 compares nothing, so "x" and "y" are equal.
    const Case cases[] = {
        {"abc", "abd", 3, false, -1},  {"abc", "abd", 3, true, 1},    {"abc", "abd", 2, false, 0},
        {"\xFF", "\x01", 1, false, 1}, {"\x80", "\x7F", 1, true, -1}, {"abc", "abc", 3, false, 0},
        {"x", "y", 0, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareBytes(c.a, c.b, c.count, c.descending), c.expected) << c.a << " " << c.b;
    }
    // A null operand ranks after a text, and descending does not flip this: the result stays 1 in
    // both directions.
    EXPECT_EQ(CompareBytes(nullptr, "a", 1, false), 1);
    EXPECT_EQ(CompareBytes(nullptr, "a", 1, true), 1);
    EXPECT_EQ(CompareBytes("a", nullptr, 1, false), -1);
}

TEST(LanguageCompare, LanguageZeroIsByteOrderWithPrefixesFirst) {
    struct Case {
        std::string_view a;
        std::string_view b;
        size_t length;
        int expected;
    };
    // A length limits both texts, so "abcX" and "abcY" are equal at 3. A zero byte ends a text
    // early: "ab\0zz" reads as "ab", which equals "ab\0yy" and, being a prefix, comes before "abc"
    // even with length 5.
    const Case cases[] = {
        {"abc", "abcd", 0, -1},
        {"abcd", "abc", 0, 1},
        {"", "a", 0, -1},
        {"B", "a", 0, -1},
        {"\xC3\xA4", "z", 0, 1},  // "ä" after every ASCII letter
        {"abcX", "abcY", 3, 0},
        {"ab", "abc", 3, -1},
        {std::string_view("ab\0zz", 5), std::string_view("ab\0yy", 5), 0, 0},
        {std::string_view("ab\0zz", 5), "abc", 5, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareStringsByLanguage(0, 0, c.a, false, c.length, c.b), c.expected)
            << c.a << " / " << c.b;
        // Swapping the operands must negate the result, so each row also tests its mirror image.
        EXPECT_EQ(CompareStringsByLanguage(0, 0, c.b, false, c.length, c.a), -c.expected)
            << c.b << " / " << c.a;
    }
}

TEST(LanguageCompare, LanguageZeroCaseInsensitiveLeavesCallersTextsAlone) {
    std::string a = "Hello World";
    std::string b = "hELLO wORLD";
    // Ignoring case needs folded text, and the checks below require that the folding is not done
    // in the caller's own strings.
    EXPECT_EQ(CompareStringsByLanguage(0, 0, a, true, 0, b), 0);
    EXPECT_EQ(a, "Hello World");
    EXPECT_EQ(b, "hELLO wORLD");
    EXPECT_NE(CompareStringsByLanguage(0, 0, a, false, 0, b), 0);
    EXPECT_EQ(CompareStringsByLanguage(0, 0,
                                       "stra\xC3\x9F"
                                       "e",
                                       true, 0, "STRASSE"),
              0)
        << "English upper case of \xC3\x9F is SS, of the same byte length";
}

// A case-insensitive prefix ("s*") is cut by characters after folding: "ß" begins with "s" and
// with "ss" alike, in every language, and a cut never splits a character.
TEST(LanguageCompare, CaseInsensitivePrefixesAreCutByCharactersAfterFolding) {
    struct Case {
        const char* text;
        const char* prefix;
        bool matches;
    };
    // "ß1" folds to "SS1", and its first character then matches "s"; cutting one byte before
    // folding would split the two bytes of "ß". With "ss2" the third characters, 1 and 2, differ.
    const Case cases[] = {
        {"sa", "s", true},
        {"sa", "ss", false},
        {"\xC3\x9F"
         "1",
         "s", true},
        {"\xC3\x9F"
         "1",
         "ss", true},
        {"\xC3\x9F"
         "1",
         "SS1", true},
        {"\xC3\x9F"
         "1",
         "ss2", false},
        {"Stra\xC3\x9F"
         "e",
         "s", true},
        {"Stra\xC3\x9F"
         "e",
         "STRASS", true},
        {"Stra\xC3\x9F"
         "e",
         "ss", false},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9", true},
        {"t", "s", false},
        {"", "s", false},
    };
    for (const std::uint16_t language : {std::uint16_t{0}, kCompareGerman, kEnglish}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.text) + " / " + c.prefix + " / " + std::to_string(language));
            const std::string_view prefix(c.prefix);
            // The length is the prefix's byte count, 2 for the single character "é". "Été" matches
            // it only if one character is kept, not two.
            EXPECT_EQ(
                CompareStringsByLanguage(language, 0, c.text, true, prefix.size(), prefix) == 0,
                c.matches);
        }
    }
}

TEST(LanguageCompare, PhoneBookOrderTreatsUmlautsAsLetterPlusE) {
    // These are the German language codes of five regions, and sort 1 must select phone book order
    // for each of them. With sort 0 "ü" does not equal "ue".
    for (std::uint16_t german : {0x0407, 0x0807, 0x0C07, 0x1007, 0x1407}) {
        EXPECT_EQ(CompareStringsByLanguage(german, 1, "M\xC3\xBCller", false, 0, "Mueller"), 0)
            << german;
        EXPECT_NE(CompareStringsByLanguage(german, 0, "M\xC3\xBCller", false, 0, "Mueller"), 0)
            << german;
    }
    EXPECT_EQ(CompareStringsByLanguage(kCompareGerman, 0, "M\xC3\xBCller", false, 0, "Muller"), 0)
        << "default order ignores the umlaut's dots";
}

TEST(LanguageCompare, AccentsAreIgnoredButCaseOnlyWhenAsked) {
    const std::string_view resume = "r\xC3\xA9sum\xC3\xA9";
    for (std::uint16_t language : {kEnglish, kCompareGerman, std::uint16_t{0x040C}}) {
        EXPECT_EQ(CompareStringsByLanguage(language, 0, resume, false, 0, "resume"), 0);
        EXPECT_EQ(CompareStringsByLanguage(language, 0, resume, true, 0, "resume"), 0);
        EXPECT_NE(CompareStringsByLanguage(language, 0, "Resume", false, 0, "resume"), 0);
        EXPECT_EQ(CompareStringsByLanguage(language, 0, "Resume", true, 0, "resume"), 0);
        // Byte order would put "Banana" first, as B is 0x42 and a is 0x61; the locale compares the
        // letters before their case.
        EXPECT_EQ(CompareStringsByLanguage(language, 0, "apple", false, 0, "Banana"), -1);
        EXPECT_EQ(CompareStringsByLanguage(language, 0, "apple", false, 0, "apples"), -1);
    }
}

TEST(LanguageCompare, TraditionalSpanishSortsChAfterC) {
    // Letter by letter, h comes before u and "chico" sorts first, as in the modern order. The
    // traditional order takes "ch" as one letter after c, so "chico" follows "cuna".
    EXPECT_EQ(CompareStringsByLanguage(kSpanishCastilian, 0, "chico", false, 0, "cuna"), 1);
    EXPECT_EQ(CompareStringsByLanguage(kSpanishModern, 0, "chico", false, 0, "cuna"), -1);
}

TEST(LanguageCompare, LongTextsThatDifferLateCompareUnequal) {
    const std::string base(300, 'a');
    // The positions lie before, at and beyond the 256-byte mark. A comparison that looked at only
    // the first 256 bytes would return 0 for positions 256 and 299.
    for (size_t at : {size_t{100}, size_t{255}, size_t{256}, size_t{299}}) {
        std::string other = base;
        other[at] = 'b';
        for (std::uint16_t language : {std::uint16_t{0}, kCompareGerman}) {
            for (bool caseInsensitive : {false, true}) {
                EXPECT_EQ(CompareStringsByLanguage(language, 0, base, caseInsensitive, 0, other),
                          -1)
                    << language << " at " << at;
                // A length of 300 covers the whole text, so it must find the same difference as
                // length 0 does.
                EXPECT_EQ(CompareStringsByLanguage(language, 0, other, caseInsensitive, 300, base),
                          1)
                    << language << " at " << at;
            }
        }
    }
}

TEST(LanguageCompare, ResultsAreAlwaysMinusOneZeroOrOne) {
    // Includes broken UTF-8: a lead byte alone, a three-byte character missing its last byte, and
    // a stray continuation byte. The last text starts with a zero byte, which is why its size is
    // given.
    const std::string_view texts[] = {"",         "a",        "A",
                                      "\xFF\xFE", "\xC3",     "\xE2\x82",
                                      "z\x80z",   "\xC3\xA4", std::string_view("\0a", 2)};
    for (std::uint16_t language : {std::uint16_t{0}, kEnglish, kCompareGerman,
                                   std::uint16_t{0x0411}, std::uint16_t{0xFFFF}}) {
        // Some of these pairs have no locale, such as 0x0411 with sort 0, so the range is checked
        // on the fallback path too.
        for (std::uint16_t sort : {0, 1, 9}) {
            for (std::string_view a : texts) {
                for (std::string_view b : texts) {
                    for (bool caseInsensitive : {false, true}) {
                        const int result =
                            CompareStringsByLanguage(language, sort, a, caseInsensitive, 0, b);
                        EXPECT_TRUE(result >= -1 && result <= 1) << result;
                    }
                    // Sits outside the case loop because the character comparison takes no case
                    // flag.
                    const int chars = CompareCharsByLanguage(language, sort, a, b);
                    EXPECT_TRUE(chars >= -1 && chars <= 1) << chars;
                }
            }
        }
    }
}

TEST(LanguageCompare, LanguageWithoutLocaleFallsBackToByteOrder) {
    // "B" before "a" is the mark of byte order. An unsupported sort causes the fallback just as an
    // unsupported language does, while English with sort 0 puts "a" first.
    EXPECT_EQ(CompareStringsByLanguage(0x0411, 0, "B", false, 0, "a"), -1);
    EXPECT_EQ(CompareStringsByLanguage(0x0409, 5, "B", false, 0, "a"), -1);
    EXPECT_EQ(CompareStringsByLanguage(0x0409, 0, "B", false, 0, "a"), 1);
}

TEST(LanguageCompare, CharactersCompareIgnoringAccentsNotCase) {
    struct Case {
        std::uint16_t language;
        std::string_view c1;
        std::string_view c2;
        int expected;
    };
    // The two modes disagree on case: by bytes "a" (0x61) follows "A" (0x41), while English puts
    // the small letter first. An accent makes a difference only under language 0, where 0x61 is
    // below the lead byte 0xC3.
    const Case cases[] = {
        {0, "a", "b", -1},
        {0, "b", "a", 1},
        {0, "a", "\xC3\xA1", -1},
        {0, "a", "A", 1},
        {kEnglish, "a", "\xC3\xA1", 0},
        {kEnglish, "a", "b", -1},
        {kEnglish, "a", "A", -1},
        {kEnglish, "B", "a", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareCharsByLanguage(c.language, 0, c.c1, c.c2), c.expected)
            << c.language << " " << c.c1 << " " << c.c2;
    }
    // The same pair goes to both functions: one ignores the accent and returns 0, the other counts
    // it and puts the plain letter first.
    EXPECT_EQ(CompareCharsIgnoreNonSpace(MakeLCID(kEnglish, 0), "e", "\xC3\xA9"), 0);
    EXPECT_EQ(CompareCharsLocale(MakeLCID(kEnglish, 0), "e", "\xC3\xA9"), -1);
}

}  // namespace
}  // namespace koralind::engine

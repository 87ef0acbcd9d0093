#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "engine/lang/language_support.h"

namespace koralind::engine {
namespace {

constexpr std::uint16_t kTurkish = 0x041F;
constexpr std::uint16_t kGerman = 0x0407;

struct CaseMapping {
    std::uint16_t language;
    std::string_view source;
    std::string_view upper;
    std::string_view lower;
};

const CaseMapping kMappings[] = {
    {0, "Hello, World 42", "HELLO, WORLD 42", "hello, world 42"},
    {0, "\xC3\xA4pfel \xC3\x84PFEL", "\xC3\x84PFEL \xC3\x84PFEL", "\xC3\xA4pfel \xC3\xA4pfel"},
    // "ß" is two bytes and so is its capital form "SS".
    {kGerman,
     "stra\xC3\x9F"
     "e",
     "STRASSE",
     "stra\xC3\x9F"
     "e"},
    // Turkish "i" would become "İ" (two bytes) and "I" would become "ı": both stay.
    {kTurkish, "istanbul", "iSTANBUL", "istanbul"},
    {kTurkish, "ISTANBUL", "ISTANBUL", "Istanbul"},
    // Dotless "ı" would become "I" (one byte) and "İ" would become "i": both stay.
    {kTurkish, "\xC4\xB1 \xC4\xB0", "\xC4\xB1 \xC4\xB0", "\xC4\xB1 \xC4\xB0"},
    {0x0409, "istanbul", "ISTANBUL", "istanbul"},
    // The ligature "ﬁ" (three bytes) would become "FI" (two bytes): it stays.
    {0, "\xEF\xAC\x81x", "\xEF\xAC\x81X", "\xEF\xAC\x81x"},
    {0x0419, "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
     "\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90",
     "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
    // Ill-formed bytes are copied as they are.
    {0,
     "a\xFF"
     "b\xC3",
     "A\xFF"
     "B\xC3",
     "a\xFF"
     "b\xC3"},
    {kGerman, "", "", ""},
};

TEST(LanguageCase, MapsEachCharacterKeepingByteLength) {
    for (const CaseMapping& m : kMappings) {
        const std::string upper = UpperCaseByLanguage(m.language, 0, m.source);
        const std::string lower = LowerCaseByLanguage(m.language, 0, m.source);
        EXPECT_EQ(upper, m.upper) << m.language << " " << m.source;
        EXPECT_EQ(lower, m.lower) << m.language << " " << m.source;
        EXPECT_EQ(upper.size(), m.source.size());
        EXPECT_EQ(lower.size(), m.source.size());
    }
}

TEST(LanguageCase, MapsInPlaceAndLeavesTheTerminatorAlone) {
    char buffer[16] =
        "Gr\xC3\xBC\xC3\x9F"
        "e";
    const size_t length = std::strlen(buffer);
    UpperCaseByLanguage(kGerman, 1, std::string_view(buffer, length), buffer);
    EXPECT_STREQ(buffer, "GR\xC3\x9CSSE");
    LowerCaseByLanguage(kGerman, 1, std::string_view(buffer, length), buffer);
    EXPECT_STREQ(buffer, "gr\xC3\xBCsse");
}

}  // namespace
}  // namespace koralind::engine

// Prefix filters ("T = 'x*'", "T LIKE 'x%'") give the same records whether an index answers them
// or the records are read one by one, case-sensitive or not, in a byte-ordered and in a collated
// language. A prefix that ends inside a character (a text cut by bytes) matches as its bytes:
// the records whose text, case-folded when case does not count, begins with those bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/cursor/filter_fixture.h"

namespace koralind::engine::cursor_testing {
namespace {

constexpr std::uint16_t kPrefixGerman = 0x0407;

// Texts whose first characters take two, three and four bytes, sharing their leading bytes.
const std::vector<TestValue> kWords = {
    std::string("\xC3\xA4pfel"),          // 1 äpfel
    std::string("\xC3\x84pfel"),          // 2 Äpfel
    std::string("apfel"),                 // 3
    std::string("\xC3\x96l"),             // 4 Öl
    std::string("\xC3\x9F\x31"),          // 5 ß1
    std::string("Stra\xC3\x9F\x65"),      // 6 Straße
    std::string("\xE2\x82\xACuro"),       // 7 €uro
    std::string("\xE2\x82\xA4ira"),       // 8 ₤ira
    std::string("\xF0\x9F\x98\x80x"),     // 9 😀x
    std::string("\xF0\x9F\x98\x81y"),     // 10 😁y
    std::string("\xC5\x81\xC3\xB3\x64"),  // 11 Łód
    TestValue{},                          // 12
    std::string("sa"),                    // 13
};

class PrefixFilterPathsTest : public ::testing::TestWithParam<std::uint16_t> {
protected:
    void SetUp() override {
        for (const bool indexed : {true, false}) {
            TableLayout layout;
            layout.Fields = {IntegerField(1, "Id"), StringField(2, "T", 12)};
            if (indexed) {
                layout.Secondaries = {IndexLayout("ByT", {2}, false),
                                    IndexLayout("ByTNoCase", {2}, false, false, true)};
            }
            layout.LanguageID = GetParam();
            const std::string name = indexed ? "WORDS" : "WORDSPLAIN";
            tables_.Create(name, layout);
            std::int32_t id = 0;
            for (const TestValue& word : kWords) tables_.Add(name, {++id, word});
        }
    }

    std::vector<std::int32_t> Filtered(const std::string& table, const std::string& text,
                                       bool caseInsensitive) {
        return FilteredIds(tables_, table, text, caseInsensitive);
    }

    CursorTables tables_{true};
};

TEST_P(PrefixFilterPathsTest, IndexAndRecordReadingAgreeOnEveryPrefix) {
    const std::vector<std::string> prefixes = {
        // whole characters
        "\xC3\xA4", "\xC3\x84", "a", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "Stra", "s", "SS",
        // ending inside a character of two, three and four bytes
        "\xC3", "\xC5", "\xE2", "\xE2\x82", "\xF0\x9F", "\xF0\x9F\x98", "Stra\xC3"};
    for (const std::string& prefix : prefixes) {
        for (const std::string& text :
             {"T = '" + prefix + "*'", "T LIKE '" + prefix + "%'", "T <> '" + prefix + "*'"}) {
            for (const bool caseInsensitive : {false, true}) {
                SCOPED_TRACE(text + (caseInsensitive ? ", case-insensitive" : ""));
                EXPECT_EQ(Filtered("WORDS", text, caseInsensitive),
                          Filtered("WORDSPLAIN", text, caseInsensitive));
            }
        }
    }
}

TEST_P(PrefixFilterPathsTest, APrefixEndingInsideACharacterMatchesAsItsBytes) {
    struct Case {
        const char* prefix;
        std::vector<std::int32_t> caseSensitive;
        // Case-folded: Ä is ä, Ö is ö, Ł is ł, ß is ss.
        std::vector<std::int32_t> caseInsensitive;
    };
    const std::vector<Case> cases = {
        {"\xC3", {1, 2, 4, 5}, {1, 2, 4}},  {"\xC5", {11}, {11}},  {"\xE2\x82", {7, 8}, {7, 8}},
        {"\xF0\x9F\x98", {9, 10}, {9, 10}}, {"Stra\xC3", {6}, {}},
    };
    for (const Case& c : cases) {
        for (const std::string table : {"WORDS", "WORDSPLAIN"}) {
            SCOPED_TRACE(table + " " + c.prefix);
            const std::string text = std::string("T = '") + c.prefix + "*'";
            EXPECT_EQ(Filtered(table, text, false), c.caseSensitive);
            EXPECT_EQ(Filtered(table, text, true), c.caseInsensitive);
            EXPECT_EQ(Filtered(table, std::string("T LIKE '") + c.prefix + "%'", false),
                      c.caseSensitive);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, PrefixFilterPathsTest,
                         ::testing::Values(std::uint16_t{0}, kPrefixGerman),
                         [](const auto& info) { return info.param == 0 ? "Bytes" : "German"; });

}  // namespace
}  // namespace koralind::engine::cursor_testing

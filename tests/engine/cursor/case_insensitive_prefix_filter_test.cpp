// Case-insensitive prefix filters ("T = 's*'") give the same records whether or not a
// case-insensitive index answers them, in a byte-ordered and in a collated language.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/cursor/filter_fixture.h"

namespace koralind::engine::cursor_testing {
namespace {

constexpr std::uint16_t kGerman = 0x0407;

class CaseInsensitivePrefixFilterTest : public ::testing::TestWithParam<std::uint16_t> {
protected:
    void SetUp() override {
        // The two tables hold the same words and differ only in the secondary index ByT, so a
        // difference between their results can come only from how the filter is answered.
        for (const bool indexed : {true, false}) {
            TableLayout layout;
            layout.Fields = {IntegerField(1, "Id"), StringField(2, "T", 12)};
            if (indexed) layout.Secondaries = {IndexLayout("ByT", {2}, false, false, true)};
            layout.LanguageID = GetParam();
            const std::string name = indexed ? "WORDS" : "WORDSPLAIN";
            tables_.Create(name, layout);
            // The literals with \xC3\x9F are split after the escape because a hex escape takes in
            // all hex digits that follow, and both "1" and "e" are hex digits.
            const std::vector<TestValue> words = {std::string("sa"),
                                                  std::string("\xC3\x9F"
                                                              "1"),
                                                  std::string("Stra\xC3\x9F"
                                                              "e"),
                                                  std::string("t"),
                                                  std::string("SSb"),
                                                  TestValue{}};
            // Ids count up from 1 in list order, null included: "sa" is 1, "t" is 4 and the null
            // is 6. The expected lists below rely on this, so a new word belongs at the end.
            std::int32_t id = 0;
            for (const TestValue& word : words) tables_.Add(name, {++id, word});
        }
    }

    std::vector<std::int32_t> Filtered(const std::string& table, std::string_view text) {
        return FilteredIds(tables_, table, text, true);
    }

    CursorTables tables_{true};
};

TEST_P(CaseInsensitivePrefixFilterTest, SameRecordsWithAndWithoutTheIndex) {
    struct Case {
        const char* text;
        std::vector<std::int32_t> ids;
    };
    // "ß" counts as "ss", so 'ss*' finds 2 ("ß1") and 5 ("SSb"), and 'STRASSE*' finds 3. A null
    // fails "=" but passes "<>", which is why 6 appears only in the last list.
    const std::vector<Case> cases = {
        {"T = 's*'", {1, 2, 3, 5}},  {"T = 'S*'", {1, 2, 3, 5}}, {"T = 'ss*'", {2, 5}},
        {"T = '\xC3\x9F*'", {2, 5}}, {"T = 'stras*'", {3}},      {"T = 'STRASSE*'", {3}},
        {"T = 't*'", {4}},           {"T <> 's*'", {4, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Filtered("WORDSPLAIN", c.text), c.ids);
        EXPECT_EQ(Filtered("WORDS", c.text), c.ids);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, CaseInsensitivePrefixFilterTest,
                         ::testing::Values(std::uint16_t{0}, kGerman),
                         [](const auto& info) { return info.param == 0 ? "Bytes" : "German"; });

}  // namespace
}  // namespace koralind::engine::cursor_testing

// A filter's column values are read into nodes that earlier records already filled: a value of
// full length followed by shorter ones, and NULLs between them, must each read as themselves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/cursor/filter_fixture.h"

namespace koralind::engine::cursor_testing {
namespace {

// The longest text a field holds, which with its terminating zero nearly fills a node's buffer.
const std::string kFull(250, 'x');
const std::string kFullButLast = std::string(249, 'x') + "y";

class FilterColumnsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TableLayout layout;
        layout.Fields = {IntegerField(1, "Id"), StringField(2, "T", 250)};
        tables_.Create("LONGTEXT", layout);
        const std::vector<TestValue> texts = {kFull,        std::string("x"), TestValue{},
                                              kFullButLast, std::string("xx"), kFull,
                                              std::string("")};
        std::int32_t id = 0;
        for (const TestValue& text : texts) tables_.Add("LONGTEXT", {++id, text});
    }

    std::vector<std::int32_t> Filtered(const std::string& text, bool caseInsensitive) {
        return FilteredIds(tables_, "LONGTEXT", text, caseInsensitive);
    }

    CursorTables tables_{true};
};

TEST_F(FilterColumnsTest, ShorterValuesAfterAFullLengthOneReadAsThemselves) {
    struct Case {
        std::string text;
        bool caseInsensitive;
        std::vector<std::int32_t> ids;
    };
    const std::vector<Case> cases = {
        {"T = 'x'", false, {2}},
        {"T = 'xx'", false, {5}},
        {"T = '" + kFull + "'", false, {1, 6}},
        {"T = '" + kFullButLast + "'", false, {4}},
        {"T = '" + kFull + "x'", false, {}},
        {"T = 'X'", true, {2}},
        {"T = 'XX*'", true, {1, 4, 5, 6}},
        {"T LIKE 'x%'", false, {1, 2, 4, 5, 6}},
        {"T LIKE '%y'", false, {4}},
        {"T LIKE '_'", false, {2}},
        {"UPPER(T) = 'XX'", false, {5}},
        {"T || 'z' = 'xz'", false, {2}},
        {"T IS NULL", false, {3, 7}},
        {"T <> 'x'", false, {1, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(Filtered(c.text, c.caseInsensitive), c.ids);
    }
}

}  // namespace
}  // namespace koralind::engine::cursor_testing

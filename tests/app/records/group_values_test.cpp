// The explorer node's values a new record is filed under.

#include "app/records/group_values.h"

#include <gtest/gtest.h>

namespace koralind::app {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The text is cut at each bar, then each part at its first equals sign, so "Title=a=b" gives the
// name Title with the value "a=b". A part without an equals sign is dropped, while an empty value
// is kept as a pair.
TEST(GroupValuesTest, PartsSplitAtTheFirstEqualsSignWithTheValueTrimmed) {
    const struct {
        const char* text;
        Pairs expected;
    } cases[] = {
        {"", {}},
        {"Country=France", {{"Country", "France"}}},
        {"Country= Cote d'Ivoire |Condition=Mint",
         {{"Country", "Cote d'Ivoire"}, {"Condition", "Mint"}}},
        {"Title=a=b", {{"Title", "a=b"}}},
        {"Mounted=True|Country=", {{"Mounted", "True"}, {"Country", ""}}},
        {"no pair here|Year=1840", {{"Year", "1840"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseGroupValues(c.text), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace koralind::app

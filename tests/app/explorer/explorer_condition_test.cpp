// The condition and group values of a selected explorer node, from the node up to level 1.

#include "app/explorer/explorer_condition.h"

#include <gtest/gtest.h>

#include "platform/date_time.h"

namespace koralind::app::explorer {
namespace {

using platform::FormatSettings;

// These settings differ from the filter's on purpose, so that each result shows which of the two
// it was written with: 3 May 2021 is 03.05.2021 here and 2021-05-03 in a filter.
FormatSettings DayFirst() {
    FormatSettings settings;
    settings.ShortDateFormat = "dd.mm.yyyy";
    settings.DateSeparator = ".";
    return settings;
}

// The date is left out for nodes that are not dates and for the empty date group, which then has
// to give "is null".
TGroupNode Node(std::string field, TGroupKind kind, std::string caption,
                std::optional<platform::TDateTime> date = std::nullopt) {
    return TGroupNode{std::move(field), kind, std::move(caption), date};
}

// The path starts with the selected node and ends at level 1. Each condition starts with " and "
// because it is appended to the collection's own cid filter.
struct TCase {
    const char* name;
    std::vector<TGroupNode> path;
    std::string condition;
    std::string groupValues;
};

TEST(ExplorerConditionTest, ConditionsAndGroupValuesFromTheNodeUpToLevelOne) {
    const platform::TDateTime may3 = platform::EncodeDate(2021, 5, 3);
    // Empty groups differ by kind. An empty check box or date is tested with "is null" and adds no
    // group value, while empty text is compared with '' and still gives "Country=". Apostrophes
    // are doubled in the condition only, since the group values are not SQL.
    const std::vector<TCase> cases = {
        {"checked box", {Node("Tested", TGroupKind::Boolean, "Tested:True")},
         " and (Tested=True)", "Tested=True"},
        {"box with blanks after the colon", {Node("Tested", TGroupKind::Boolean, "Tested: False ")},
         " and (Tested=False)", "Tested=False"},
        {"empty box", {Node("Tested", TGroupKind::Boolean, "Tested:")},
         " and (Tested is null)", ""},
        {"empty date", {Node("Bought", TGroupKind::DateTime, "")}, " and (Bought is null)", ""},
        {"date in the filter's settings and in the program's",
         {Node("Bought", TGroupKind::DateTime, "03.05.2021", may3)},
         " and (Bought='2021-05-03')", "Bought=03.05.2021"},
        {"apostrophe doubled in the filter only",
         {Node("Country", TGroupKind::Text, "Côte d'Ivoire")},
         " and (Country='Côte d''Ivoire')", "Country=Côte d'Ivoire"},
        {"empty text compares with the empty string", {Node("Country", TGroupKind::Text, "")},
         " and (Country='')", "Country="},
        {"two levels, inner first",
         {Node("Condition", TGroupKind::Text, "Mint"), Node("Country", TGroupKind::Text, "Peru")},
         " and (Condition='Mint') and (Country='Peru')", "Condition=Mint|Country=Peru"},
        {"a level of another type narrows nothing",
         {Node("Year", TGroupKind::Other, "1900"), Node("Country", TGroupKind::Text, "Peru")},
         " and (Country='Peru')", "Country=Peru"},
    };
    const FormatSettings filterFormat;  // yyyy-mm-dd
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TGroupSelection selection = SelectGroup(c.path, filterFormat, DayFirst());
        EXPECT_EQ(selection.Condition, c.condition);
        EXPECT_EQ(selection.GroupValues, c.groupValues);
    }
}

}  // namespace
}  // namespace koralind::app::explorer

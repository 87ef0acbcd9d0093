// The grid's column widths as plain arithmetic: every caption and value whole, long values held
// to a bound, and the room left over shared out so the columns fill the grid.

#include "app/browser/grid_column_widths.h"

#include <gtest/gtest.h>

#include <numeric>

namespace koralind::app {
namespace {

struct TWidthCase {
    const char* Name;
    std::vector<TColumnWidthNeed> Needs;
    int Available;
    int MaxValueWidth;
    std::vector<int> Expected;
};

TEST(GridColumnWidthsTest, ColumnsShowCaptionsAndValuesWholeAndFillTheGrid) {
    const TWidthCase cases[] = {
        {"stored width suffices", {{120, 40, 90}}, 0, 300, {120}},
        {"caption wider than stored (\"Catalogue value\")", {{80, 113, 60}}, 0, 300, {113}},
        {"value wider than stored (\"1,000,000.00\")", {{80, 60, 97}}, 0, 300, {97}},
        {"a long note counts for the bound only", {{100, 50, 4000}}, 0, 300, {300}},
        {"no stored width, nothing measured", {{0, 0, 0}}, 0, 300, {1}},
        {"room shared in proportion", {{100, 40, 40}, {200, 40, 40}}, 600, 300, {200, 400}},
        {"rounding goes to the last column", {{100, 0, 0}, {100, 0, 0}, {100, 0, 0}}, 400, 300, {133, 133, 134}},
        {"wider than the grid: nothing is taken away", {{300, 0, 0}, {400, 0, 0}}, 500, 300, {300, 400}},
        {"exactly the grid", {{250, 0, 0}, {250, 0, 0}}, 500, 300, {250, 250}},
        {"no columns", {}, 800, 300, {}},
    };
    for (const TWidthCase& test : cases) {
        SCOPED_TRACE(test.Name);
        const std::vector<int> widths = FitColumnWidths(test.Needs, test.Available, test.MaxValueWidth);
        EXPECT_EQ(widths, test.Expected);
        if (!widths.empty() && test.Available > 0) {
            EXPECT_GE(std::accumulate(widths.begin(), widths.end(), 0), test.Available);
        }
    }
}

}  // namespace
}  // namespace koralind::app

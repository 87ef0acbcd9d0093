/*
 * Checks how a chart's step, counts and zero line are derived from its values or from a wanted
 * maximum and minimum, and how the value and legend tables treat their limits. The scale functions
 * change the data they are given and report a refusal as a text, with nullptr for success, so the
 * tests look at both the answer and the fields. Most tests start from Empty and store just the
 * values they need. Many expected numbers rest on rounding halves to the even neighbour.
 */
#include "collection/chart/chart_scale.h"

#include <gtest/gtest.h>

#include <cmath>

#include "collection/chart/chart_messages.h"

namespace koralind::collection::chart {
namespace {

// A chart as ResetGraphModule leaves it, with the default Y count.
TChartData Empty() {
    TChartData data;
    ResetChart(data, kDefaultYLegends);
    return data;
}

TEST(ChartScale, AllZerosGiveOneStepOfOneAndNoSeries) {
    TChartData data = Empty();
    // With nothing to measure, the step falls back to 1 and the Y count to 1, so later divisions
    // still have a divisor.
    AutoFormatScale(data, GRAPH_BAR, kDefaultYLegends);
    EXPECT_EQ(data.Graph.nYGap, 1.0);
    EXPECT_EQ(data.Graph.nSeriesCount, 0);
    EXPECT_EQ(data.Graph.nXValueCount, 0);
    EXPECT_EQ(data.Graph.nYValueCount, 1);
    EXPECT_FALSE(data.HasNegative);
    EXPECT_EQ(data.Average(1), 0.0) << "no series: averages are 0, not 0 / 0";
}

TEST(ChartScale, TheLargestValueSetsTheStepAndTheLastFilledSlotsTheCounts) {
    TChartData data = Empty();
    // The step is a tenth more than the largest value, 110, shared over 20 steps. The counts run
    // to the last filled slot, so the empty series 2 and 3 are counted too.
    data.StoreValue(1, 3, 100);
    data.StoreValue(4, 1, 20);
    AutoFormatScale(data, GRAPH_BAR, 20);
    EXPECT_EQ(data.Graph.nYGap, 6.0) << "110 / 20 = 5.5 rounds to the even 6";
    EXPECT_EQ(data.Graph.nXValueCount, 3);
    EXPECT_EQ(data.Graph.nSeriesCount, 4);
    EXPECT_EQ(data.Graph.nYValueCount, 20) << "kept from the reset";
    EXPECT_EQ(data.YLegend(1), "0");
    // Legend k stands for k - 1 steps above the lowest one: 2 x 6 = 12.
    EXPECT_EQ(data.YLegend(3), "12");
    // Empty slots count as 0: 100 over four series is 25, and 20 at position 1 gives 5.
    EXPECT_EQ(data.Average(3), 25.0);
    EXPECT_EQ(data.Average(1), 5.0);
}

TEST(ChartScale, ANegativeValueSwitchesToLinesAndLiftsTheZeroLine) {
    TChartData data = Empty();
    data.StoreValue(1, 1, 50);
    data.StoreValue(2, 2, -0.5);
    // A pie is asked for, but a pie cannot show a negative share, so the kind is replaced by
    // lines.
    AutoFormatScale(data, GRAPH_PIE, 20);
    EXPECT_TRUE(data.HasNegative) << "any value below 0 counts here, -0.5 too";
    EXPECT_EQ(data.Graph.nGraphType, GRAPH_LINE);
    EXPECT_EQ(data.Graph.nYGap, 3.0) << "(50 + 0.5) x 1.1 / 20 = 2.78";
    EXPECT_EQ(data.Graph.nYOrigo, 0) << "0.5 / 3 rounds to 0";

    // The new value replaces -0.5 in the same slot. The range is now 90, so 90 x 1.1 / 20 = 4.95
    // gives a step of 5, and 40 / 5 = 8 steps lie below zero. The first legend is therefore -40
    // and the ninth 0.
    data.StoreValue(2, 2, -40);
    AutoFormatScale(data, GRAPH_BAR, 20);
    EXPECT_EQ(data.Graph.nYGap, 5.0);
    EXPECT_EQ(data.Graph.nYOrigo, 8);
    EXPECT_EQ(data.YLegend(1), "-40");
    EXPECT_EQ(data.YLegend(9), "0");
}

TEST(ChartScale, NoDivisionByZeroWhateverTheCountsAre) {
    TChartData data = Empty();
    data.StoreValue(1, 1, 10);
    // The Y count is the divisor of the step, so 0 must not be used as it stands.
    AutoFormatScale(data, GRAPH_BAR, 0);
    EXPECT_TRUE(std::isfinite(data.Graph.nYGap));
    EXPECT_GT(data.Graph.nYGap, 0);

    data.Graph.nYValueCount = 0;
    data.Graph.nYGap = 50;
    TRefusal origin = nullptr;
    EXPECT_EQ(ScaleForMaxMin(data, 100, 1, origin), nullptr);
    EXPECT_TRUE(std::isfinite(data.Graph.nYGap));
    EXPECT_GT(data.Graph.nYGap, 0);
    // The count stays within a million either way, whatever step was found.
    EXPECT_LT(std::abs(data.Graph.nYValueCount), 1'000'001);

    // A range of 1e-300 with no step to start from would give a step of practically nothing, so it
    // becomes 1.
    data.Graph.nYGap = 0;
    EXPECT_EQ(ScaleForMaxMin(data, 1e-300, 0, origin), nullptr);
    EXPECT_EQ(data.Graph.nYGap, 1.0);
}

TEST(ChartScale, RefusedSettingsKeepTheirOldValue) {
    TChartData data = Empty();
    struct Case {
        std::int32_t count;
        bool accepted;
    } const counts[] = {{0, false}, {1, true}, {29, true}, {30, false}, {-3, false}};
    for (const Case& c : counts) {
        // Put back to 7 before each case, so a refused count can be told from one that was stored.
        data.Graph.nYValueCount = 7;
        const TRefusal refusal = SetYGapCount(data, c.count);
        EXPECT_EQ(refusal == nullptr, c.accepted) << c.count;
        EXPECT_EQ(data.Graph.nYValueCount, c.accepted ? c.count : 7) << c.count;
        if (!c.accepted) {
            EXPECT_STREQ(refusal, "YGapCount must be between 0 and 30");
        }
    }
    // Unlike the Y count, the count below zero may be 0; both end at 29.
    EXPECT_EQ(SetNegativeYGapCount(data, 0), nullptr);
    EXPECT_EQ(SetNegativeYGapCount(data, 29), nullptr);
    EXPECT_STREQ(SetNegativeYGapCount(data, 30), "YNegativeGapCount must be between 0 and 30");
    EXPECT_EQ(data.Graph.nYOrigo, 29);
    EXPECT_STREQ(SetYGap(data, 0), "YGap must be positive!");
    // Every comparison with NaN is false, so a check for "0 or less" would let it through. It must
    // be refused like 0.
    EXPECT_STREQ(SetYGap(data, std::nan("")), "YGap must be positive!");
    EXPECT_EQ(SetYGap(data, 0.25), nullptr);
    EXPECT_EQ(data.Graph.nYGap, 0.25);
}

TEST(ChartScale, TheScaleForAMaximumAndMinimum) {
    // The step and count from before are part of each case, because the present step is kept
    // unless the range calls for a finer one. The last field is the text expected when the origin
    // alone is refused.
    struct Case {
        double max, min;
        double gapBefore;
        std::int32_t countBefore;
        double gap;
        std::int32_t count, origin;
        const char* originRefusal;
    } const cases[] = {
        // Both sides of zero: enough steps above, the ones below as the origin.
        {100, -20, 10, 12, 10, 13, 2, nullptr},
        // Only above zero: the zero line lies below the plot.
        {150, 50, 10, 10, 10, 10, -5, nullptr},
        // Only below zero; 40 / 9 < 10 makes the step Round(4.5) = 4.
        {-10, -50, 10, 10, 4, 10, 12, nullptr},
        // A step too coarse for the range is made finer: 90 / 9 = 10 < 20 (9.5 rounds to 10).
        {90, 0, 20, 10, 10, 11, 0, nullptr},
        // More steps below zero than the origin may hold.
        {0, -500, 1, 10, 1, 501, 0, SYNegativeGapCountRange},
    };
    for (const Case& c : cases) {
        TChartData data = Empty();
        data.Graph.nYGap = c.gapBefore;
        data.Graph.nYValueCount = c.countBefore;
        TRefusal origin = nullptr;
        // The call succeeds even when the origin does not fit: in the last case the step and count
        // are set, the origin keeps its 0, and its refusal comes back through the last argument.
        EXPECT_EQ(ScaleForMaxMin(data, c.max, c.min, origin), nullptr);
        EXPECT_EQ(data.Graph.nYGap, c.gap) << c.max << ".." << c.min;
        EXPECT_EQ(data.Graph.nYValueCount, c.count) << c.max << ".." << c.min;
        // For -10 to -50 the new step of 4 gives 40 / 4 = 10 steps and an origin of 50 / 4 = 12.5,
        // rounded to the even 12. For 150 to 50 it is -50 / 10 = -5.
        EXPECT_EQ(data.Graph.nYOrigo, c.origin) << c.max << ".." << c.min;
        EXPECT_STREQ(origin, c.originRefusal) << c.max << ".." << c.min;
    }
    TChartData data = Empty();
    TRefusal origin = nullptr;
    EXPECT_STREQ(ScaleForMaxMin(data, 5, 5, origin),
                 "Maximum value must be greater than minimum value.");
    // A refused range leaves the count from the reset.
    EXPECT_EQ(data.Graph.nYValueCount, kDefaultYLegends);
}

TEST(ChartData, IndexesOutsideTheTablesAreIgnoredOrReadEmpty) {
    TChartData data = Empty();
    for (auto [s, x] : {std::pair{0, 1}, std::pair{101, 1}, std::pair{1, 0}, std::pair{1, 101},
                        std::pair{-5, -5}}) {
        // Valid indexes run from 1 to 100 for both series and positions. A store outside them is
        // dropped, and reading the same place gives 0.
        data.StoreValue(s, x, 9);
        EXPECT_EQ(data.Value(s, x), 0.0);
    }
    data.SetXLegend(0, "x");
    data.SetXLegend(101, "x");
    data.SetSeriesLegend(-1, "x");
    EXPECT_EQ(data.XLegend(101), "");
    EXPECT_EQ(data.SeriesLegend(0), "");
    EXPECT_EQ(data.YLegend(31), "");
    EXPECT_EQ(data.XLegend(100), "100");
    // The last letter takes two bytes in UTF-8, so the text is 71 bytes long. A cut at 70 would
    // leave half of it, so the whole letter goes.
    data.SetXLegend(2, std::string(69, 'a') + "é");
    EXPECT_EQ(data.XLegend(2), std::string(69, 'a')) << "cut at 70 bytes, never inside a character";
}

TEST(ChartData, TransposingSwapsValuesLegendsAndCounts) {
    TChartData data = Empty();
    data.StoreValue(1, 2, 5);
    data.StoreValue(3, 1, 7);
    data.SetSeriesLegend(1, "stamps");
    // The counts are set by hand because no scaling runs here, and Transpose has to exchange them
    // along with the values.
    data.Graph.nXValueCount = 2;
    data.Graph.nSeriesCount = 3;
    data.Transpose();
    EXPECT_EQ(data.Value(2, 1), 5);
    EXPECT_EQ(data.Value(1, 3), 7);
    EXPECT_EQ(data.Value(1, 2), 0);
    EXPECT_EQ(data.XLegend(1), "stamps");
    // Position 2 had no legend of its own, so its default number moves over with it.
    EXPECT_EQ(data.SeriesLegend(2), "2");
    EXPECT_EQ(data.Graph.nXValueCount, 3);
    EXPECT_EQ(data.Graph.nSeriesCount, 2);
    // Position 3 now holds 7 and 0 for two series, and 7 / 2 = 3.5 shows that transposing computes
    // the averages anew.
    EXPECT_EQ(data.Average(3), 3.5);
}

}  // namespace
}  // namespace koralind::collection::chart

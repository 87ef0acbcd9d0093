/*
 * Works out the Y scale of a chart: the value of one step (nYGap), the number of steps
 * (nYValueCount) and how many of them lie below zero (nYOrigo). AutoFormatScale derives all this
 * from the values and writes the labels; ScaleForMaxMin fits the scale to given limits. The
 * setters return nullptr on success, or a message with the old value kept. They and ScaleForMaxMin
 * leave the labels alone, so LabelYSteps has to follow.
 */
#include "collection/chart/chart_scale.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "collection/chart/chart_messages.h"
#include "collection/common/rounding.h"

namespace koralind::collection::chart {
namespace {

// The largest accepted Y count and Y origin; the refusals name kMaxYLegends.
constexpr std::int32_t kLargestYCount = kMaxYLegends - 1;

// The clamp keeps the conversion to long long defined for huge values.
std::string NumberText(double value) {
    return std::to_string(static_cast<long long>(RoundHalfEven(std::clamp(value, -1e18, 1e18))));
}

// Counts and origins are whole numbers far inside 32 bits, whatever the values, so that the
// sums drawing makes of them cannot overflow.
constexpr std::int32_t kCountLimit = 1'000'000;

std::int32_t CountOf(double value) {
    return RoundToInt(value, kCountLimit);
}

}  // namespace

// Leaves nGraphType and the Y labels as they are; AutoFormatScale sets both.
void ResetChart(TChartData& data, std::int32_t defaultYLegends) {
    TGraphToShow& g = data.Graph;
    data.HasNegative = false;
    g.Header.clear();
    g.XAxisHeader.clear();
    g.YAxisHeader.clear();
    g.nSeriesCount = 1;
    g.nXValueCount = 0;
    g.nYValueCount = defaultYLegends;
    g.nXOrigo = 0;
    g.nYOrigo = 0;
    g.nXGap = 1.0;
    g.nYGap = 1.0;
    for (std::string& legend : g.SeriesLegends) legend.clear();
    g.Averages.fill(0.0);
    data.ClearValues();
    for (std::int32_t x = 1; x <= kMaxValues; ++x) data.SetXLegend(x, std::to_string(x));
}

void LabelYSteps(TChartData& data) {
    TGraphToShow& g = data.Graph;
    for (std::int32_t k = 1; k <= kMaxYLegends; ++k) {
        // Label nYOrigo + 1 is zero. An origin of 2 and a gap of 5 give -10, -5, 0, 5; an origin
        // of -3 starts at 15.
        g.YLegends[static_cast<std::size_t>(k)] = NumberText((k - g.nYOrigo - 1) * g.nYGap);
    }
}

void AutoFormatScale(TChartData& data, std::int32_t defaultGraphType,
                     std::int32_t defaultYLegends) {
    TGraphToShow& g = data.Graph;
    const double steps = std::max(defaultYLegends, 1);
    g.nGraphType = defaultGraphType;

    double max = -99999999.0;
    double min = 99999999.0;
    std::int32_t lastPosition = 0;
    std::int32_t lastSeries = 0;
    for (std::int32_t s = 1; s <= kMaxSeries; ++s) {
        for (std::int32_t x = 1; x <= kMaxValues; ++x) {
            // Cells holding 0 count towards max and min but not towards the last position and
            // series, so zeros at the end are cut off and zeros in between stay.
            const double v = data.Value(s, x);
            max = std::max(max, v);
            min = std::min(min, v);
            if (v != 0.0) {
                lastPosition = std::max(lastPosition, x);
                lastSeries = s;
            }
        }
    }
    g.nXValueCount = lastPosition;
    g.nSeriesCount = lastSeries;

    g.nYGap = RoundHalfEven(max * 1.1 / steps);
    if (g.nGraphType == GRAPH_STACKED_BAR) {
        // Stacks need room for the sum: max 190, min 0, 3 series and 20 steps give 100 / 20 * 3 =
        // 15.
        g.nYGap = RoundHalfEven((max + min) / 1.9 / steps * g.nSeriesCount);
    }
    data.HasNegative = false;
    // Negative values force the line kind and replace the gap found above. Max 150 and min -50
    // over 20 steps give 220 / 20 = 11 and an origin of 50 / 11, rounded to 5. Without negative
    // values nYOrigo keeps what it had, 0 after ResetChart.
    if (min < 0) {
        data.HasNegative = true;
        g.nYGap = RoundHalfEven((max - min) * 1.1 / steps);
        if (g.nYGap == 0) g.nYGap = 1.0;
        g.nGraphType = GRAPH_LINE;
        g.nYOrigo = CountOf(-min / g.nYGap);
    }
    // Small values round the gap to 0. A max of 5 over 20 steps gives 0.275, so the gap becomes 1
    // and one series gets 5 steps.
    if (g.nYGap == 0) {
        g.nYGap = 1.0;
        g.nYValueCount = CountOf(max * g.nSeriesCount);
    }
    if (g.nYValueCount == 0) g.nYValueCount = 1;
    LabelYSteps(data);
    data.ComputeAverages();
}

TRefusal SetYGap(TChartData& data, double gap) {
    // Written as a negation so that NaN is refused too.
    if (!(gap > 0)) return SYGapNotPositive;
    data.Graph.nYGap = gap;
    return nullptr;
}

TRefusal SetYGapCount(TChartData& data, std::int32_t count) {
    if (count < 1 || count > kLargestYCount) return SYGapCountRange;
    data.Graph.nYValueCount = count;
    return nullptr;
}

TRefusal SetNegativeYGapCount(TChartData& data, std::int32_t count) {
    if (count < 0 || count > kLargestYCount) return SYNegativeGapCountRange;
    data.Graph.nYOrigo = count;
    return nullptr;
}

TRefusal ScaleForMaxMin(TChartData& data, double max, double min, TRefusal& refusedOrigin) {
    refusedOrigin = nullptr;
    if (!(max > min)) return SMaxNotAboveMin;
    TGraphToShow& g = data.Graph;
    const double d = max - min;
    // A count or step of 0 would divide by zero below; one step stands in for none.
    if (d / 9 < g.nYGap) g.nYGap = RoundHalfEven(d / std::max(g.nYValueCount, 1) + 0.5);
    if (g.nYGap == 0) g.nYGap = 1.0;
    if (min > 0 || max < 0) {
        g.nYValueCount = CountOf(d / g.nYGap);
        if (min > 0) {
            // Set directly, as the setter refuses negative origins. Limits 40 and 90 with a gap of
            // 5 give 10 steps and an origin of -8, so the labels start at 40.
            g.nYOrigo = -CountOf(std::fabs(min) / g.nYGap);
        } else {
            refusedOrigin = SetNegativeYGapCount(data, CountOf(std::fabs(min) / g.nYGap));
        }
    } else {
        // Limits -20 and 83 with a gap of 10 give 10.8, rounded to 11, plus 1 = 12 steps, with an
        // origin of 2.
        g.nYValueCount = CountOf(d / g.nYGap + 0.5) + 1;
        refusedOrigin = SetNegativeYGapCount(data, CountOf(std::fabs(min) / g.nYGap));
    }
    return nullptr;
}

}  // namespace koralind::collection::chart

// The differences from the average: one row per position, a horizontal bar per series from the
// centred zero line to its value less the position's average.

#include <algorithm>

#include "collection/chart/chart_scene_builder.h"

namespace koralind::collection::chart {

// Lays the Y scale out horizontally, borrowing nYOrigo for the centre step while it draws. It
// reads the averages as stored, so they must be current beforehand.
void DrawDeltaAverage(TSceneBuilder& b) {
    TGraphToShow& g = b.g;
    b.ClearBackground();
    g.nYValueCount = std::clamp(g.nYValueCount, 1, kMaxYLegends);
    g.nXValueCount = std::clamp(g.nXValueCount, 1, kMaxValues);
    g.nSeriesCount = std::clamp(g.nSeriesCount, 0, kMaxSeries);
    if (g.nYGap == 0) g.nYGap = 1.0;

    const double xs = g.nXStartOffset;
    const double ys = g.nYStartOffset;
    const double nx = g.nXValueCount;
    const double rowHeight = Round((static_cast<double>(g.nYEnd) - ys) / nx);
    const double step = Round((static_cast<double>(g.nXEnd) - xs) / (g.nYValueCount + 1.0));
    const std::int32_t savedOrigin = g.nYOrigo;
    g.nYOrigo = g.nYValueCount / 2;
    // With XS 45, XE 360 and 8 steps, a step is 315 / 9 = 35 pixels, the origin is step 4 and the
    // zero line falls at 45 + 4 * 35 = 185.
    const double x0 = xs + g.nYOrigo * step;
    // Must follow the change of origin, so that the labels count from the centred zero line.
    LabelYSteps(b.data);

    b.SetFont(TFontRole::Axis);
    const double bottom = rowHeight * nx + ys;
    for (std::int32_t k = 1; k <= g.nYValueCount + 1; ++k) {
        const double x = x0 + (static_cast<double>(k) - g.nYOrigo - 1) * step;
        b.WhiteText(x, bottom + 3, b.data.YLegend(k));
        b.Line(x, ys, x, bottom, 1, true);
    }
    b.Line(xs, ys, g.nXEnd, ys, b.style.AxisLineWidth);
    b.Line(xs, bottom + 1, g.nXEnd, bottom + 1, b.style.AxisLineWidth);
    b.Line(x0, ys, x0, bottom + 1, b.style.AxisLineWidth);
    DrawXLegends(b, rowHeight, step);
    DrawHeader(b);
    DrawXAxisHeader(b, step);

    const double ns = g.nSeriesCount;
    const double band = ns == 1 ? Round(rowHeight / 1.1) : Round(rowHeight / (ns + 0.5));
    for (std::int32_t s = 1; s <= g.nSeriesCount; ++s) {
        for (std::int32_t x = 1; x <= g.nXValueCount; ++x) {
            const double row = ys + rowHeight * (x - 1);
            // A value 10 above the average, with a gap of 5 and a step of 35, gives 70 pixels to
            // the right; below the average the length is negative and the bar runs left.
            const double length = Round((b.data.Value(s, x) - b.data.Average(x)) / g.nYGap * step);
            b.Rectangle(x0, row + (s - 1) * band, x0 + length, row + s * band,
                        TChartColor::Scheme(s));
        }
    }
    // The centre was only for this drawing; the chart keeps its own origin.
    g.nYOrigo = savedOrigin;
}

}  // namespace koralind::collection::chart

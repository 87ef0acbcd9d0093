// The pie of one series: each position a slice in its colour, counterclockwise from twelve
// o'clock, drawn as ever smaller pies over one another on a shadow.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "collection/chart/chart_scene_builder.h"

namespace koralind::collection::chart {
namespace {

// The pie from twelve o'clock over percent of the circle, in the box of size d at (x, y).
void DrawSlice(TSceneBuilder& b, double x, double y, double percent, double d) {
    // Taking off 1.01 instead of 1 keeps an even size from landing on a half: 100 gives a centre
    // of 49 beside a radius of 50, while 101 gives 50 for both.
    const double c = Round((d - 1.01) / 2);
    const double r = Round((d - 1) / 2);
    const double angle = percent / 100 * 2 * std::numbers::pi;
    // The end point is percent of a turn counterclockwise from the top. 25 percent ends at 180
    // degrees, the leftmost point.
    const double endX = x + c + Round(std::cos(std::numbers::pi / 2 + angle) * r);
    const double endY = y + c - Round(std::sin(std::numbers::pi / 2 + angle) * r);
    b.scene.Shapes.push_back(TChartPie{Px(x), Px(y), Px(x + d), Px(y + d), PointAt(x + c, y),
                                       PointAt(endX, endY), b.brush, TChartPen{b.pen, 1, false}});
}

void DrawPieLegend(TSceneBuilder& b) {
    const TGraphToShow& g = b.g;
    // Measured before the switch to the legend font, thus in the axis font that DrawHeader leaves
    // set.
    const double one = b.TextWidth("1");
    double maxChars = one > 0 ? Round(b.style.LegendWidth / one) : 0;
    if (maxChars >= 5) maxChars -= 4;
    b.SetFont(TFontRole::Legend);
    if (!b.style.ShowLegend) return;
    const double d = Round(b.TextHeight("Mg") * 1.2);
    const double r = g.nXStartOffset + g.nXEnd;
    const double ys = g.nYStartOffset;
    const double lw = b.style.LegendWidth;
    const double nx = g.nXValueCount;
    b.Rectangle(r + 6, ys + d + 10, r + lw + 6, ys + d * (nx + 1) + 10, TChartColor::Scheme(0));
    b.Rectangle(r + 3, ys + d + 7, r + lw + 3, ys + d * (nx + 1) + 7, TChartColor::Scheme(-1));
    const double swatch = b.TextWidth("12");
    for (std::int32_t i = 1; i <= g.nXValueCount; ++i) {
        b.Rectangle(r + 7, ys + d * i + 9, r + 5 + swatch, ys + d * i + d + 5,
                    TChartColor::Scheme(i));
        b.fontColor = TChartColor::Scheme(0);
        b.WhiteText(r + 7 + swatch, ys + d * i + 8, FirstCharacters(b.data.XLegend(i), maxChars));
    }
}

}  // namespace

void DrawPie(TSceneBuilder& b, std::int32_t series) {
    const TGraphToShow& g = b.g;
    b.ClearBackground();
    DrawHeader(b);
    DrawPieLegend(b);
    const double xe = g.nXEnd;
    const double ye = g.nYEnd;
    const double d = std::min(xe, ye);
    const double dx = xe >= ye ? Round((xe - ye) / 2) : 0;
    double total = 0;
    // The sum takes in all positions, also those past nXValueCount. AutoFormatScale sets that
    // count to the last position with a value other than 0, so the rest add nothing.
    for (std::int32_t x = 1; x <= kMaxValues; ++x) total += b.data.Value(series, x);
    b.brush = TChartColor::Scheme(0);
    DrawSlice(b, g.nXStartOffset + dx + 2, g.nYStartOffset + 2, 100, d);
    // Without a total there are no shares to divide by, and only the shadow remains.
    if (total == 0) return;
    std::int32_t i = std::min(g.nXValueCount + 1, kMaxValues);
    double rest = total;
    // Each pass takes off the value at i and draws the sum of the positions before it from twelve
    // o'clock, over the larger pie. Values 1, 2, 1 give position 3 at 100 percent, 2 at 75 and 1
    // at 25, leaving visible shares of 25, 50 and 25.
    while (i > 1) {
        rest -= b.data.Value(series, i);
        --i;
        b.brush = TChartColor::Scheme(i);
        DrawSlice(b, g.nXStartOffset + dx, g.nYStartOffset, rest / total * 100, d);
    }
}

}  // namespace koralind::collection::chart

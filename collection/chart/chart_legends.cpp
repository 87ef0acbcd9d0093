// The chart's texts around the plot: the header, the X-axis header, the X labels with their
// legend box and the series legend.

#include <algorithm>
#include <cmath>

#include "collection/chart/chart_scene_builder.h"

namespace koralind::collection::chart {
namespace {

// How many characters of a legend fit its box: LegendWidth over the width of "1" in the current
// font, less a few for the number in front of it.
double LegendCharacters(TSceneBuilder& b, double lessBetween4And34) {
    const double one = b.TextWidth("1");
    double count = one > 0 ? Round(b.style.LegendWidth / one) : 0;
    // Only counts from 4 to 34 are shortened. With a LegendWidth of 100, a "1" of 6 pixels and 3
    // to take off, Round(16.67) = 17 becomes 14, while a count of 35 stays 35. The lower bound
    // keeps the result at 1 or more after taking off 3.
    if (count >= 4 && count <= 34) count -= lessBetween4And34;
    return count;
}

// Draws one row per series to the right of the plot, starting used pixels below its top so that
// the box clears the X legend box drawn before it. The row height t comes from the font current on
// entry, which DrawXLegends has set to the legend font.
void DrawSeriesLegend(TSceneBuilder& b, double used, double maxChars) {
    const TGraphToShow& g = b.g;
    const double ns = g.nSeriesCount;
    const double t = Round(b.TextHeight("Mg") * 1.1);
    const double r = g.nXStartOffset + g.nXEnd;
    const double top = g.nYStartOffset + used;
    const double lw = b.style.LegendWidth;
    const double swatchRight = r + 5 + b.TextWidth("12");
    // The shadow goes first, 3 pixels right and down, so that the box drawn next covers all but
    // its edge.
    b.Rectangle(r + 6, top + 6, r + lw + 6, top + t * ns + 11, TChartColor::Scheme(0));
    b.Rectangle(r + 3, top + 3, r + lw + 3, top + t * ns + 8, TChartColor::Scheme(-1));
    for (std::int32_t s = 1; s <= g.nSeriesCount; ++s) {
        const double row = top + t * (s - 1);
        b.Rectangle(r + 7, row + 7, swatchRight, row + t + 5, TChartColor::Scheme(s));
        b.brush = TChartColor::Scheme(-1);
        b.fontColor = TChartColor::Scheme(0);
        b.Text(r + 7 + b.TextWidth("12"), row + 8,
               std::to_string(s) + "." + FirstCharacters(b.data.SeriesLegend(s), maxChars));
    }
}

}  // namespace

// Puts the header's lower edge 1 pixel above the plot. The header font has to be set before the
// height is measured, and the axis font is left set for whatever the caller measures or draws
// next.
void DrawHeader(TSceneBuilder& b) {
    const TGraphToShow& g = b.g;
    b.SetFont(TFontRole::Header);
    b.CentredText(Round(g.nXEnd / 2.0) + g.nXStartOffset,
                  g.nYStartOffset - b.TextHeight(g.Header) - 1, g.Header);
    b.SetFont(TFontRole::Axis);
}

// Centres the header under the plot, one line of its own font below the axis, which leaves that
// line free for the X labels.
void DrawXAxisHeader(TSceneBuilder& b, double yStep) {
    const TGraphToShow& g = b.g;
    b.SetFont(TFontRole::Axis);
    const double ys = g.nYStartOffset;
    const double height = b.TextHeight(g.XAxisHeader);
    double base = 0;
    if (b.data.HasNegative || g.nGraphType == GRAPH_DELTA_AVERAGE) {
        base = ys + g.nYEnd + height;
    } else if (g.nYOrigo < 0) {
        base = ys + Round(yStep * g.nYValueCount) + height;
    } else {
        // The zero line lies nYOrigo steps above the bottom of the scale. With 20 steps of 15
        // pixels and an origin of 2 it is 18 * 15 = 270 pixels below the plot's top.
        base = ys + Round(yStep * (static_cast<double>(g.nYValueCount) - g.nYOrigo)) + height;
    }
    b.CentredText(Round(g.nXEnd / 2.0) + g.nXStartOffset, base + 1, g.XAxisHeader);
}

// Writes the labels along the axis, or numbers there with the full texts in a box beside the plot.
// The height that box takes is handed on to DrawSeriesLegend. Here a is the distance between two
// positions, which run down the left side for GRAPH_DELTA_AVERAGE and along the X axis otherwise.
void DrawXLegends(TSceneBuilder& b, double a, double yStep) {
    const TGraphToShow& g = b.g;
    const std::int32_t nx = g.nXValueCount;
    const double xs = g.nXStartOffset;
    const double ys = g.nYStartOffset;
    b.SetFont(TFontRole::Legend);
    const double maxChars = LegendCharacters(b, 3);
    bool isLong = false;
    // One long legend switches all positions to numbers, even one at a position that the
    // every-tenth rule would leave unlabelled.
    for (std::int32_t n = 1; n <= nx; ++n) {
        isLong = isLong || CharacterCount(b.data.XLegend(n)) > kMaxGraphLegendLen;
    }
    double labelTop =
        g.nYOrigo < 0 ? ys + 3 + Round(yStep * g.nYValueCount)
                      : ys + 3 + Round(yStep * (static_cast<double>(g.nYValueCount) - g.nYOrigo));
    if (b.data.HasNegative) labelTop = g.nYEnd + 4;

    double used = 0;
    if (g.nGraphType == GRAPH_DELTA_AVERAGE || isLong) {
        if (g.nGraphType == GRAPH_DELTA_AVERAGE) {
            for (std::int32_t n = 1; n <= nx; ++n) {
                const std::string number = std::to_string(n);
                // The number stands at the middle of its row and ends 2 pixels left of the plot.
                // With rows of 20 pixels the first is centred 10 pixels below the plot's top.
                const double y = ys + a * (n - 1) + std::trunc(a / 2);
                b.WhiteText(xs - 2 - b.TextWidth(number), y - Round(b.TextHeight(number) / 2),
                            number);
            }
        } else if (nx >= kMaxXLegends) {
            // The whole-number division stops at the last full ten, so 57 positions are labelled
            // 10 to 50.
            for (std::int32_t n = 1; n <= nx / 10; ++n) {
                b.CentredText(xs + 10.0 * n * a, labelTop, std::to_string(10 * n));
            }
        } else {
            for (std::int32_t n = 1; n <= nx; ++n)
                b.CentredText(xs + n * a, labelTop, std::to_string(n));
        }
        if (b.style.ShowLegend) {
            const double o = Round(b.TextHeight("Mg") * 1.1);
            const double r = xs + g.nXEnd;
            const double lw = b.style.LegendWidth;
            b.Rectangle(r + 6, ys - o + 10, r + lw + 6, ys + o * (nx - 1) + 11,
                        TChartColor::Scheme(0));
            b.Rectangle(r + 3, ys - o + 7, r + lw + 3, ys + o * (nx - 1) + 8,
                        TChartColor::Scheme(-1));
            for (std::int32_t n = 1; n <= nx; ++n) {
                // Row 1 starts at ys - o + 8, 1 pixel below the top of the box, because the box
                // begins almost one row above the plot's top.
                b.WhiteText(r + 7, ys + o * (n - 2) + 8,
                            std::to_string(n) + "." + FirstCharacters(b.data.XLegend(n), maxChars));
            }
            // Stays 0 when no box was drawn, and the series legend then starts at the plot's top.
            used = o * nx + (b.printing ? 17 : 12);
        }
    } else {
        b.pen = TChartColor::Scheme(0);
        if (nx >= kMaxXLegends) {
            for (std::int32_t n = 1; n <= nx / 10; ++n) {
                b.CentredText(xs + 10.0 * n * a, labelTop, b.data.XLegend(10 * n));
            }
        } else {
            for (std::int32_t n = 1; n <= nx; ++n)
                b.CentredText(xs + n * a, labelTop, b.data.XLegend(n));
        }
    }
    if (g.nSeriesCount != 1 && b.style.ShowLegend) DrawSeriesLegend(b, used, maxChars);
}

}  // namespace koralind::collection::chart

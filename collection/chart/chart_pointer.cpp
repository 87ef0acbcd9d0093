// What the mouse does on a chart on screen: which header it edits, where the legend's edge is,
// and the box of values under the pointer.

#include <algorithm>
#include <charconv>
#include <cmath>

#include "collection/chart/chart_messages.h"
#include "collection/chart/chart_scene_builder.h"

namespace koralind::collection::chart {
namespace {

constexpr double kLegendEdgeGrip = 5;  // pixels left of the legend's edge that grab it

// std::to_chars writes no terminating zero, so the end of the text is taken from result.ptr. The
// buffer is ample for the callers, which ask for fixed form only below 10^7 or for an exponent.
std::string ToChars(double value, std::chars_format format, int precision) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, format, precision);
    return std::string(text, result.ptr);
}

// The series under the pointer in a bar of the kinds with bars side by side; 0 when the bars are
// too narrow to tell apart.
std::int32_t BarSeriesAt(const TGraphToShow& g, double x, double xStep, std::int32_t position) {
    const double ns = g.nSeriesCount;
    // Distance from the left edge of the position's group, which is centred on the position. With
    // a step of 70 and 3 series each bar is 70 / 3.5 = 20 wide. A pointer 10 left of the centre
    // has q = 25, and 25 / 20 + 0.5 = 1.75 rounds to series 2. The gap after the last bar can give
    // 4, which PointerActionAt turns into 0.
    const double q = Round(xStep / 2) + x - (g.nXStartOffset + xStep * (position + g.nXOrigo));
    const double width = ns == 1 ? Round(xStep / 1.1) : Round(xStep / (ns + 0.5));
    if (width == 0) return 0;
    return RoundToInt(ns == 1 ? q / width + 0.1 : q / width + 0.5, kPixelLimit);
}

}  // namespace

std::string ValueText(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : value < 0 ? "-INF" : "INF";
    // Seven significant digits first; what lies beyond them shows as zeros.
    double rounded = 0;
    const std::string significant = ToChars(value, std::chars_format::scientific, kRealPrec - 1);
    std::from_chars(significant.data(), significant.data() + significant.size(), rounded);
    // The test uses the rounded value, so 9999999.6, which rounds to 10^7, is written
    // "1.000000E+007" and not with eight digits before the point.
    if (std::fabs(rounded) >= 1e7) {
        const std::size_t e = significant.find('e');
        const int exponent = std::stoi(significant.substr(e + 1));
        std::string digits = ToChars(std::abs(exponent), std::chars_format::fixed, 0);
        while (digits.size() < 3) digits.insert(0, "0");
        return significant.substr(0, e) + "E" + (exponent < 0 ? "-" : "+") + digits;
    }
    return ToChars(rounded, std::chars_format::fixed, 3);
}

TPointerAction PointerActionAt(const TChartData& data, const TChartStyle& style, TChartPoint at,
                               std::int32_t previousSeries) {
    using TKind = TPointerAction::TKind;
    // The order of the tests decides: the areas above and below the plot go to the headers, then
    // the legend's edge wins over the values. The edge works for every chart kind, as the kinds
    // without an info box are sorted out after it.
    const TGraphToShow& g = data.Graph;
    const double xs = g.nXStartOffset;
    const double ys = g.nYStartOffset;
    const double legendEdge = xs + g.nXEnd;
    if (style.MouseEdit && at.Y < ys) return {TKind::EditHeader};
    if (style.MouseEdit && at.Y > ys + g.nYEnd) return {TKind::EditXAxisHeader};
    // The 10 pixels beyond the right edge belong to the grip. With the edge at 400, X from 396 to
    // 409 resizes the legend.
    const bool inPlot = at.Y > ys && at.Y < ys + g.nYEnd && at.X > xs && at.X < legendEdge + 10;
    if (!style.MouseInfo || !inPlot) return {};
    if (at.X > legendEdge - kLegendEdgeGrip) return {TKind::ResizeLegend};
    const std::int32_t kind = g.nGraphType;
    if (kind == GRAPH_PIE || kind == GRAPH_DELTA_AVERAGE) return {};

    // The lower bound keeps the divisor below at 1 or more.
    const std::int32_t nx = std::clamp(g.nXValueCount, 0, kMaxValues);
    const double xStep = Round((g.nXEnd - xs) / (nx + 1.0));
    // Rounds to the nearest position: with a step of 40, a pointer 95 pixels right of the plot's
    // start is at 2.375 and finds position 2.
    std::int32_t position = xStep == 0 ? 0 : RoundToInt((at.X - xs) / xStep, kPixelLimit);
    std::int32_t series = previousSeries;
    if (kind == GRAPH_BAR || kind == GRAPH_BAR_WITH_AVE) {
        series = BarSeriesAt(g, at.X, xStep, position);
    } else if (kind == GRAPH_STACKED_BAR || kind == GRAPH_LINE || kind == GRAPH_STACKED_BAR_100) {
        // The pointer's X cannot tell the series of these kinds apart, so the box lists them all.
        series = 0;
    }
    if (position < 0 || position > nx) position = 0;
    if (series < 0 || series > g.nSeriesCount) series = 0;
    return {TKind::ShowValues, position, series};
}

// Expects position and series as PointerActionAt returns them, with 0 for none and for all. The
// box holds the X legend, then either one series' name and value or a line for each series.
TChartScene LayOutValueInfo(const TChartData& data, const TChartMetrics& metrics, TChartPoint at,
                            std::int32_t series, std::int32_t position) {
    TChartData scratch;  // the builder wants data it may change; the box changes nothing
    TChartStyle style;
    TSceneBuilder b(scratch, style, metrics, false);
    b.SetFont(TFontRole::Axis);
    b.fontColor = TChartColor::Scheme(0);
    const double x = at.X;
    const double y = at.Y;
    // Line height with a little spacing: a text height of 14 gives 14.98, rounded to 15.
    const double l = Round(b.TextHeight(SNoValuesHere) * 1.07);

    if (position == 0) {
        const double w = b.TextWidth(SNoValuesHere);
        b.Rectangle(x + 3, y + 3, x + w + 8, y + l + 3, TChartColor::Scheme(0));
        b.Rectangle(x, y, x + w + 5, y + l, TChartColor::Scheme(-1));
        b.Text(x + 2, y, SNoValuesHere);
        // b.scene is a member, which a plain return would copy.
        return std::move(b.scene);
    }
    std::vector<std::string> lines{data.XLegend(position)};
    if (series > 0) {
        lines.push_back(data.SeriesLegend(series));
        lines.push_back(ValueText(data.Value(series, position)));
    } else {
        lines.push_back("-");
        for (std::int32_t k = 1; k <= data.Graph.nSeriesCount; ++k) {
            lines.push_back(std::to_string(k) + " : " + ValueText(data.Value(k, position)));
        }
    }
    // Wide enough for every line, so that no value runs out of its box.
    double widest = b.TextWidth(SNoValuesHere);
    for (const std::string& line : lines) widest = std::max(widest, b.TextWidth(line));
    const double w = widest + 25;
    const double h = static_cast<double>(lines.size()) * l + 4;
    b.Rectangle(x + 3, y + 3, x + w + 3, y + h + 3, TChartColor::Scheme(0));
    b.Rectangle(x, y, x + w, y + h, TChartColor::Scheme(-2));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        b.Text(x + 2, y + 2 + static_cast<double>(i) * l, lines[i]);
    }
    return std::move(b.scene);
}

void FitToPage(TChartData& data, std::int32_t& legendWidth, std::int32_t pageWidth,
               std::int32_t pageHeight, bool limitHeight) {
    TGraphToShow& g = data.Graph;
    const double width = pageWidth;
    const double height = pageHeight;
    // Read before nXEnd is overwritten, because the legend keeps its share of plot and legend
    // together. A plot of 600 with a legend of 200 on a page 4000 wide gives a legend of 1000, a
    // left margin of 320 and a plot of 4000 - 1200 - 320 = 2480. Calling again on these results
    // shifts the share, so start from the screen's sizes each time.
    const double plotAndLegend = static_cast<double>(g.nXEnd) + legendWidth;
    if (plotAndLegend > 0) legendWidth = Px(Round(width * legendWidth / plotAndLegend));
    g.nXStartOffset = Px(Round(width * 0.08));
    g.nYStartOffset = Px(Round(height * 0.1));
    g.nXEnd = Px(Round(width - legendWidth * 1.2) - g.nXStartOffset);
    g.nYEnd = Px(Round(height * 0.75));
    if (limitHeight) g.nYEnd = std::min(g.nYEnd, g.nXEnd);
}

void FitToControl(TChartData& data, const TChartStyle& style, std::int32_t width,
                  std::int32_t height) {
    TGraphToShow& g = data.Graph;
    // Leaves the top margin free below the plot as well: a height of 300 with an offset of 40
    // gives 220.
    g.nYEnd = Px(static_cast<double>(height) - 2.0 * g.nYStartOffset);
    // With the legend shown, a width of 800, an offset of 60 and a legend of 150 leave 800 - 90 -
    // 150 = 560.
    g.nXEnd = style.ShowLegend ? Px(Round(width - 1.5 * g.nXStartOffset - style.LegendWidth))
                               : Px(Round(width - 0.5 * g.nXStartOffset));
    // A control smaller than its margins would otherwise get a plot of zero or negative size.
    g.nXEnd = std::max(g.nXEnd, 10);
    g.nYEnd = std::max(g.nYEnd, 10);
}

}  // namespace koralind::collection::chart

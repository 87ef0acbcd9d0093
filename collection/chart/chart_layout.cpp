// The chart's frame and plot: clamps, scale labels, axes, and the shapes of each kind of chart.

#include "collection/chart/chart_layout.h"

#include <algorithm>

#include "collection/chart/chart_messages.h"
#include "collection/chart/chart_scene_builder.h"

namespace koralind::collection::chart {
namespace {

// What a step of the plot measures, in pixels, with the origin's place.
struct TPlotFrame {
    double XStep = 0;
    double YStep = 0;
    double X0 = 0;    // the Y axis
    double Y0 = 0;    // the zero line
    // Equals Y0 unless the origin is negative; then the zero line lies below the plot and the X
    // axis stays at the plot's bottom.
    double Base = 0;  // the X axis
    double BarGap = 1;

    // The height of a value on the Y scale.
    double Height(double value, double gap) const { return Round(value / gap * YStep); }
};

void ClampCounts(TGraphToShow& g) {
    // Counts outside what the chart can show are drawn at the nearest it can; a count of no Y
    // steps or a step of 0 would divide by zero.
    g.nYValueCount = std::clamp(g.nYValueCount, 1, kMaxYLegends);
    // No positions or no series is allowed: the frame is still drawn and the loops over them do
    // nothing.
    g.nXValueCount = std::clamp(g.nXValueCount, 0, kMaxValues);
    g.nSeriesCount = std::clamp(g.nSeriesCount, 0, kMaxSeries);
    if (g.nYGap == 0) g.nYGap = 1.0;
}

// Notes the real scale before the stacked kinds change it. Both set the origin to 0; the 100 %
// kind also takes ten steps of 10 and the labels 0 to 100, which need eleven legends for ten
// steps.
void SaveScale(TChartData& data) {
    TGraphToShow& g = data.Graph;
    const std::int32_t kind = g.nGraphType;
    data.Saved.YOrigin = g.nYOrigo;
    if (kind == GRAPH_STACKED_BAR || kind == GRAPH_STACKED_BAR_100) g.nYOrigo = 0;
    data.Saved.YCount = g.nYValueCount;
    data.Saved.YStep = g.nYGap;
    if (kind == GRAPH_STACKED_BAR_100) {
        g.nYGap = 10;
        g.nYValueCount = 10;
        for (std::int32_t k = 1; k <= 11; ++k) {
            g.YLegends[static_cast<std::size_t>(k)] = std::to_string((k - 1) * 10);
        }
    }
}

TPlotFrame FrameOf(const TGraphToShow& g) {
    TPlotFrame f;
    const double xs = g.nXStartOffset;
    const double ys = g.nYStartOffset;
    f.BarGap = g.nXEnd > 200 ? 3 : 1;
    // The extra step leaves a margin past the last position. With XS 45, XE 360 and 8 positions, a
    // step is 315 / 9 = 35.
    f.XStep = Round((g.nXEnd - xs) / (g.nXValueCount + 1.0));
    f.YStep = Round(g.nYEnd / (g.nYValueCount + 1.0));
    f.X0 = xs + g.nXOrigo * f.XStep;
    // With YS 40, YE 250 and 9 steps, a step is 25. An origin of 2 puts the zero line at 40 + 7 *
    // 25 = 215, and the axis with it; an origin of -1 puts the zero line at 290 and the axis at
    // 265.
    f.Y0 = ys + (static_cast<double>(g.nYValueCount) - g.nYOrigo) * f.YStep;
    f.Base = g.nYOrigo >= 0 ? f.Y0 : ys + g.nYValueCount * f.YStep;
    return f;
}

void DrawScaleAndAxes(TSceneBuilder& b, const TPlotFrame& f) {
    const TGraphToShow& g = b.g;
    const double xs = g.nXStartOffset;
    const double ys = g.nYStartOffset;
    const double xEnd = xs + (g.nXValueCount + 1.0) * f.XStep;
    b.SetFont(TFontRole::Axis);
    b.Line(f.X0, ys, f.X0, ys + (g.nYValueCount + 1.0) * f.YStep, b.style.AxisLineWidth);
    for (std::int32_t k = 1; k <= g.nYValueCount + 1; ++k) {
        // Label k stands k - 1 - YO steps above the zero line, so the zero line has label YO + 1
        // and the last label sits at the plot's top edge. With 30 steps the 31st label has no slot
        // and reads as empty.
        const double y = f.Y0 - (static_cast<double>(k) - g.nYOrigo - 1) * f.YStep;
        const std::string& legend = b.data.YLegend(k);
        b.WhiteText(f.X0 - 3 - b.TextWidth(legend), y - Round(b.TextHeight(legend) / 2), legend);
        b.Line(xs, y, xEnd, y, 1, true);
    }
    b.Line(xs, f.Base, xEnd, f.Base, b.style.AxisLineWidth);
}

void DrawBars(TSceneBuilder& b, const TPlotFrame& f) {
    const TGraphToShow& g = b.g;
    const double ns = g.nSeriesCount;
    // The half width added to the series count is the space between positions: a step of 42 and
    // three series give bars of 12, 36 in all, with 6 left over. A single series would lose a
    // third of its step that way, so it is divided by 1.1 instead.
    const double width = ns == 1 ? Round(f.XStep / 1.1) : Round(f.XStep / (ns + 0.5));
    const double half = Round(f.XStep * 0.5);
    for (std::int32_t s = 1; s <= g.nSeriesCount; ++s) {
        for (std::int32_t x = 1; x <= g.nXValueCount; ++x) {
            const double left = x * f.XStep + f.X0 - half;
            b.Rectangle(left + (s - 1) * width, f.Y0 - f.Height(b.data.Value(s, x), g.nYGap),
                        left + s * width, f.Base, TChartColor::Scheme(s));
        }
    }
}

void DrawAverageLine(TSceneBuilder& b, const TPlotFrame& f) {
    const TGraphToShow& g = b.g;
    std::vector<TChartPoint> points;
    for (std::int32_t x = 1; x <= g.nXValueCount; ++x) {
        points.push_back(PointAt(f.X0 + x * f.XStep, f.Y0 - f.Height(b.data.Average(x), g.nYGap)));
    }
    b.pen = TChartColor::Scheme(0);
    // Clamping allows zero positions, which leaves no points to join.
    if (!points.empty()) b.Lines(points, b.style.ThickLineWidth);
}

// Stacked bars; with percent the values are shares of their position's sum and the last series
// reaches the top of the plot, whatever the rounding left.
void DrawStackedBars(TSceneBuilder& b, const TPlotFrame& f, bool percent) {
    const TGraphToShow& g = b.g;
    const double half = Round(f.XStep * 0.5);
    for (std::int32_t x = 1; x <= g.nXValueCount; ++x) {
        double sum = 0;
        for (std::int32_t s = 1; s <= g.nSeriesCount; ++s) sum += b.data.Value(s, x);
        const double left = x * f.XStep + f.X0 - half;
        const double right = (x + 1) * f.XStep + f.X0 - half - f.BarGap;
        double r = 0;
        for (std::int32_t s = 1; s <= g.nSeriesCount; ++s) {
            double value = b.data.Value(s, x);
            // A position whose values add up to 0 has no shares, and the test keeps the division
            // from failing. Values 20 and 60 become 25 and 75.
            if (percent) value = sum == 0 ? 0 : value / sum * 100;
            const double h = f.Height(value, g.nYGap);
            const double top = percent && s == g.nSeriesCount ? g.nYStartOffset : f.Y0 - r - h;
            b.Rectangle(left, top, right, f.Y0 - r, TChartColor::Scheme(s));
            // Adds up the rounded heights, so the next segment begins exactly where this one
            // ended.
            r += h;
        }
    }
}

std::vector<TChartPoint> SeriesPoints(TSceneBuilder& b, const TPlotFrame& f, std::int32_t s) {
    std::vector<TChartPoint> points;
    for (std::int32_t x = 1; x <= b.g.nXValueCount; ++x) {
        points.push_back(
            PointAt(f.X0 + x * f.XStep, f.Y0 - f.Height(b.data.Value(s, x), b.g.nYGap)));
    }
    return points;
}

void DrawLinesAndMarks(TSceneBuilder& b, const TPlotFrame& f, bool lines, bool marks) {
    for (std::int32_t s = 1; s <= b.g.nSeriesCount; ++s) {
        const std::vector<TChartPoint> points = SeriesPoints(b, f, s);
        b.pen = TChartColor::Scheme(s);
        if (lines && !points.empty()) b.Lines(points, b.style.ThickLineWidth);
        if (marks) {
            for (const TChartPoint& point : points) b.Mark(point.X, point.Y);
        }
    }
    // Puts the pen back to the outline colour, so that the last series' colour does not carry over
    // into later drawing.
    b.pen = TChartColor::Scheme(0);
}

}  // namespace

// Builds the scene in a fixed order: counts are clamped before anything divides by them, and
// SaveScale comes after LabelYSteps, whose labels it replaces for the 100 % kind, but before
// FrameOf, which measures with the changed scale. The chart's record is altered on the way, so
// clamped counts and the new plot height remain in data afterwards.
TChartScene LayOutChart(TChartData& data, const TChartStyle& style, const TChartMetrics& metrics,
                        bool printing, TRefusal& refusal) {
    refusal = nullptr;
    TSceneBuilder b(data, style, metrics, printing);
    TGraphToShow& g = data.Graph;
    b.ClearBackground();
    ClampCounts(g);
    if (!printing) {
        b.SetFont(TFontRole::Header);
        const std::int32_t top = Px(b.TextHeight("Mg") + 8);
        // Moves the top edge to just under the header while the bottom stays put: offset 40 and
        // height 250 with a top of 24 become 24 and 266, both ending at 290. Laying out again with
        // the same font changes nothing.
        g.nYEnd = Px(static_cast<double>(g.nYEnd) + g.nYStartOffset - top);
        g.nYStartOffset = top;
    }
    LabelYSteps(data);
    SaveScale(data);
    const TPlotFrame f = FrameOf(g);
    DrawScaleAndAxes(b, f);
    DrawXLegends(b, f.XStep, f.YStep);
    DrawHeader(b);
    DrawXAxisHeader(b, f.YStep);

    switch (g.nGraphType) {
        case GRAPH_BAR:
            DrawBars(b, f);
            break;
        case GRAPH_BAR_WITH_AVE:
            DrawBars(b, f);
            DrawAverageLine(b, f);
            break;
        case GRAPH_STACKED_BAR:
            DrawStackedBars(b, f, false);
            break;
        case GRAPH_STACKED_BAR_100:
            DrawStackedBars(b, f, true);
            break;
        case GRAPH_LINE:
            DrawLinesAndMarks(b, f, true, false);
            break;
        case GRAPH_LINE_WITH_MARK:
            DrawLinesAndMarks(b, f, true, true);
            break;
        case GRAPH_MARK:
            DrawLinesAndMarks(b, f, false, true);
            break;
        case GRAPH_PIE:
            DrawPie(b, 1);
            break;
        case GRAPH_DELTA_AVERAGE:
            // Starts from a cleared background and draws its own axes and labels, since the frame
            // above has the scale running vertically.
            DrawDeltaAverage(b);
            break;
        default:
            // An unknown kind is reported through refusal, and the scene returned still holds the
            // frame, legends and headers.
            refusal = SGraphTypeNotSupported;
            break;
    }
    return std::move(b.scene);
}

}  // namespace koralind::collection::chart

/*
 * Checks the shapes that a chart is laid out into, the action a mouse press starts, the box of
 * values and the fitting to pages and controls, all as plain numbers without a window. Chart
 * builds data with predictable values, Lay turns it into a scene, and small filters pick out the
 * shapes a test looks at. Text is measured through FakeMetrics, so the expected pixels can be
 * worked out by hand. Laying out also writes to the data it is given, such as limited counts, a
 * moved plot or Y legends, so many tests check the data after the scene.
 */
#include "collection/chart/chart_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "collection/chart/chart_messages.h"
#include "tests/collection/chart/fake_metrics.h"

namespace koralind::collection::chart {
namespace {

using testing::FakeMetrics;

// The plot at its created geometry: XS 45, YS 40, XE 360, YE 250.
TChartData Chart(std::int32_t positions, std::int32_t series, std::int32_t kind) {
    TChartData data;
    // The reset comes first because it sets the whole geometry and the counts, with 10 as the Y
    // count; the fields below then override it.
    ResetChart(data, 10);
    data.Graph.nXValueCount = positions;
    data.Graph.nSeriesCount = series;
    data.Graph.nYGap = 10;
    data.Graph.nGraphType = kind;
    for (std::int32_t s = 1; s <= series; ++s) {
        // The value tells where it is stored: series 2 at position 2 holds 22. Averages are not
        // computed here.
        for (std::int32_t x = 1; x <= positions; ++x) data.StoreValue(s, x, 10.0 * s + x);
    }
    return data;
}

template <typename T>
std::vector<T> ShapesOf(const TChartScene& scene) {
    // Copies the shapes of one type in drawing order, so the result outlives the scene and an
    // index in it follows the order of painting.
    std::vector<T> shapes;
    for (const TChartShape& shape : scene.Shapes) {
        if (const T* typed = std::get_if<T>(&shape)) shapes.push_back(*typed);
    }
    return shapes;
}

// The shapes after the last background clear: what the picture finally shows.
TChartScene Visible(const TChartScene& scene) {
    // A layout may clear the background and start again, and what came before is painted over. The
    // clear itself stays in the result; if there is none, the whole scene is returned.
    std::size_t last = 0;
    for (std::size_t i = 0; i < scene.Shapes.size(); ++i) {
        const auto* rectangle = std::get_if<TChartRectangle>(&scene.Shapes[i]);
        if (rectangle != nullptr && rectangle->Left == 0 && rectangle->Top == 0 &&
            rectangle->Fill == TChartColor::Scheme(-1)) {
            last = i;
        }
    }
    return TChartScene{
        {scene.Shapes.begin() + static_cast<std::ptrdiff_t>(last), scene.Shapes.end()}};
}

std::set<std::string> Texts(const TChartScene& scene) {
    // A set drops order, place and repeats. It can tell that a text is drawn, not where or how
    // often.
    std::set<std::string> texts;
    for (const TChartText& text : ShapesOf<TChartText>(scene)) texts.insert(text.Text);
    return texts;
}

// The legend draws a swatch in the colour of each series, so a result for a series holds one
// rectangle more than it has bars.
std::vector<TChartRectangle> Filled(const TChartScene& scene, std::int32_t colorIndex) {
    std::vector<TChartRectangle> rectangles;
    for (const TChartRectangle& r : ShapesOf<TChartRectangle>(scene)) {
        if (r.Fill == TChartColor::Scheme(colorIndex)) rectangles.push_back(r);
    }
    return rectangles;
}

// Printing is the default because it leaves the plot at its created place, which the worked
// coordinates rely on. The data is taken by reference since tests read what the layout changed. A
// refusal fails the test, so unknown kinds have to call LayOutChart directly.
TChartScene Lay(TChartData& data, bool printing = true) {
    const FakeMetrics metrics;
    const TChartStyle style;
    TRefusal refusal = nullptr;
    TChartScene scene = LayOutChart(data, style, metrics, printing, refusal);
    EXPECT_EQ(refusal, nullptr);
    return scene;
}

TEST(ChartLayout, BarsStandSideBySideOnTheZeroLine) {
    TChartData data = Chart(3, 2, GRAPH_BAR);
    const TChartScene scene = Lay(data);
    // XStep = Round(315 / 4) = 79, YStep = Round(250 / 11) = 23, zero line at 40 + 10 x 23,
    // bar width Round(79 / 2.5) = 32, half a step Round(39.5) = 40.
    const std::vector<TChartRectangle> first = Filled(scene, 1);
    const std::vector<TChartRectangle> second = Filled(scene, 2);
    ASSERT_EQ(first.size(), 4u) << "three bars and the series legend's swatch";
    ASSERT_EQ(second.size(), 4u);
    // The swatch comes first, then the bars by position; 22 at position 2 is 51 pixels high.
    const TChartRectangle& bar = second[2];
    EXPECT_EQ(bar.Left, 2 * 79 + 45 - 40 + 32);
    EXPECT_EQ(bar.Right, 2 * 79 + 45 - 40 + 64);
    EXPECT_EQ(bar.Top, 270 - 51);
    EXPECT_EQ(bar.Bottom, 270);
    EXPECT_EQ(bar.Pen.Color, TChartColor::Scheme(0));
}

TEST(ChartLayout, OnScreenThePlotTopMovesToTheHeaderAndItsBottomStays) {
    TChartData data = Chart(3, 1, GRAPH_LINE);
    Lay(data, false);
    EXPECT_EQ(data.Graph.nYStartOffset, 28) << "header height 20 + 8";
    // The top moved up by 12, from 40 to 28, and the height grew by the same 12, so the bottom is
    // at 290 either way: 28 + 262 = 40 + 250.
    EXPECT_EQ(data.Graph.nYEnd, 262);
    TChartData printed = Chart(3, 1, GRAPH_LINE);
    Lay(printed, true);
    EXPECT_EQ(printed.Graph.nYStartOffset, 40);
}

TEST(ChartLayout, TheHundredPercentKindLabelsItsAxisZeroToHundredAndFillsToTheTop) {
    TChartData data = Chart(4, 3, GRAPH_STACKED_BAR_100);
    // A step of 7 and a count of 12 differ from the 10 and 10 this kind uses, so both the
    // replacement and the saved values can be seen.
    data.Graph.nYGap = 7;
    data.Graph.nYValueCount = 12;
    const TChartScene scene = Lay(data);
    // Ten steps need eleven legends, from 0 for the first to 100 for the last.
    for (std::int32_t k = 1; k <= 11; ++k) {
        EXPECT_EQ(data.YLegend(k), std::to_string((k - 1) * 10));
        EXPECT_TRUE(Texts(scene).contains(std::to_string((k - 1) * 10)));
    }
    EXPECT_EQ(data.Graph.nYGap, 10);
    EXPECT_EQ(data.Graph.nYValueCount, 10);
    EXPECT_EQ(data.Saved.YStep, 7) << "the real scale waits in the saved one";
    EXPECT_EQ(data.Saved.YCount, 12);
    const std::vector<TChartRectangle> last = Filled(scene, 3);
    ASSERT_EQ(last.size(), 5u) << "the swatch and four bars";
    // Index 0 is the swatch and is skipped. A full stack is ten steps of 23 pixels above the zero
    // line at 270, which ends exactly at the plot's top, 40.
    for (std::size_t i = 1; i < last.size(); ++i) EXPECT_EQ(last[i].Top, 40);
}

TEST(ChartLayout, APieOfZeroSumShowsOnlyItsShadow) {
    TChartData data = Chart(3, 1, GRAPH_PIE);
    // With every value 0 there is no sum to take shares of, so no slice may be drawn.
    data.ClearValues();
    const std::vector<TChartPie> empty = ShapesOf<TChartPie>(Visible(Lay(data)));
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].Fill, TChartColor::Scheme(0));

    data = Chart(3, 1, GRAPH_PIE);
    const std::vector<TChartPie> pie = ShapesOf<TChartPie>(Visible(Lay(data)));
    ASSERT_EQ(pie.size(), 4u) << "the shadow and one pie per position";
    // The pies are stacked from the last position to the first: position 3 lies lowest as the full
    // circle, and position 1 is painted last, on top.
    EXPECT_EQ(pie[1].Fill, TChartColor::Scheme(3));
    EXPECT_EQ(pie[3].Fill, TChartColor::Scheme(1));
    // The whole pie starts and ends at twelve o'clock; the first slice is 11 / 36 of it.
    EXPECT_EQ(pie[1].Start, pie[1].End);
    EXPECT_EQ(pie[1].Start, (TChartPoint{45 + 55 + 124, 40}));
    // The values 11, 12 and 13 add up to 36, so the first slice turns 11 / 36 of a circle, or 110
    // degrees, from the top towards the left.
    EXPECT_LT(pie[3].End.X, pie[3].Start.X) << "counterclockwise: the first slice ends left";
}

TEST(ChartLayout, FromFiftyPositionsOnOnlyEveryTenthIsLabelled) {
    TChartData data = Chart(60, 1, GRAPH_BAR);
    data.Graph.nYGap = 7;  // Y legends of 7, 14, ... that no X label is mistaken for
    const std::set<std::string> texts = Texts(Lay(data));
    for (const char* label : {"10", "20", "30", "40", "50", "60"}) {
        EXPECT_TRUE(texts.contains(label)) << label;
    }
    for (const char* label : {"1", "9", "11", "59"}) EXPECT_FALSE(texts.contains(label)) << label;

    // One position below the limit every label is back. The step is 10 here, so the Y legends are
    // multiples of 10 and "11" can only come from the X axis.
    data = Chart(49, 1, GRAPH_BAR);
    EXPECT_TRUE(Texts(Lay(data)).contains("11"));
}

TEST(ChartLayout, LongXLegendsAreNumberedAndListedBesideThePlot) {
    // As soon as the legends are numbered, both go into the list, the short one included.
    TChartData data = Chart(2, 1, GRAPH_BAR);
    data.SetXLegend(1, "Penny Black");
    data.SetXLegend(2, "Blue");
    const std::set<std::string> texts = Texts(Lay(data));
    EXPECT_TRUE(texts.contains("1"));
    EXPECT_TRUE(texts.contains("1.Penny Black"));
    EXPECT_TRUE(texts.contains("2.Blue"));
}

TEST(ChartLayout, CountsBeyondWhatTheChartShowsAreDrawnAtItsLimits) {
    TChartData data = Chart(3, 1, GRAPH_BAR);
    // Layout limits these fields in the data itself, not in a copy, so a later call starts from
    // the corrected values: at most 30 steps and 100 positions, and a step of 0 becomes 1.
    data.Graph.nYValueCount = 45;
    data.Graph.nXValueCount = 140;
    data.Graph.nYGap = 0;
    Lay(data);
    EXPECT_EQ(data.Graph.nYValueCount, 30);
    EXPECT_EQ(data.Graph.nXValueCount, 100);
    EXPECT_EQ(data.Graph.nYGap, 1.0);
    // The lower limit is 1, which also keeps a negative count from reaching the divisions.
    data.Graph.nYValueCount = -4;
    Lay(data);
    EXPECT_EQ(data.Graph.nYValueCount, 1);
}

TEST(ChartLayout, HugeValuesAndSizesGiveCoordinatesWithinTheLimit) {
    TChartData data = Chart(3, 2, GRAPH_BAR);
    // A double this large does not fit an integer coordinate, and converting it unchecked is
    // undefined in C++, so the layout has to limit it first. One value on each side of zero tests
    // both directions.
    data.StoreValue(1, 1, 1e300);
    data.StoreValue(2, 2, -1e300);
    data.Graph.nXEnd = 2'000'000'000;
    data.Graph.nYEnd = 2'000'000'000;
    // All kinds run on the same data, so whatever one kind leaves in the scale is met by the next.
    for (std::int32_t kind = GRAPH_BAR; kind <= GRAPH_DELTA_AVERAGE; ++kind) {
        data.Graph.nGraphType = kind;
        // ShapesOf returns copies, so the loop may go on after the temporary scene is gone.
        for (const TChartRectangle& r : ShapesOf<TChartRectangle>(Lay(data))) {
            for (std::int32_t v : {r.Left, r.Top, r.Right, r.Bottom}) {
                EXPECT_LE(std::abs(v), kPixelLimit) << "kind " << kind;
            }
        }
    }
}

TEST(ChartLayout, EveryKindDrawsAndAnUnknownOneIsRefusedAfterTheFrame) {
    for (std::int32_t kind = GRAPH_BAR; kind <= GRAPH_DELTA_AVERAGE; ++kind) {
        TChartData data = Chart(5, 3, kind);
        EXPECT_GT(Lay(data).Shapes.size(), 10u) << kind;
    }
    // 0 and 10 are the neighbours just outside the known kinds. The refusal comes back through the
    // last argument while the scene is still returned, so both can be checked.
    for (std::int32_t kind : {0, 10, -1}) {
        TChartData data = Chart(5, 3, kind);
        const FakeMetrics metrics;
        TRefusal refusal = nullptr;
        const TChartScene scene = LayOutChart(data, TChartStyle(), metrics, true, refusal);
        EXPECT_STREQ(refusal, "DefaultGraphType not supported");
        EXPECT_TRUE(Texts(scene).contains("1")) << "the frame is drawn";
    }
}

TEST(ChartLayout, TheDifferenceKindCentresItsOriginAndRestoresItAfterwards) {
    TChartData data = Chart(2, 2, GRAPH_DELTA_AVERAGE);
    // 3 is the caller's origin and differs from the centred 5, so an origin that is not put back
    // shows. The Y legends keep the centred numbering after the layout.
    data.Graph.nYOrigo = 3;
    // The bars show the distance from the average, and storing values does not compute it, so this
    // has to run before the layout.
    data.ComputeAverages();
    const TChartScene scene = Lay(data);
    EXPECT_EQ(data.Graph.nYOrigo, 3);
    EXPECT_EQ(data.YLegend(6), "0") << "ten steps centred: step 6 is zero";
    // Row height Round((250 - 40) / 2) = 105, step Round(315 / 11) = 29, origin 45 + 5 x 29.
    const std::vector<TChartRectangle> bars = Filled(Visible(scene), 2);
    ASSERT_EQ(bars.size(), 3u) << "the swatch and two bars";
    // Index 2 is position 2, after the swatch. The bars lie on their side: from 45 + 5 x 29 = 190
    // to the right by 5 / 10 x 29 = 14.5, which rounds to the even 14.
    EXPECT_EQ(bars[2].Left, 190);
    EXPECT_EQ(bars[2].Right, 190 + 14) << "22 less the average 17 is 5: Round(14.5) of 29";
}

TEST(ChartPointer, WhatAPressStarts) {
    TChartData data = Chart(3, 2, GRAPH_BAR);
    data.Graph.nYValueCount = 10;
    const TChartStyle style;
    using TKind = TPointerAction::TKind;
    // The points follow from the created geometry: the plot spans 45 to 405 across and 40 to 290
    // down. With a step of 79 and bars 32 wide, the group at position 2 covers 163 to 195 for
    // series 1 and 195 to 227 for series 2, so 173 hits the first. Series 0 means no single
    // series.
    struct Case {
        TChartPoint at;
        TKind kind;
        std::int32_t position, series;
    } const cases[] = {
        {{100, 10}, TKind::EditHeader, 0, 0},
        {{100, 295}, TKind::EditXAxisHeader, 0, 0},
        {{45 + 360 - 2, 100}, TKind::ResizeLegend, 0, 0},
        {{45 + 360 + 8, 100}, TKind::ResizeLegend, 0, 0},
        {{45 + 360 + 12, 100}, TKind::None, 0, 0},
        {{173, 100}, TKind::ShowValues, 2, 1},
        // Past the last series' bar: series 3 of 2 is none (checked against the series count,
        // not the Y count), so all series are shown.
        {{233, 100}, TKind::ShowValues, 2, 0},
        {{46, 100}, TKind::ShowValues, 0, 2},
        {{40, 100}, TKind::None, 0, 0},
    };
    for (const Case& c : cases) {
        // The 7 is a series handed in by the caller. For bars the series follows from the pointer,
        // so the 7 must not turn up in any result.
        const TPointerAction action = PointerActionAt(data, style, c.at, 7);
        EXPECT_EQ(action.Kind, c.kind) << c.at.X << "," << c.at.Y;
        EXPECT_EQ(action.Position, c.position) << c.at.X << "," << c.at.Y;
        EXPECT_EQ(action.Series, c.series) << c.at.X << "," << c.at.Y;
    }
    data.Graph.nGraphType = GRAPH_MARK;
    // For marks the series that was handed in is kept if the chart has it; 9 is beyond the two
    // series and becomes 0.
    EXPECT_EQ(PointerActionAt(data, style, {173, 100}, 2).Series, 2) << "marks keep the series";
    EXPECT_EQ(PointerActionAt(data, style, {173, 100}, 9).Series, 0);
    data.Graph.nGraphType = GRAPH_PIE;
    EXPECT_EQ(PointerActionAt(data, style, {173, 100}, 0).Kind, TKind::None);

    // A hundred series in a hundred positions: bars round to no width.
    data = Chart(100, 100, GRAPH_BAR);
    // The step is Round(315 / 101) = 3, and 3 divided by 100.5 rounds to a bar width of 0. That
    // width must not be divided by, so no single series is named.
    EXPECT_EQ(PointerActionAt(data, style, {173, 100}, 0).Series, 0);
    TChartStyle still = style;
    // Each switch covers its own presses: with MouseEdit off the header is not edited, with
    // MouseInfo off no values are shown.
    still.MouseEdit = false;
    still.MouseInfo = false;
    EXPECT_EQ(PointerActionAt(data, still, {100, 10}, 0).Kind, TKind::None);
    EXPECT_EQ(PointerActionAt(data, still, {173, 100}, 0).Kind, TKind::None);
}

TEST(ChartPointer, TheInfoBoxListsTheValuesUnderThePointer) {
    TChartData data = Chart(3, 2, GRAPH_BAR);
    data.SetSeriesLegend(2, "Cards");
    const FakeMetrics metrics;
    EXPECT_EQ(Texts(LayOutValueInfo(data, metrics, {10, 10}, 0, 0)),
              std::set<std::string>{"No values here!"});
    // The series comes first and the position second: series 2 at position 3 holds 10 x 2 + 3 =
    // 23.
    EXPECT_EQ(Texts(LayOutValueInfo(data, metrics, {10, 10}, 2, 3)),
              (std::set<std::string>{"3", "Cards", "23.000"}));
    // Series 0 lists all series at the position, by number and not by legend, which is why "Cards"
    // does not appear.
    const TChartScene all = LayOutValueInfo(data, metrics, {10, 10}, 0, 1);
    EXPECT_EQ(Texts(all), (std::set<std::string>{"1", "-", "1 : 11.000", "2 : 21.000"}));
    // Four lines of Round(10 x 1.07) = 11 pixels and 4 more.
    const std::vector<TChartRectangle> box = Filled(all, -2);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].Bottom - box[0].Top, 48);
}

TEST(ChartPointer, ValuesShowSevenSignificantDigitsWithThreeDecimals) {
    // The value is first cut to seven significant digits and then padded to three decimals:
    // 12345.6789 becomes 12345.68 and then 12345.680. With more than seven digits before the
    // point, as in 123456789, the text turns to an exponent of at least three digits. A tiny
    // negative value keeps its sign in front of zeros.
    struct Case {
        double value;
        const char* text;
    } const cases[] = {
        {1.5, "1.500"},       {12345.6789, "12345.680"},  {-0.0001234, "-0.000"},
        {0, "0.000"},         {9999999.4, "9999999.000"}, {123456789, "1.234568E+008"},
        {-2.5e-20, "-0.000"}, {1e300, "1.000000E+300"},
    };
    for (const Case& c : cases) EXPECT_EQ(ValueText(c.value), c.text) << c.value;
}

TEST(ChartGeometry, PagesAndControlsSizeThePlotAndTheLegend) {
    TChartData data;
    std::int32_t legendWidth = 150;
    // The legend width goes in and comes back changed. The last argument limits the height to the
    // width, here 454.
    FitToPage(data, legendWidth, 800, 1000, true);
    EXPECT_EQ(legendWidth, 235);
    EXPECT_EQ(data.Graph.nXStartOffset, 64);
    EXPECT_EQ(data.Graph.nYStartOffset, 100);
    EXPECT_EQ(data.Graph.nXEnd, 454);
    EXPECT_EQ(data.Graph.nYEnd, 454) << "no higher than wide";

    TChartData canvas;
    // Set again because the call above overwrote it. Without the limit the same page gives a plot
    // 750 high, taller than it is wide.
    legendWidth = 150;
    FitToPage(canvas, legendWidth, 800, 1000, false);
    EXPECT_EQ(canvas.Graph.nYEnd, 750);

    TChartData screen;
    TChartStyle style;
    FitToControl(screen, style, 640, 400);
    EXPECT_EQ(screen.Graph.nYEnd, 320);
    EXPECT_EQ(screen.Graph.nXEnd, 422) << "640 - 67.5 - 150 rounds to even";
    // 20 less the margin and the legend is below zero, so the plot is held at 10 pixels each way.
    FitToControl(screen, style, 20, 20);
    EXPECT_EQ(screen.Graph.nXEnd, 10);
    EXPECT_EQ(screen.Graph.nYEnd, 10);
}

}  // namespace
}  // namespace koralind::collection::chart

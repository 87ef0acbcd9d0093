#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "collection/chart/chart_style.h"
#include "collection/common/colors.h"

namespace koralind::collection::chart {

// A drawing of the chart as a list of shapes, made by the layout from the data and the font
// metrics alone and painted by the painter on any device. Shapes are painted in order, each over
// the ones before.

// A colour of the chart's scheme by index (1.. the series, 0 outlines, texts and the average line,
// -1 the background and legend boxes, -2 the value info box), or a fixed colour.
struct TChartColor {
    enum class TKind { Scheme, Fixed };
    TKind Kind = TKind::Scheme;
    std::int32_t Value = 0;

    static TChartColor Scheme(std::int32_t index) { return {TKind::Scheme, index}; }
    static TChartColor Fixed(TColor color) { return {TKind::Fixed, color}; }
    bool operator==(const TChartColor&) const = default;
};

struct TChartPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    bool operator==(const TChartPoint&) const = default;
};

struct TChartPen {
    TChartColor Color;
    std::int32_t Width = 1;
    bool Dotted = false;
    bool operator==(const TChartPen&) const = default;
};

// The rectangle from (Left, Top) to (Right, Bottom), the right and bottom edge excluded, filled
// with Fill and outlined with Pen. Corners may come in any order.
struct TChartRectangle {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    TChartColor Fill;
    TChartPen Pen;
};

// Straight lines through the points in order.
struct TChartLine {
    std::vector<TChartPoint> Points;
    TChartPen Pen;
};

// A text with its top left corner at (Left, Top), on an opaque background.
struct TChartText {
    std::int32_t Left = 0, Top = 0;
    std::string Text;
    TFontRole Font = TFontRole::Axis;
    TChartColor Color;
    TChartColor Background;
};

// The part of the ellipse in the box from (Left, Top) to (Right, Bottom) between the radial
// through Start and, counterclockwise from it, the radial through End; the whole ellipse when both
// radials are one.
struct TChartPie {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    TChartPoint Start, End;
    TChartColor Fill;
    TChartPen Pen;
};

struct TChartPolygon {
    std::vector<TChartPoint> Points;
    TChartColor Fill;
    TChartPen Pen;
};

using TChartShape = std::variant<TChartRectangle, TChartLine, TChartText, TChartPie, TChartPolygon>;

struct TChartScene {
    std::vector<TChartShape> Shapes;
};

// Text sizes in the device's pixels, for the chart's fonts.
class TChartMetrics {
public:
    virtual ~TChartMetrics() = default;
    virtual std::int32_t TextWidth(TFontRole font, const std::string& text) const = 0;
    virtual std::int32_t TextHeight(TFontRole font, const std::string& text) const = 0;
};

}  // namespace koralind::collection::chart

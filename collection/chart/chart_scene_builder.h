#pragma once

// The drawing state the chart's layout routines share: the scene being built, the canvas's
// current pen, brush and font as the drawing steps set them, and the plot's measures as doubles,
// so that no product of a script's numbers overflows before it is clamped to a pixel.

#include <string>
#include <vector>

#include "collection/chart/chart_layout.h"
#include "collection/common/rounding.h"

namespace koralind::collection::chart {

// A pixel coordinate of a computed value.
inline std::int32_t Px(double value) {
    return RoundToInt(value, kPixelLimit);
}

inline double Round(double value) {
    return RoundHalfEven(value);
}

class TSceneBuilder {
public:
    TSceneBuilder(TChartData& data, const TChartStyle& style, const TChartMetrics& metrics,
                  bool printing);

    TChartData& data;
    TGraphToShow& g;
    const TChartStyle& style;
    const TChartMetrics& metrics;
    const bool printing;
    TChartScene scene;

    // The canvas.
    TChartColor pen = TChartColor::Scheme(0);
    TChartColor brush = TChartColor::Scheme(0);
    TFontRole font = TFontRole::Axis;
    TChartColor fontColor = TChartColor::Scheme(0);

    void SetFont(TFontRole role);
    double TextWidth(const std::string& text) const;
    double TextHeight(const std::string& text) const;

    // Filled with the brush, outlined with the pen of width 1.
    void Rectangle(double left, double top, double right, double bottom);
    void Rectangle(double left, double top, double right, double bottom, TChartColor fill);
    void Lines(const std::vector<TChartPoint>& points, std::int32_t width, bool dotted = false);
    void Line(double x1, double y1, double x2, double y2, std::int32_t width, bool dotted = false);
    // On the current brush, in the current font and its colour.
    void Text(double left, double top, const std::string& text);
    // The same on a white brush, as every text of the chart but the series legend's.
    void WhiteText(double left, double top, const std::string& text);
    void CentredText(double x, double top, const std::string& text);

    // The frame: everything in the background colour (ClearBackground).
    void ClearBackground();
    // The diamond of half size PointSize at (x, y) in the brush (DrawMark).
    void Mark(double x, double y);
};

TChartPoint PointAt(double x, double y);

// The legend texts: the first count characters of text.
std::string FirstCharacters(const std::string& text, double count);
std::size_t CharacterCount(const std::string& text);

// Drawing steps in their own files.
void DrawHeader(TSceneBuilder& b);
void DrawXAxisHeader(TSceneBuilder& b, double yStep);
void DrawXLegends(TSceneBuilder& b, double a, double yStep);
void DrawPie(TSceneBuilder& b, std::int32_t series);
void DrawDeltaAverage(TSceneBuilder& b);

}  // namespace koralind::collection::chart

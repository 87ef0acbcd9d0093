/*
 * Builds a chart's scene by appending shapes that carry the pen, brush and font in force at the
 * moment of the call. Those three are shared state: a step that changes the brush leaves it
 * changed for the steps after it, so the order of calls decides both colours and stacking.
 * Coordinates stay doubles until Px rounds and clamps them as a shape is stored.
 */
#include "collection/chart/chart_scene_builder.h"

namespace koralind::collection::chart {

TSceneBuilder::TSceneBuilder(TChartData& data, const TChartStyle& style,
                             const TChartMetrics& metrics, bool printing)
    : data(data), g(data.Graph), style(style), metrics(metrics), printing(printing) {
    // Goes through SetFont so that fontColor matches the axis font from the start instead of
    // keeping its scheme default.
    SetFont(TFontRole::Axis);
}

void TSceneBuilder::SetFont(TFontRole role) {
    font = role;
    fontColor = TChartColor::Fixed(style.Font(role).Color);
}

double TSceneBuilder::TextWidth(const std::string& text) const {
    return metrics.TextWidth(font, text);
}

double TSceneBuilder::TextHeight(const std::string& text) const {
    return metrics.TextHeight(font, text);
}

void TSceneBuilder::Rectangle(double left, double top, double right, double bottom) {
    scene.Shapes.push_back(
        TChartRectangle{Px(left), Px(top), Px(right), Px(bottom), brush, TChartPen{pen, 1, false}});
}

// The fill stays behind as the current brush, so a Text that follows gets it as its background.
void TSceneBuilder::Rectangle(double left, double top, double right, double bottom,
                              TChartColor fill) {
    brush = fill;
    Rectangle(left, top, right, bottom);
}

void TSceneBuilder::Lines(const std::vector<TChartPoint>& points, std::int32_t width, bool dotted) {
    scene.Shapes.push_back(TChartLine{points, TChartPen{pen, width, dotted}});
}

void TSceneBuilder::Line(double x1, double y1, double x2, double y2, std::int32_t width,
                         bool dotted) {
    Lines({PointAt(x1, y1), PointAt(x2, y2)}, width, dotted);
}

void TSceneBuilder::Text(double left, double top, const std::string& text) {
    scene.Shapes.push_back(TChartText{Px(left), Px(top), text, font, fontColor, brush});
}

void TSceneBuilder::WhiteText(double left, double top, const std::string& text) {
    brush = TChartColor::Fixed(clWhite);
    Text(left, top, text);
}

// Measures in the current font, so SetFont has to come first. A width of 25 gives 12.5, rounded
// half to even to 12, and a text centred on 100 starts at 88.
void TSceneBuilder::CentredText(double x, double top, const std::string& text) {
    WhiteText(x - Round(TextWidth(text) / 2), top, text);
}

void TSceneBuilder::ClearBackground() {
    // The pen takes the background colour too, or the frame would show an outline.
    pen = TChartColor::Scheme(-1);
    brush = TChartColor::Scheme(-1);
    const double xs = g.nXStartOffset;
    const double ys = g.nYStartOffset;
    Rectangle(0, 0, 3 * xs + g.nXEnd + style.LegendWidth, 5 * ys + g.nYEnd);
    brush = TChartColor::Scheme(0);
    pen = TChartColor::Scheme(0);
}

void TSceneBuilder::Mark(double x, double y) {
    const double size = g.PointSize;
    scene.Shapes.push_back(TChartPolygon{
        {PointAt(x, y - size), PointAt(x + size, y), PointAt(x, y + size), PointAt(x - size, y)},
        brush,
        TChartPen{pen, 1, false}});
}

TChartPoint PointAt(double x, double y) {
    return TChartPoint{Px(x), Px(y)};
}

std::size_t CharacterCount(const std::string& text) {
    std::size_t count = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

std::string FirstCharacters(const std::string& text, double count) {
    // Written as a negation so that NaN also yields an empty text.
    if (!(count > 0)) return {};
    // Clamped before the cast, which a huge count would overflow; a fraction is cut, so 2.9 takes
    // 2 characters.
    std::size_t left =
        count >= static_cast<double>(text.size()) ? text.size() : static_cast<std::size_t>(count);
    std::size_t end = 0;
    while (end < text.size() && left > 0) {
        // Takes a lead byte, then its UTF-8 continuation bytes, so no character is split.
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        --left;
    }
    return text.substr(0, end);
}

}  // namespace koralind::collection::chart

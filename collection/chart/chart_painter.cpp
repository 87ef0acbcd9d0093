/*
 * Turns a finished chart scene into Qt drawing calls. PaintScene visits the shapes in their order,
 * so later ones cover earlier ones, and the matching overload of TScenePainter draws each. Colours
 * are looked up in the scheme only at this point, and fonts come from ChartFont. TDeviceMetrics
 * measures with the same ChartFont, so layout and painting agree on text sizes as long as both use
 * the same style and a device of the same resolution.
 */
#include "collection/chart/chart_painter.h"

#include <QFontMetrics>
#include <QPolygon>
#include <cmath>
#include <numbers>

#include "collection/common/system_colors.h"

namespace koralind::collection::chart {
namespace {

// Visitor for std::visit, which needs a call operator for each shape type a scene can hold. It
// keeps references only, so painter, style and colours must outlive it. Each overload sets the
// pen, brush or font it depends on, since the previous shape leaves its own behind.
class TScenePainter {
public:
    TScenePainter(QPainter& painter, const TChartStyle& style, const TColorScheme& colors)
        : painter_(painter), style_(style), colors_(colors) {}

    void operator()(const TChartRectangle& shape) {
        // The corners may come in either order. Right and bottom are exclusive, so a rectangle
        // without width or height draws nothing.
        const int left = std::min(shape.Left, shape.Right);
        const int right = std::max(shape.Left, shape.Right);
        const int top = std::min(shape.Top, shape.Bottom);
        const int bottom = std::max(shape.Top, shape.Bottom);
        if (right <= left || bottom <= top) return;
        painter_.fillRect(QRect(left, top, right - left, bottom - top), Color(shape.Fill));
        painter_.setPen(Pen(shape.Pen));
        painter_.setBrush(Qt::NoBrush);
        // Qt draws an outline one pixel past the given width and height. From 10 to 20 the fill
        // covers pixels 10 to 19, and an outline 9 wide ends on 19 as well.
        painter_.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
    }

    void operator()(const TChartLine& shape) {
        painter_.setPen(Pen(shape.Pen));
        painter_.drawPolyline(Polygon(shape.Points));
    }

    void operator()(const TChartText& shape) {
        if (shape.Text.empty()) return;
        const QFont font = ChartFont(style_.Font(shape.Font));
        // Measured for the painter's own device, so that the background fits the text on a printer
        // too.
        const QFontMetrics metrics(font, painter_.device());
        const QString text = QString::fromStdString(shape.Text);
        painter_.fillRect(
            QRect(shape.Left, shape.Top, metrics.horizontalAdvance(text), metrics.height()),
            Color(shape.Background));
        painter_.setFont(font);
        painter_.setPen(Color(shape.Color));
        // drawText takes the baseline, while the shape holds the top of the text, hence the
        // ascent.
        painter_.drawText(QPoint(shape.Left, shape.Top + metrics.ascent()), text);
    }

    void operator()(const TChartPie& shape) {
        const QRectF box(shape.Left, shape.Top, shape.Right - shape.Left - 1,
                         shape.Bottom - shape.Top - 1);
        painter_.setPen(Pen(shape.Pen));
        painter_.setBrush(Color(shape.Fill));
        const double start = AngleOf(box, shape.Start);
        // The slice runs counterclockwise from Start to End. From 90 to 0 degrees the span of -90
        // becomes 270. Equal radials give 360, drawn as an ellipse because a pie would add a
        // radius line.
        double span = AngleOf(box, shape.End) - start;
        while (span <= 0) span += 360;
        if (span >= 360 - 1e-9) {
            painter_.drawEllipse(box);
        } else {
            // Qt counts pie angles in sixteenths of a degree, so 90 degrees are passed as 1440.
            painter_.drawPie(box, static_cast<int>(std::lround(start * 16)),
                             static_cast<int>(std::lround(span * 16)));
        }
    }

    void operator()(const TChartPolygon& shape) {
        painter_.setPen(Pen(shape.Pen));
        painter_.setBrush(Color(shape.Fill));
        painter_.drawPolygon(Polygon(shape.Points));
    }

private:
    QColor Color(const TChartColor& color) const {
        return ToQColor(color.Kind == TChartColor::TKind::Scheme ? colors_.Color(color.Value)
                                                                 : color.Value);
    }

    QPen Pen(const TChartPen& pen) const {
        QPen result(Color(pen.Color));
        result.setWidth(pen.Width);
        result.setStyle(pen.Dotted ? Qt::DotLine : Qt::SolidLine);
        result.setCapStyle(Qt::RoundCap);
        result.setJoinStyle(Qt::RoundJoin);
        return result;
    }

    static QPolygon Polygon(const std::vector<TChartPoint>& points) {
        QPolygon polygon;
        for (const TChartPoint& point : points) polygon << QPoint(point.X, point.Y);
        return polygon;
    }

    // Degrees counterclockwise from three o'clock of the radial through point.
    static double AngleOf(const QRectF& box, const TChartPoint& point) {
        const QPointF centre = box.center();
        // Y grows downwards on the device, so it is subtracted from the centre to make angles
        // counterclockwise. The result lies between -180 and 180, which is why the span may need a
        // full turn added.
        return std::atan2(centre.y() - point.Y, point.X - centre.x()) * 180 / std::numbers::pi;
    }

    QPainter& painter_;
    const TChartStyle& style_;
    const TColorScheme& colors_;
};

}  // namespace

QFont ChartFont(const TChartFont& font) {
    QFont result(QString::fromStdString(font.Name));
    // Qt accepts only point sizes above 0.
    result.setPointSize(font.Size > 0 ? font.Size : 1);
    return result;
}

TDeviceMetrics::TDeviceMetrics(const TChartStyle& style, QPaintDevice* device)
    : style_(style), device_(device) {}

std::int32_t TDeviceMetrics::TextWidth(TFontRole font, const std::string& text) const {
    return QFontMetrics(ChartFont(style_.Font(font)), device_)
        .horizontalAdvance(QString::fromStdString(text));
}

// The height is that of a line in the font, the same for every text.
std::int32_t TDeviceMetrics::TextHeight(TFontRole font, const std::string&) const {
    return QFontMetrics(ChartFont(style_.Font(font)), device_).height();
}

void PaintScene(QPainter& painter, const TChartScene& scene, const TChartStyle& style,
                const TColorScheme& colors) {
    TScenePainter paint(painter, style, colors);
    for (const TChartShape& shape : scene.Shapes) std::visit(paint, shape);
}

}  // namespace koralind::collection::chart

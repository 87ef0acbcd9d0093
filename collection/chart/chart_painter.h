#pragma once

#include <QFont>
#include <QPaintDevice>
#include <QPainter>

#include "collection/chart/chart_colors.h"
#include "collection/chart/chart_scene.h"
#include "collection/chart/chart_style.h"

namespace koralind::collection::chart {

// The chart's fonts at their point sizes.
QFont ChartFont(const TChartFont& font);

// Text sizes of the chart's fonts on one device (a picture at screen resolution, a printer).
class TDeviceMetrics : public TChartMetrics {
public:
    TDeviceMetrics(const TChartStyle& style, QPaintDevice* device);

    std::int32_t TextWidth(TFontRole font, const std::string& text) const override;
    std::int32_t TextHeight(TFontRole font, const std::string& text) const override;

private:
    const TChartStyle& style_;
    QPaintDevice* device_;
};

// Paints the shapes in order with the scheme's colours and the style's fonts.
void PaintScene(QPainter& painter, const TChartScene& scene, const TChartStyle& style,
                const TColorScheme& colors);

}  // namespace koralind::collection::chart

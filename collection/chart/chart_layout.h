#pragma once

#include <cstdint>

#include "collection/chart/chart_data.h"
#include "collection/chart/chart_scale.h"
#include "collection/chart/chart_scene.h"
#include "collection/chart/chart_style.h"

namespace koralind::collection::chart {

// The chart's drawing as pure layout: shapes computed from the data, the style and the font
// metrics of the device, without the device. Drawing also changes the data, as the chart always
// has: on screen the plot's top moves to the header's height (its bottom stays), the Y legends
// follow the scale, the 100 % kind keeps its own scale of ten steps of 10 and moves the real one
// into the saved scale, and the difference kind centres its origin.

// Coordinates are kept within this many pixels of the origin, whatever the values and sizes.
inline constexpr std::int32_t kPixelLimit = 1 << 24;

// The whole chart (PlotGraph). printing selects the printer's form (no header move, the legend
// box's larger margin). A kind outside 1..9 draws the frame and reports its refusal.
TChartScene LayOutChart(TChartData& data, const TChartStyle& style, const TChartMetrics& metrics,
                        bool printing, TRefusal& refusal);

// What a press of a mouse button at a point of the chart on screen starts.
struct TPointerAction {
    enum class TKind { None, EditHeader, EditXAxisHeader, ResizeLegend, ShowValues };
    TKind Kind = TKind::None;
    // For ShowValues: the position under the pointer (0 for none) and the series (0 for all).
    std::int32_t Position = 0;
    std::int32_t Series = 0;
};

// previousSeries is the series the last press found: the kinds of marks keep it.
TPointerAction PointerActionAt(const TChartData& data, const TChartStyle& style, TChartPoint at,
                               std::int32_t previousSeries);

// The box that shows the values at a position (ShowValueInfo), its corner at the pointer.
TChartScene LayOutValueInfo(const TChartData& data, const TChartMetrics& metrics, TChartPoint at,
                            std::int32_t series, std::int32_t position);

// A value as the info box writes it: 7 significant digits, 3 decimals ("12345.680"); exponent
// form from 10^7 on ("1.234568E+007").
std::string ValueText(double value);

// The plot and legend widths for a page of the given size in device pixels (PrintGraph,
// AddGraphToOpenPrintCanvas); limitHeight keeps the plot no higher than it is wide.
void FitToPage(TChartData& data, std::int32_t& legendWidth, std::int32_t pageWidth,
               std::int32_t pageHeight, bool limitHeight);
// The plot for a control of the given size (UpdateGraphToScreen).
void FitToControl(TChartData& data, const TChartStyle& style, std::int32_t width,
                  std::int32_t height);

}  // namespace koralind::collection::chart

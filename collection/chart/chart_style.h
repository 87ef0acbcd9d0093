#pragma once

#include <cstdint>
#include <string>

#include "collection/chart/chart_limits.h"
#include "collection/common/colors.h"

namespace koralind::collection::chart {

// The three fonts a chart draws with.
enum class TFontRole { Header, Legend, Axis };

struct TChartFont {
    std::string Name = "Arial";  // at most kMaxStrLen bytes
    std::int32_t Size = 0;       // points
    TColor Color = clNavy;
};

// The published settings of a chart: how it draws and answers the mouse.
struct TChartStyle {
    std::int32_t ColorScheme = 1;
    std::int32_t DefaultGraphType = DEFAULT_GRAPH;
    std::int32_t DefaultYLegends = kDefaultYLegends;
    bool AutoUpdateGraph = false;
    bool MouseEdit = true;
    bool MouseInfo = true;
    bool ShowLegend = true;
    std::int32_t LegendWidth = 150;
    std::int32_t ThickLineWidth = 3;
    std::int32_t AxisLineWidth = 3;
    TChartFont HeaderFont{"Arial", kDefaultHeaderFontSize, clNavy};
    TChartFont LegendFont{"Arial", kDefaultLegendFontSize, clNavy};
    TChartFont AxisFont{"Arial", kDefaultAxisFontSize, clNavy};
    TColor Color = clWindow;  // published only; the drawing does not use it

    const TChartFont& Font(TFontRole role) const {
        return role == TFontRole::Header   ? HeaderFont
               : role == TFontRole::Legend ? LegendFont
                                           : AxisFont;
    }
};

}  // namespace koralind::collection::chart

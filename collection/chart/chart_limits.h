#pragma once

#include <cstdint>

namespace koralind::collection::chart {

// The chart's fixed limits and defaults. Scripts see them as the constants of the chart binding
// under the names in the comments.

inline constexpr std::int32_t kMaxValues = 100;       // MAX_VALUES: X positions 1..100
inline constexpr std::int32_t kMaxSeries = 100;       // MAX_SERIES: series 1..100
inline constexpr std::int32_t kMaxYLegends = 30;      // MAX_Y_LEGENDS: Y steps 1..30
inline constexpr std::int32_t kDefaultYLegends = 20;  // DEFAULT_Y_LEGENDS
// MAX_X_LEGENDS: from this many X positions on only every tenth is labelled.
inline constexpr std::int32_t kMaxXLegends = 50;
inline constexpr std::int32_t kMaxStrLen = 70;  // MAX_STR_LEN: bytes of a text kept
// MAX_GRAPH_LEGEND_LEN: an X legend longer than this switches the axis to numbered labels.
inline constexpr std::int32_t kMaxGraphLegendLen = 9;
inline constexpr std::int32_t kDefaultHeaderFontSize = 16;  // DEFAULT_HEADER_FONT_SIZE
inline constexpr std::int32_t kDefaultLegendFontSize = 7;   // DEFAULT_LEGEND_FONT_SIZE
inline constexpr std::int32_t kDefaultAxisFontSize = 9;     // DEFAULT_AXIS_FONT_SIZE
inline constexpr const char* kDefaultIni = "KESTRIN.INI";   // DEFAULT_INI
inline constexpr std::int32_t kRealPrec = 7;                // REALPREC: significant digits shown
inline constexpr std::int32_t kDefaultPointSize = 3;        // DEFAULT_POINT_SIZE: half a mark
inline constexpr std::int32_t kClipboardMultiplyer = 15;    // CLIPBOARD_MULTIPLYER: unused

// The chart kinds (nGraphType), as scripts name them.
enum TGraphKind : std::int32_t {
    GRAPH_BAR = 1,
    GRAPH_STACKED_BAR = 2,
    GRAPH_LINE = 3,
    GRAPH_BAR_WITH_AVE = 4,
    GRAPH_STACKED_BAR_100 = 5,
    GRAPH_PIE = 6,
    GRAPH_LINE_WITH_MARK = 7,
    GRAPH_MARK = 8,
    GRAPH_DELTA_AVERAGE = 9,
};
inline constexpr std::int32_t DEFAULT_GRAPH = GRAPH_BAR;

}  // namespace koralind::collection::chart

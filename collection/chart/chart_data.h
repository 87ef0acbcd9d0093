#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "collection/chart/chart_limits.h"

namespace koralind::collection::chart {

// The graph record: what is shown and the plot's geometry. Positions, series and Y steps count
// from 1; the arrays keep an unused slot 0 so that indexes read as the chart's own.
//
// Geometry, in pixels of the device drawn on: XS, YS the plot's left and top edge
// (nXStartOffset, nYStartOffset), XE the right end of the X axis (nXEnd; the legend boxes start
// at XS + XE), YE the plot's height (nYEnd). Scale: NY Y steps (nYValueCount) of G each (nYGap),
// YO of them below the zero line (nYOrigo; negative puts the zero line below the plot), the Y axis
// XO X steps from the left (nXOrigo), NX X positions (nXValueCount), NS series (nSeriesCount).
struct TGraphToShow {
    std::int32_t nGraphType = GRAPH_BAR;
    std::string Header;
    std::string XAxisHeader;
    std::string YAxisHeader;  // kept, never drawn
    std::int32_t nXValueCount = 0;
    std::int32_t nYValueCount = 0;
    std::int32_t nSeriesCount = 0;
    std::array<double, kMaxValues + 1> Averages{};
    std::array<std::string, kMaxValues + 1> XLegends;
    std::array<std::string, kMaxYLegends + 1> YLegends;
    std::array<std::string, kMaxSeries + 1> SeriesLegends;
    double nXGap = 1.0;  // kept, not used in drawing
    double nYGap = 1.0;
    std::int32_t nXOrigo = 0;
    std::int32_t nYOrigo = 0;
    std::int32_t nXStartOffset = 45;
    std::int32_t nYStartOffset = 40;
    std::int32_t nXEnd = 360;
    std::int32_t nYEnd = 250;
    std::int32_t PointSize = kDefaultPointSize;
};

// The real scale while the 100 % kind shows its own (and what the 100 % and pie kinds go back
// to): the Y origin, the Y step and the Y count.
struct TSavedScale {
    std::int32_t YOrigin = 0;
    double YStep = 1.0;
    std::int32_t YCount = 10;
};

// Everything a chart shows: the record, the values v(series, position), whether a value counts as
// negative, and the saved scale. Indexes outside 1..100 (Y legends 1..30) are ignored on writing
// and read as 0 or empty text.
class TChartData {
public:
    TChartData();

    TGraphToShow Graph;
    bool HasNegative = false;
    TSavedScale Saved;

    double Value(std::int32_t series, std::int32_t position) const;
    // Stores v without further effect; SetValue of the chart also marks negatives.
    void StoreValue(std::int32_t series, std::int32_t position, double value);
    void ClearValues();

    double Average(std::int32_t position) const;
    const std::string& XLegend(std::int32_t position) const;
    const std::string& SeriesLegend(std::int32_t series) const;
    const std::string& YLegend(std::int32_t step) const;
    // Texts are cut to kMaxStrLen bytes at a character boundary.
    void SetXLegend(std::int32_t position, std::string_view text);
    void SetSeriesLegend(std::int32_t series, std::string_view text);

    // avg(x) = the sum of v(s, x) over every series divided by NS, for every position; 0 for
    // NS 0.
    void ComputeAverages();
    // Series and positions swap: values, legends and the counts NX and NS; averages recomputed.
    void Transpose();

private:
    std::vector<double> values_;  // (kMaxSeries + 1) x (kMaxValues + 1)
};

// text cut to kMaxStrLen bytes at a character boundary.
std::string Clipped(std::string_view text);

}  // namespace koralind::collection::chart

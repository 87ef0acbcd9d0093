/*
 * Holds a chart's values in one flat array and guards access to it and to the record's legends by
 * range checks. Averages are stored, not derived on reading, so they follow changed values only
 * once ComputeAverages runs; Transpose runs it itself.
 */
#include "collection/chart/chart_data.h"

#include <utility>

#include "platform/utf8.h"

namespace koralind::collection::chart {
namespace {

// 101 slots per row, because position 0 exists but is unused.
constexpr std::size_t kRowSize = kMaxValues + 1;

bool IsSeries(std::int32_t series) {
    return series >= 1 && series <= kMaxSeries;
}

bool IsPosition(std::int32_t position) {
    return position >= 1 && position <= kMaxValues;
}

const std::string& NoText() {
    // The legend getters return references, so the empty text must outlive the call.
    static const std::string empty;
    return empty;
}

}  // namespace

std::string Clipped(std::string_view text) {
    return platform::Utf8Prefix(text, kMaxStrLen);
}

TChartData::TChartData() : values_((kMaxSeries + 1) * kRowSize, 0.0) {}

double TChartData::Value(std::int32_t series, std::int32_t position) const {
    if (!IsSeries(series) || !IsPosition(position)) return 0.0;
    // Row by row: series 2, position 3 is element 2 * 101 + 3 = 205.
    return values_[static_cast<std::size_t>(series) * kRowSize +
                   static_cast<std::size_t>(position)];
}

void TChartData::StoreValue(std::int32_t series, std::int32_t position, double value) {
    if (!IsSeries(series) || !IsPosition(position)) return;
    values_[static_cast<std::size_t>(series) * kRowSize + static_cast<std::size_t>(position)] =
        value;
}

void TChartData::ClearValues() {
    std::fill(values_.begin(), values_.end(), 0.0);
}

double TChartData::Average(std::int32_t position) const {
    return IsPosition(position) ? Graph.Averages[static_cast<std::size_t>(position)] : 0.0;
}

const std::string& TChartData::XLegend(std::int32_t position) const {
    return IsPosition(position) ? Graph.XLegends[static_cast<std::size_t>(position)] : NoText();
}

const std::string& TChartData::SeriesLegend(std::int32_t series) const {
    return IsSeries(series) ? Graph.SeriesLegends[static_cast<std::size_t>(series)] : NoText();
}

const std::string& TChartData::YLegend(std::int32_t step) const {
    return step >= 1 && step <= kMaxYLegends ? Graph.YLegends[static_cast<std::size_t>(step)]
                                             : NoText();
}

void TChartData::SetXLegend(std::int32_t position, std::string_view text) {
    if (IsPosition(position)) Graph.XLegends[static_cast<std::size_t>(position)] = Clipped(text);
}

void TChartData::SetSeriesLegend(std::int32_t series, std::string_view text) {
    if (IsSeries(series)) Graph.SeriesLegends[static_cast<std::size_t>(series)] = Clipped(text);
}

void TChartData::ComputeAverages() {
    const std::int32_t count = Graph.nSeriesCount;
    for (std::int32_t x = 1; x <= kMaxValues; ++x) {
        double sum = 0.0;
        // The sum covers all 100 series while the divisor is the shown count. With 10 and 20 in
        // series 1 and 2 and a count of 2 the average is 15, and values left in higher series
        // would add to it.
        for (std::int32_t s = 1; s <= kMaxSeries; ++s) sum += Value(s, x);
        Graph.Averages[static_cast<std::size_t>(x)] = count == 0 ? 0.0 : sum / count;
    }
}

void TChartData::Transpose() {
    static_assert(kMaxSeries == kMaxValues, "series and positions swap places");
    for (std::int32_t s = 1; s <= kMaxSeries; ++s) {
        // Starting right of the diagonal swaps each pair once; a full pass would swap every pair
        // back.
        for (std::int32_t x = s + 1; x <= kMaxValues; ++x) {
            std::swap(
                values_[static_cast<std::size_t>(s) * kRowSize + static_cast<std::size_t>(x)],
                values_[static_cast<std::size_t>(x) * kRowSize + static_cast<std::size_t>(s)]);
        }
    }
    std::swap(Graph.XLegends, Graph.SeriesLegends);
    std::swap(Graph.nXValueCount, Graph.nSeriesCount);
    // Averages belong to positions, which have just become the former series, so the old ones no
    // longer apply.
    ComputeAverages();
}

}  // namespace koralind::collection::chart

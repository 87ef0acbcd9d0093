#pragma once

#include <cstdint>

#include "collection/chart/chart_data.h"

namespace koralind::collection::chart {

// The scale maths of a chart: free functions over its data, without drawing. Rounding is half to
// even throughout; a text of a number is its whole decimal form.

// Everything back to an empty chart of the default Y count (ResetGraphModule): no negatives, no
// headers, one series, no positions, NY = defaultYLegends, origins 0, steps 1.0, no series
// legends, values and averages 0, X legend i = "i".
void ResetChart(TChartData& data, std::int32_t defaultYLegends);

// Y legend k (1..30) = the value at step k: Round((k - YO - 1) x G).
void LabelYSteps(TChartData& data);

// The kind, scale and counts that fit the values (AutoFormatGraph without its drawing): kind
// `defaultGraphType`; NX and NS the last position and series holding a value other than 0; G
// aims at `defaultYLegends` steps over the largest value; any value below 0 marks negatives,
// switches to lines and puts the zero line Round(-min / G) steps up; the Y legends and the
// averages follow. A defaultYLegends below 1 counts as 1.
void AutoFormatScale(TChartData& data, std::int32_t defaultGraphType, std::int32_t defaultYLegends);

// The outcome of a setting that may be refused: the refusal's text, or null when accepted.
using TRefusal = const char*;

// G := gap when positive.
TRefusal SetYGap(TChartData& data, double gap);
// NY := count for 1..29.
TRefusal SetYGapCount(TChartData& data, std::int32_t count);
// YO := count for 0..29.
TRefusal SetNegativeYGapCount(TChartData& data, std::int32_t count);

// The Y scale for values from min to max (SetYMaxMin without its drawing). A refusal of the Y
// origin along the way (too many steps below zero) is reported through refusedOrigin; the rest of
// the scale is set all the same.
TRefusal ScaleForMaxMin(TChartData& data, double max, double min, TRefusal& refusedOrigin);

}  // namespace koralind::collection::chart

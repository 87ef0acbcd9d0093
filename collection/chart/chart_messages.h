#pragma once

namespace koralind::collection::chart {

// The chart's refusals, shown in the message box; the refused setting keeps its old value.
inline constexpr const char* SYGapNotPositive = "YGap must be positive!";
// They name 30, the most Y steps the chart draws, although 29 is the largest count accepted.
inline constexpr const char* SYGapCountRange = "YGapCount must be between 0 and 30";
inline constexpr const char* SYNegativeGapCountRange = "YNegativeGapCount must be between 0 and 30";
inline constexpr const char* SMaxNotAboveMin = "Maximum value must be greater than minimum value.";
inline constexpr const char* SNegativeNotSupported = "Not supported for negative values.";
inline constexpr const char* SGraphTypeNotSupported = "DefaultGraphType not supported";

// The caption of the dialog that edits a header.
inline constexpr const char* SEditCaption = "TolvaGraph";
// The info box's text where no value lies under the pointer.
inline constexpr const char* SNoValuesHere = "No values here!";

}  // namespace koralind::collection::chart

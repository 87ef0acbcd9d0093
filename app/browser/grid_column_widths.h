#pragma once

#include <vector>

namespace koralind::app {

// What a shown grid column needs, in pixels: the width the collection keeps for it, the width of
// its caption (with the header's margins and sort mark) and of its widest value (with the cell's
// margins).
struct TColumnWidthNeed {
    int Stored = 0;
    int Caption = 0;
    int Values = 0;
};

// The widths of the shown columns, left to right: each as wide as its stored width, its caption
// and its widest value, the value counting for no more than maxValueWidth (a long note does not
// push every other column out of sight); then, when they leave part of available free, each
// widened in proportion to its width until together they fill it exactly.
std::vector<int> FitColumnWidths(const std::vector<TColumnWidthNeed>& needs, int available, int maxValueWidth);

}  // namespace koralind::app

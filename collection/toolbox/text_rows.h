#pragma once

#include <cstdint>
#include <string>

namespace koralind::collection::toolbox {

// The rows a text needs in a multi-line box of the given width in pixels, with word wrap, in the
// system's fixed-pitch font, plus a tenth of them and one more for breathing space: n lines give
// n + round(n / 10) + 1 rows, halves to even (5 lines 6 rows, 15 lines 18).
std::int32_t countrows(const std::string& text, std::int32_t width);

// The rows for a count of wrapped lines.
std::int32_t RowsForLines(std::int32_t lines);

}  // namespace koralind::collection::toolbox

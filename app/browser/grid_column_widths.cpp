#include "app/browser/grid_column_widths.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace koralind::app {

std::vector<int> FitColumnWidths(const std::vector<TColumnWidthNeed>& needs, int available, int maxValueWidth) {
    std::vector<int> widths;
    widths.reserve(needs.size());
    for (const TColumnWidthNeed& need : needs) {
        widths.push_back(std::max({need.Stored, need.Caption, std::min(need.Values, maxValueWidth), 1}));
    }
    const std::int64_t total = std::accumulate(widths.begin(), widths.end(), std::int64_t{0});
    if (widths.empty() || total >= available) return widths;
    // Each column takes its share of the room left; what the rounding leaves goes to the last.
    const std::int64_t room = available - total;
    std::int64_t given = 0;
    for (int& width : widths) {
        const std::int64_t share = room * width / total;
        width += static_cast<int>(share);
        given += share;
    }
    widths.back() += static_cast<int>(room - given);
    return widths;
}

}  // namespace koralind::app

/*
 * Derives run lengths from one process-wide settings object that callers can change through the
 * returned reference.
 */
#include "engine/sort/external_sort.h"

#include <algorithm>

namespace koralind::engine {

ExternalSortSettings& CurrentExternalSortSettings() {
    static ExternalSortSettings settings;
    return settings;
}

std::int32_t SortRunRecords(std::uint16_t recordSize) {
    const ExternalSortSettings& settings = CurrentExternalSortSettings();
    const std::int64_t bySize =
        recordSize == 0 ? settings.maxRunRecords : settings.runBytes / recordSize;
    // With the defaults, 1000-byte records give 2097 per run; a zero would keep the loop in
    // WriteSortedRuns from advancing.
    return static_cast<std::int32_t>(
        std::max<std::int64_t>(1, std::min<std::int64_t>(settings.maxRunRecords, bySize)));
}

}  // namespace koralind::engine

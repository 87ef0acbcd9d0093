#pragma once

#include <array>
#include <cstdint>

#include "engine/format/index_format.h"

namespace koralind::engine {

// Keys from Start to End inclusive, compared over their first Compared bytes, in the index's
// own order (a descending index has its greater values first).
struct TFilterKeyRange {
    std::array<std::uint8_t, kMaxKeyLength> Start{};
    std::array<std::uint8_t, kMaxKeyLength> End{};
    int Compared = 0;
};

// A key range of index number Index that holds every record a filter passes.
struct TFilterKeyBound {
    int Index = 0;
    TFilterKeyRange Range;
};

}  // namespace koralind::engine

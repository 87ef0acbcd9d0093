#pragma once

#include <cstdint>

namespace koralind::engine {

// An entry of an index: its leaf page, its 1-based position there and its 1-based rank among all
// entries of the index (from the subtree counts, so ranks cost one descent).
struct TEntryRef {
    std::int32_t Page = 0;
    int Position = 0;
    std::int64_t Rank = 0;
};

}  // namespace koralind::engine

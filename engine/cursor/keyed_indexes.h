#pragma once

#include <array>
#include <cstddef>

#include "engine/format/index_format.h"

namespace koralind::engine {

// The indexes whose keys a record change keeps: the primary one, when the table has it, and each
// secondary one, at most kMaxSecondaryIndexes of them (a table with more is refused at its open).
// Kept in the change's frame: a heap block per record changed cost more than filling it.
class TKeyedIndexes {
public:
    void Add(int index) { numbers_[count_++] = index; }

    const int* begin() const { return numbers_.data(); }
    const int* end() const { return numbers_.data() + count_; }
    std::size_t size() const { return count_; }

private:
    std::array<int, kMaxSecondaryIndexes + 1> numbers_{};
    std::size_t count_ = 0;
};

}  // namespace koralind::engine

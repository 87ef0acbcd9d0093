#pragma once

#include <cstdint>
#include <vector>

#include "engine/index/index_walker.h"

namespace koralind::engine {

class TIndexFile;
class TRecordsBitmap;

// The key ranges of an IN list's values, all compared over the same number of bytes, marked in
// one walk of the index in key order. A search's "itemid in (...)" holds thousands of ids: one
// descent of the index and one set of the table's size per value made that quadratic.
class TInListKeys {
public:
    explicit TInListKeys(TIndexWalker& walker) : walker_(walker) {}

    // The keys equal to key over its first compared bytes (TFilterKeys::EqualKey); false when
    // that is another length than the values' before it.
    bool Add(const std::uint8_t* key, int compared);

    // Clears bits and marks the records of every range, walking the index of file. Between
    // ranges far apart the walk descends again instead of stepping through the keys between.
    TWalk Mark(TIndexFile& file, TRecordsBitmap& bits);

private:
    const std::uint8_t* Start(std::size_t range) const { return keys_.data() + starts_[range]; }
    const std::uint8_t* End(std::size_t range) const { return Start(range); }
    void SortByStart();

    TIndexWalker& walker_;
    int compared_ = -1;
    std::vector<std::uint8_t> keys_;   // each value's key, its range's start and end alike
    std::vector<std::size_t> starts_;  // offsets into keys_
};

}  // namespace koralind::engine

#pragma once

#include <cstdint>

#include "engine/data/data_record.h"

namespace koralind::engine {

// The cached records of one data file by record number: a hash table chained through the
// records themselves, so that caching, renumbering or dropping a record neither allocates nor
// shifts other entries. It has no order; walks that need one sort what they collect.
class TCachedRecordIndex {
public:
    TCachedRecordIndex();
    ~TCachedRecordIndex();
    TCachedRecordIndex(const TCachedRecordIndex&) = delete;
    TCachedRecordIndex& operator=(const TCachedRecordIndex&) = delete;

    std::int32_t Count() const { return count_; }
    std::int32_t BucketCount() const { return std::int32_t{1} << bits_; }
    // Nil when no record of that number is in the index.
    TRecord* Find(std::int32_t n) const;
    // The record's number must be set and not be in the index yet.
    void Add(TRecord* record);
    // The record must be in the index under its current number.
    void Remove(TRecord* record);
    // Sizes the table for about capacity records (never for fewer than it holds), so that
    // growing to them rehashes nothing and a trimmed cache gives back its slots.
    void Reserve(std::int32_t capacity);

private:
    static constexpr int kMinimumBits = 4;

    std::uint32_t BucketOf(std::int32_t n) const;
    void Rehash(int bits);

    // On the engine heap, zero-filled: an empty bucket is nil.
    TRecord** buckets_ = nullptr;
    int bits_ = 0;
    std::int32_t count_ = 0;
};

}  // namespace koralind::engine

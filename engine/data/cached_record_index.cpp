#include "engine/data/cached_record_index.h"

#include <algorithm>
#include <bit>

#include "engine/base/engine_heap.h"

namespace koralind::engine {
namespace {

std::size_t BucketBytes(int bits) {
    return (std::size_t{1} << bits) * sizeof(TRecord*);
}

}  // namespace

TCachedRecordIndex::TCachedRecordIndex() {
    Rehash(kMinimumBits);
}

TCachedRecordIndex::~TCachedRecordIndex() {
    EngineFreeMem(buckets_);
}

// Consecutive numbers, the common case, take consecutive buckets: a scan, an append or a
// rehash then walks the table and the records (taken in number order) in memory order, where
// scattering them cost a cache miss each. The bits above the mask are folded in, so that
// numbers a power of two apart still spread.
std::uint32_t TCachedRecordIndex::BucketOf(std::int32_t n) const {
    const auto number = static_cast<std::uint32_t>(n);
    return (number ^ (number >> bits_)) & ((std::uint32_t{1} << bits_) - 1);
}

TRecord* TCachedRecordIndex::Find(std::int32_t n) const {
    TRecord* record = buckets_[BucketOf(n)];
    while (record != nullptr && record->number_ != n) record = record->hashNext_;
    return record;
}

void TCachedRecordIndex::Add(TRecord* record) {
    if (count_ >= BucketCount()) Rehash(bits_ + 1);
    TRecord*& bucket = buckets_[BucketOf(record->number_)];
    record->hashNext_ = bucket;
    bucket = record;
    ++count_;
}

void TCachedRecordIndex::Remove(TRecord* record) {
    TRecord** link = &buckets_[BucketOf(record->number_)];
    while (*link != record) link = &(*link)->hashNext_;
    *link = record->hashNext_;
    record->hashNext_ = nullptr;
    --count_;
}

void TCachedRecordIndex::Reserve(std::int32_t capacity) {
    const auto wanted = static_cast<std::uint32_t>(std::max({capacity, count_, 1}));
    const int bits = std::max(kMinimumBits, static_cast<int>(std::bit_width(wanted - 1)));
    if (bits != bits_) Rehash(bits);
}

// The new table is allocated before the old one is touched: a refused allocation leaves the
// index as it was.
void TCachedRecordIndex::Rehash(int bits) {
    auto* fresh = static_cast<TRecord**>(EngineGetMem(BucketBytes(bits)));
    const int oldBits = bits_;
    bits_ = bits;
    for (std::size_t i = 0; buckets_ != nullptr && i < (std::size_t{1} << oldBits); ++i) {
        for (TRecord* record = buckets_[i]; record != nullptr;) {
            TRecord* next = record->hashNext_;
            TRecord*& bucket = fresh[BucketOf(record->number_)];
            record->hashNext_ = bucket;
            bucket = record;
            record = next;
        }
    }
    EngineFreeMem(buckets_);
    buckets_ = fresh;
}

}  // namespace koralind::engine

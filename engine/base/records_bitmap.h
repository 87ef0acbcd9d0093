#pragma once

#include <cstdint>

#include "engine/base/object_pool.h"

namespace koralind::engine {

// A bit set over physical record numbers 1..Size(): the locks a process holds, filter results,
// the visible records of a cursor, query optimisation.
//
// Layout: record r is bit (r-1) mod 32 of 32-bit word (r-1) div 32, words ascending. The buffer
// (engine heap) grows in steps of kBufferGranularity bytes and never shrinks while in use. Bits
// above Size() ("spare bits", set by SetAll and Invert) are ignored by every count and search,
// and cleared when the size grows over them, so new records always start clear.
//
// IsSet, Include and Exclude do not check that r lies within 1..Size().
class TRecordsBitmap {
public:
    static constexpr std::int32_t kBufferGranularity = 1024;

    TRecordsBitmap() = default;
    ~TRecordsBitmap();
    TRecordsBitmap(const TRecordsBitmap&) = delete;
    TRecordsBitmap& operator=(const TRecordsBitmap&) = delete;

    std::int32_t Size() const { return size_; }
    std::int32_t RoundedSize() const { return roundedSize_; }
    std::int32_t WordCount() const { return wordCount_; }
    std::int32_t BufferSize() const { return bufferSize_; }
    const std::uint32_t* Bits() const { return bits_; }

    void SetSize(std::int32_t size);

    bool IsSet(std::int32_t r) const { return (bits_[WordOf(r)] & MaskOf(r)) != 0; }
    void Include(std::int32_t r) { bits_[WordOf(r)] |= MaskOf(r); }
    void Exclude(std::int32_t r) { bits_[WordOf(r)] &= ~MaskOf(r); }

    void ClearAll();
    void SetAll();
    void Invert();
    // Both combine word by word; records the other bitmap does not cover count as clear.
    void AndWith(const TRecordsBitmap& other);
    void OrWith(const TRecordsBitmap& other);
    void Assign(const TRecordsBitmap& other);

    std::int32_t CountSet() const;
    // Set records among 1..r-1: the zero-based position of record r among the set records.
    std::int32_t CountBefore(std::int32_t r) const;

    // Walk from r+1 up (FindNext) or from r-1 down (FindPrior) over set records, moving r to
    // each and stepping position by one (up or down). True once n set records are passed;
    // false when the walk ends first, r and position then staying at the last set record found.
    bool FindNext(std::int32_t& r, std::int32_t n, std::int32_t& position) const;
    bool FindPrior(std::int32_t& r, std::int32_t n, std::int32_t& position) const;

private:
    static std::int32_t WordOf(std::int32_t r) { return (r - 1) >> 5; }
    static std::uint32_t MaskOf(std::int32_t r) { return 1u << ((r - 1) & 31); }

    // Clears records first.. up to the end of the last word.
    void ClearFrom(std::int32_t first);
    // Bits of word `word` that stand for records 1..limit.
    static std::uint32_t MaskUpTo(std::int32_t word, std::int32_t limit);
    // The first set record in from..Size(), the last in 1..from; 0 when there is none.
    std::int32_t NextSet(std::int32_t from) const;
    std::int32_t PriorSet(std::int32_t from) const;

    std::uint32_t* bits_ = nullptr;
    std::int32_t bufferSize_ = 0;
    std::int32_t size_ = 0;
    std::int32_t roundedSize_ = 0;
    std::int32_t wordCount_ = 0;
};

struct RecordsBitmapPoolPolicy {
    TRecordsBitmap* Create() { return new TRecordsBitmap; }
    void Reset(TRecordsBitmap& bitmap) { bitmap.ClearAll(); }
    void Free(TRecordsBitmap* bitmap) { delete bitmap; }
};

// The process-wide pool of bit sets; engine start-up owns the one instance.
class TRecordsBitmapStack
    : public TObjectPool<TRecordsBitmap, RecordsBitmapPoolPolicy, platform::Mutex> {
public:
    static constexpr std::int32_t kPresetCapacity = 512;
    TRecordsBitmapStack() : TObjectPool(kPresetCapacity) {}
};

}  // namespace koralind::engine

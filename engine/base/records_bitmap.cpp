/*
 * Keeps one bit per record in 32-bit words: records count from 1, and record r is bit (r - 1) % 32
 * of word (r - 1) / 32. Whole-word operations may leave bits set past the last record, so counts
 * and searches mask them off, and SetSize clears those that a growth brings into range. The
 * searches answer 0 for "none", which is no record's number, and FindNext and FindPrior repeat
 * them to step over several set records.
 */
#include "engine/base/records_bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/base/engine_heap.h"

namespace koralind::engine {

namespace {

constexpr std::int32_t kWordBits = 32;

std::int32_t RoundUpToWord(std::int32_t records) {
    return records <= 0 ? 0 : (records + kWordBits - 1) / kWordBits * kWordBits;
}

// Without the popcount instruction in the target std::popcount is a library call per word; the
// bit-parallel count takes a few instructions for two words at once.
std::int32_t CountBits(std::uint64_t bits) {
#if defined(__POPCNT__)
    return std::popcount(bits);
#else
    // Sums are built in place, first per pair of bits, then per four, then per byte. A byte 0xFF
    // becomes 0xAA, then 0x44, then 8. The multiplication adds all eight byte sums into the top
    // byte, where the largest total, 64, still fits.
    bits -= (bits >> 1) & 0x5555555555555555ull;
    bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<std::int32_t>((bits * 0x0101010101010101ull) >> 56);
#endif
}

}  // namespace

TRecordsBitmap::~TRecordsBitmap() {
    EngineFreeMem(bits_);
}

void TRecordsBitmap::SetSize(std::int32_t size) {
    if (size == size_) return;
    // Shrinking leaves the dropped records' bits in their words. Reads mask them off, and a later
    // growth clears them before they count as records again.
    const std::int32_t oldSize = size_;
    size_ = size;
    roundedSize_ = RoundUpToWord(size);
    // The size passed is in bytes: 40 records round up to 64 bits, which is 8 bytes and two words.
    GrowBuffer(roundedSize_ / 8, kBufferGranularity, bits_, bufferSize_);
    wordCount_ = roundedSize_ / kWordBits;
    // SetAll and Invert leave spare bits set above the old size; new records must start clear.
    if (size > oldSize) ClearFrom(std::max(oldSize, 0) + 1);
}

void TRecordsBitmap::ClearFrom(std::int32_t first) {
    const std::int32_t word = WordOf(first);
    if (word >= wordCount_) return;
    // Keeps the records below first in its own word: for record 5 the mask less one is 0x0F, which
    // holds records 1 to 4.
    bits_[word] &= MaskOf(first) - 1;
    std::fill(bits_ + word + 1, bits_ + wordCount_, 0u);
}

std::uint32_t TRecordsBitmap::MaskUpTo(std::int32_t word, std::int32_t limit) {
    const std::int32_t records = limit - word * kWordBits;
    // Answered apart because shifting a 32-bit value by 32 is undefined. For word 1 and limit 40,
    // 8 records remain and the mask is 0xFF.
    if (records >= kWordBits) return ~0u;
    if (records <= 0) return 0;
    return (1u << records) - 1;
}

void TRecordsBitmap::ClearAll() {
    if (bits_) std::memset(bits_, 0, static_cast<std::size_t>(bufferSize_));
}

void TRecordsBitmap::SetAll() {
    if (bits_) std::memset(bits_, 0xFF, static_cast<std::size_t>(bufferSize_));
}

void TRecordsBitmap::Invert() {
    for (std::int32_t w = 0; w < wordCount_; ++w) bits_[w] = ~bits_[w];
}

void TRecordsBitmap::AndWith(const TRecordsBitmap& other) {
    const std::int32_t shared = std::min(wordCount_, other.wordCount_);
    for (std::int32_t w = 0; w < shared; ++w) bits_[w] &= other.bits_[w];
    // Words the other bitmap does not have count as clear, so an AND has to empty them here;
    // OrWith can leave its own extra words as they are.
    std::fill(bits_ + shared, bits_ + wordCount_, 0u);
}

void TRecordsBitmap::OrWith(const TRecordsBitmap& other) {
    const std::int32_t shared = std::min(wordCount_, other.wordCount_);
    // Records beyond this bitmap's words are not taken over, as an OR does not grow it.
    for (std::int32_t w = 0; w < shared; ++w) bits_[w] |= other.bits_[w];
}

// The copy takes every size field of the other, its buffer size included, so the two bitmaps
// behave the same under every later operation.
void TRecordsBitmap::Assign(const TRecordsBitmap& other) {
    if (&other == this) return;
    if (other.bufferSize_ != bufferSize_) {
        const auto bytes = static_cast<std::size_t>(other.bufferSize_);
        if (other.bufferSize_ == 0) {
            EngineFreeMem(bits_);
        } else {
            // A buffer size of 0 means there is no block to resize yet, so one is allocated.
            bits_ = bufferSize_ == 0 ? static_cast<std::uint32_t*>(EngineGetMem(bytes))
                                     : EngineReallocMem(bits_, bytes);
        }
        bufferSize_ = other.bufferSize_;
    }
    // With size 0 there may be no block, and memcpy must not be given a null pointer even for zero
    // bytes.
    if (bufferSize_ > 0) std::memcpy(bits_, other.bits_, static_cast<std::size_t>(bufferSize_));
    size_ = other.size_;
    roundedSize_ = other.roundedSize_;
    wordCount_ = other.wordCount_;
}

std::int32_t TRecordsBitmap::CountSet() const {
    // CountBefore leaves out the record it is given, so one past the end counts them all.
    return CountBefore(size_ + 1);
}

std::int32_t TRecordsBitmap::CountBefore(std::int32_t r) const {
    const std::int32_t limit = std::min(r - 1, size_);
    if (limit < 1) return 0;
    const std::int32_t last = WordOf(limit);
    std::int32_t count = CountBits(bits_[last] & MaskUpTo(last, limit));
    std::int32_t w = 0;
    // Full words go in pairs, and an odd one is added after the loop. For r = 101 the limit is 100
    // and last is 3: four bits of word 3 are counted above, words 0 and 1 here, and word 2 alone
    // below.
    for (; w + 1 < last; w += 2)
        count += CountBits(bits_[w] | (static_cast<std::uint64_t>(bits_[w + 1]) << 32));
    if (w < last) count += CountBits(bits_[w]);
    return count;
}

std::int32_t TRecordsBitmap::NextSet(std::int32_t from) const {
    from = std::max(from, 1);
    if (from > size_) return 0;
    std::int32_t w = WordOf(from);
    std::uint32_t word = bits_[w] & ~(MaskOf(from) - 1);
    for (;;) {
        // Spare bits past size_ may be set, and without this mask one of them could be answered as
        // a record.
        word &= MaskUpTo(w, size_);
        if (word != 0) return w * kWordBits + std::countr_zero(word) + 1;
        if (++w >= wordCount_) return 0;
        word = bits_[w];
    }
}

std::int32_t TRecordsBitmap::PriorSet(std::int32_t from) const {
    from = std::min(from, size_);
    if (from < 1) return 0;
    std::int32_t w = WordOf(from);
    // Only this first word needs a mask, since from is already held to size_ and all earlier words
    // lie wholly below it.
    std::uint32_t word = bits_[w] & MaskUpTo(w, from);
    for (;;) {
        // For 0x14 in word 0 there are 27 leading zeros, so the highest bit is 4 and the record is
        // 5.
        if (word != 0) return w * kWordBits + (kWordBits - 1 - std::countl_zero(word)) + 1;
        if (--w < 0) return 0;
        word = bits_[w];
    }
}

bool TRecordsBitmap::FindNext(std::int32_t& r, std::int32_t n, std::int32_t& position) const {
    if (r >= size_) return false;
    for (std::int32_t passed = 0; passed < n; ++passed) {
        const std::int32_t found = NextSet(r + 1);
        // On running out, r and position keep the steps already made, so a false answer can still
        // have moved them. FindPrior does the same.
        if (found == 0) return false;
        r = found;
        ++position;
    }
    return true;
}

bool TRecordsBitmap::FindPrior(std::int32_t& r, std::int32_t n, std::int32_t& position) const {
    // No record comes before record 1, so there is nothing to step to, even for n = 0.
    if (r < 2) return false;
    for (std::int32_t passed = 0; passed < n; ++passed) {
        const std::int32_t found = PriorSet(r - 1);
        if (found == 0) return false;
        r = found;
        --position;
    }
    return true;
}

}  // namespace koralind::engine

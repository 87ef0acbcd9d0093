#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/base/engine_heap.h"
#include "engine/base/system_list.h"

namespace koralind::engine {

// Cached pages or blocks of a file, kept in the order of their offsets, with each offset kept
// again in an array beside them. A look-up searches that array alone: searching the items
// themselves would touch one item object at every step, and a transaction's cache of thousands
// of pages scattered over the heap made each of those steps a miss. T answers Offset(), which
// must not change while the item is in the list.
template <class T>
class TOffsetSortedList {
public:
    TOffsetSortedList() = default;
    ~TOffsetSortedList() { EngineFreeMem(offsets_); }
    TOffsetSortedList(const TOffsetSortedList&) = delete;
    TOffsetSortedList& operator=(const TOffsetSortedList&) = delete;

    std::int32_t Count() const { return items_.Count(); }
    T* operator[](std::int32_t slot) const { return items_[slot]; }
    T* Last() const { return items_.Last(); }

    void SetCapacity(std::int32_t capacity) {
        items_.SetCapacity(capacity);
        ReserveOffsets(capacity);
    }

    // The slot of the item at offset (found set), or the slot where such an item would go.
    std::int32_t Find(std::int32_t offset, bool& found) const {
        const std::int32_t* begin = offsets_;
        const std::int32_t* end = begin + Count();
        const std::int32_t* at = std::lower_bound(begin, end, offset);
        found = at != end && *at == offset;
        return static_cast<std::int32_t>(at - offsets_);
    }

    // At the slot Find gave for the item's offset.
    void Insert(std::int32_t slot, T* item) {
        ReserveOffsets(Count() + 1);
        std::memmove(offsets_ + slot + 1, offsets_ + slot, OffsetBytes(Count() - slot));
        offsets_[slot] = item->Offset();
        items_.Insert(slot, item);
    }

    void Delete(std::int32_t slot) {
        items_.Delete(slot);
        std::memmove(offsets_ + slot, offsets_ + slot + 1, OffsetBytes(Count() - slot));
    }

    // Forgets every item, keeping the room.
    void Empty() { items_.SetCount(0); }

    // Takes over the other's items; the other is left empty.
    void TakeFrom(TOffsetSortedList& other) {
        items_.Assign(other.items_);
        if (Count() > 0) {
            ReserveOffsets(Count());
            std::memcpy(offsets_, other.offsets_, OffsetBytes(Count()));
        }
        other.Empty();
    }

private:
    static std::size_t OffsetBytes(std::int32_t count) {
        return static_cast<std::size_t>(count) * sizeof(std::int32_t);
    }

    // Grows by a quarter at least, as the item list does, so that a growing cache moves its
    // offsets a bounded number of times.
    void ReserveOffsets(std::int32_t count) {
        const auto needed = static_cast<std::int64_t>(OffsetBytes(count));
        if (needed <= offsetsAllocated_) return;
        constexpr std::int64_t kGranularity = 256 * sizeof(std::int32_t);
        GrowBuffer(std::max(needed, offsetsAllocated_ + offsetsAllocated_ / 4), kGranularity,
                   offsets_, offsetsAllocated_);
    }

    TSystemList<T> items_;
    std::int32_t* offsets_ = nullptr;
    std::int64_t offsetsAllocated_ = 0;
};

}  // namespace koralind::engine

#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/base/system_list.h"

namespace koralind::engine {

// Cached pages or blocks of a file, kept in the order of their offsets, with each offset kept
// again in an array beside them. A look-up searches that array alone: searching the items
// themselves would touch one item object at every step, and a transaction's cache of thousands
// of pages scattered over the heap made each of those steps a miss. T answers Offset(), which
// must not change while the item is in the list.
//
// The offsets live on the C heap, not the engine heap: four bytes beside each cached page of
// four kilobytes, they need no measuring, and their reallocations would move the engine heap's
// compactions (measured: the peak of a large sort rose by 2 MiB).
template <class T>
class TOffsetSortedList {
public:
    std::int32_t Count() const { return items_.Count(); }
    T* operator[](std::int32_t slot) const { return items_[slot]; }
    T* Last() const { return items_.Last(); }

    void SetCapacity(std::int32_t capacity) {
        items_.SetCapacity(capacity);
        offsets_.reserve(static_cast<std::size_t>(capacity));
    }

    // The slot of the item at offset (found set), or the slot where such an item would go.
    std::int32_t Find(std::int32_t offset, bool& found) const {
        const auto at = std::lower_bound(offsets_.begin(), offsets_.end(), offset);
        found = at != offsets_.end() && *at == offset;
        return static_cast<std::int32_t>(at - offsets_.begin());
    }

    // At the slot Find gave for the item's offset.
    void Insert(std::int32_t slot, T* item) {
        offsets_.insert(offsets_.begin() + slot, item->Offset());
        items_.Insert(slot, item);
    }

    void Delete(std::int32_t slot) {
        items_.Delete(slot);
        offsets_.erase(offsets_.begin() + slot);
    }

    // Forgets every item, keeping the room.
    void Empty() {
        items_.SetCount(0);
        offsets_.clear();
    }

    // Takes over the other's items; the other is left empty.
    void TakeFrom(TOffsetSortedList& other) {
        items_.Assign(other.items_);
        offsets_.assign(other.offsets_.begin(), other.offsets_.end());
        other.Empty();
    }

private:
    TSystemList<T> items_;
    std::vector<std::int32_t> offsets_;
};

}  // namespace koralind::engine

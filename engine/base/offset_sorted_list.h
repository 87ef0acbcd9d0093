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
    // Walks in file order (a chain of blocks, a run read ahead, a key range of pages) ask for
    // the slot of the last answer or the one after it: those two are tried before the search.
    std::int32_t Find(std::int32_t offset, bool& found) const {
        for (const std::int32_t slot : {lastFound_, lastFound_ + 1}) {
            if (Brackets(slot, offset)) return Answer(slot, offset, found);
        }
        const auto at = std::lower_bound(offsets_.begin(), offsets_.end(), offset);
        return Answer(static_cast<std::int32_t>(at - offsets_.begin()), offset, found);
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
    // Whether slot is where offset is or would go: every offset before it is lower, and the
    // one at it (if any) is not.
    bool Brackets(std::int32_t slot, std::int32_t offset) const {
        const auto size = static_cast<std::int32_t>(offsets_.size());
        if (slot < 0 || slot > size) return false;
        const auto at = static_cast<std::size_t>(slot);
        return (slot == 0 || offsets_[at - 1] < offset) && (slot == size || offsets_[at] >= offset);
    }

    std::int32_t Answer(std::int32_t slot, std::int32_t offset, bool& found) const {
        found = slot < static_cast<std::int32_t>(offsets_.size()) &&
                offsets_[static_cast<std::size_t>(slot)] == offset;
        lastFound_ = slot;
        return slot;
    }

    TSystemList<T> items_;
    std::vector<std::int32_t> offsets_;
    mutable std::int32_t lastFound_ = 0;
};

}  // namespace koralind::engine

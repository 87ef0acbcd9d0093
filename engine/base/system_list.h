#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/base/engine_heap.h"

namespace koralind::engine {

// The engine's list of item pointers; the slot array lives on the engine heap. Items are never
// owned: deleting, clearing or destroying the list leaves them alone. No operation checks an
// index; callers keep to 0..Count()-1. The list has no lock of its own.
template <class T = void>
class TSystemList {
public:
    using Item = T*;

    TSystemList() = default;
    explicit TSystemList(std::int32_t capacity) { SetCapacity(capacity); }
    virtual ~TSystemList() { Clear(); }
    TSystemList(const TSystemList&) = delete;
    TSystemList& operator=(const TSystemList&) = delete;

    std::int32_t Count() const { return count_; }
    std::int32_t Capacity() const { return capacity_; }
    Item* Items() const { return items_; }

    Item Get(std::int32_t index) const { return items_[index]; }
    Item operator[](std::int32_t index) const { return items_[index]; }
    void Put(std::int32_t index, Item item) { items_[index] = item; }
    Item First() const { return items_[0]; }
    Item Last() const { return items_[count_ - 1]; }

    std::int32_t Add(Item item) {
        if (count_ == capacity_) Grow();
        items_[count_] = item;
        return count_++;
    }

    void Insert(std::int32_t index, Item item) {
        if (count_ == capacity_) Grow();
        MoveSlots(index + 1, index, count_ - index);
        items_[index] = item;
        ++count_;
    }

    void Delete(std::int32_t index) {
        --count_;
        MoveSlots(index, index + 1, count_ - index);
    }

    void Exchange(std::int32_t i, std::int32_t j) { std::swap(items_[i], items_[j]); }

    std::int32_t IndexOf(const T* item) const {
        for (std::int32_t i = 0; i < count_; ++i) {
            if (items_[i] == item) return i;
        }
        return -1;
    }

    // A capacity below the count also cuts the count: the items above it have no slot left.
    void SetCapacity(std::int32_t capacity) {
        if (capacity == capacity_) return;
        if (capacity <= 0) {
            EngineFreeMem(items_);
            capacity = 0;
        } else {
            items_ = capacity_ == 0 ? static_cast<Item*>(EngineGetMem(SlotBytes(capacity)))
                                    : EngineReallocMem(items_, SlotBytes(capacity));
        }
        capacity_ = capacity;
        if (count_ > capacity_) count_ = capacity_;
    }

    void SetCount(std::int32_t count) {
        if (count > capacity_) SetCapacity(count);
        if (count > count_) std::memset(items_ + count_, 0, SlotBytes(count - count_));
        count_ = count;
    }

    void Clear() {
        count_ = 0;
        SetCapacity(0);
    }

    // Takes the other's count and its whole slot array (all of its capacity).
    void Assign(const TSystemList& other) {
        if (&other == this) return;
        if (capacity_ < other.capacity_) SetCapacity(other.capacity_);
        if (other.capacity_ > 0) std::memcpy(items_, other.items_, SlotBytes(other.capacity_));
        count_ = other.count_;
    }

    // compare(a, b) returns a negative, zero or positive int. It need not be a strict weak
    // ordering, which is why this is our own quicksort and not std::sort.
    template <class Compare>
    void Sort(Compare compare) {
        if (items_ && count_ > 0) QuickSort(items_, 0, count_ - 1, compare);
    }

    template <class Compare>
    static void QuickSort(Item* items, std::int32_t left, std::int32_t right, Compare& compare) {
        do {
            std::int32_t i = left;
            std::int32_t j = right;
            const Item pivot =
                items[(static_cast<std::uint32_t>(left) + static_cast<std::uint32_t>(right)) >> 1];
            do {
                while (compare(items[i], pivot) < 0) ++i;
                while (compare(items[j], pivot) > 0) --j;
                if (i <= j) {
                    std::swap(items[i], items[j]);
                    ++i;
                    --j;
                }
            } while (i <= j);
            if (left < j) QuickSort(items, left, j, compare);
            left = i;
        } while (left < right);
    }

protected:
    // Called when an item is added to a full list: +4 up to 8 slots, +16 up to 64, then +1/4.
    virtual void Grow() {
        std::int32_t delta = 4;
        if (capacity_ > 64) {
            delta = capacity_ / 4;
        } else if (capacity_ > 8) {
            delta = 16;
        }
        SetCapacity(capacity_ + delta);
    }

private:
    static std::size_t SlotBytes(std::int32_t slots) {
        return static_cast<std::size_t>(slots) * sizeof(Item);
    }

    void MoveSlots(std::int32_t to, std::int32_t from, std::int32_t slots) {
        if (slots > 0) std::memmove(items_ + to, items_ + from, SlotBytes(slots));
    }

    Item* items_ = nullptr;
    std::int32_t count_ = 0;
    std::int32_t capacity_ = 0;
};

}  // namespace koralind::engine

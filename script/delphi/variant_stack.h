#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "script/delphi/cell.h"

namespace koralind::script::delphi {

// The Variant stack of one thread: locals, parameters and temporaries. Slots never move while in
// use, so a slot's address may be kept as a reference (pushed references, by-reference
// parameters). The slots live in one region of address space reserved at creation; the system
// gives it memory page by page as the stack first grows into it, which is what allocating blocks
// of slots on demand would give, without an indirection on every slot access. Every slot at or
// above the size is Empty (fresh pages are zero, which is an Empty cell; dropped slots are
// cleared), so reserving needs no work.
class VariantStack {
public:
    // Deep enough for any sane script (about a hundred thousand nested calls of a small
    // routine); a script that needs more gets "Stack overflow" instead of exhausting memory.
    // No more slots than a local's cell code can count (kRefCellBase): a slot number below the
    // size, counted from a frame base, then always comes from a local's code, which lets the run
    // loop tell a local's cell with one comparison.
    static constexpr std::size_t kMaxCapacity = std::size_t{1} << 20;

    // (A capacity above kMaxCapacity is taken as kMaxCapacity.)
    explicit VariantStack(std::size_t capacity = kMaxCapacity);
    VariantStack(const VariantStack&) = delete;
    VariantStack& operator=(const VariantStack&) = delete;
    ~VariantStack();

    std::int32_t Size() const { return size_; }
    // How many more slots the stack can take.
    std::int32_t Room() const { return static_cast<std::int32_t>(capacity_) - size_; }
    Cell* Data() { return slots_; }

    void Push(const Cell& value) { Grow(1)->operator=(value); }
    void PushRef(Cell* target) { Grow(1)->SetRef(target); }
    void Reserve(std::int32_t count) { Grow(count); }
    // The top into target; "Stack is empty" when there is none.
    void Pop(Cell& target);
    void Discard() { Drop(1); }
    // Clears and removes count slots; "Stack is empty" when there are fewer.
    [[gnu::always_inline]] void Drop(std::int32_t count) {
        if (count > size_) RaiseEmpty();
        if (count <= 0) return;
        // A routine's frame usually holds only simple values: then its slots are emptied at once,
        // in whole groups of slots (the slots past the top are Empty, and the region has a
        // group's room past the capacity, so a group may run over the top).
        Cell* const first = slots_ + (size_ - count);
        const std::int32_t groups = (count + kDropGroup - 1) / kDropGroup;
        if (Cell::AnyOwnsHeap(first, groups * kDropGroup)) {
            DropOwning(count);
            return;
        }
        Cell::ClearSimple(first, groups * kDropGroup);
        size_ -= count;
    }
    // Drops down to size (nothing when already at or below it).
    void CutTo(std::int32_t size);
    // Slot k, or null outside 0 .. Size() - 1.
    Cell* At(std::int32_t k) {
        return static_cast<std::uint32_t>(k) < static_cast<std::uint32_t>(size_) ? slots_ + k
                                                                                 : nullptr;
    }
    Cell& Top() { return slots_[size_ - 1]; }

private:
    // The first of count new slots; "Stack overflow" beyond the capacity.
    Cell* Grow(std::int32_t count) {
        if (count < 0 ||
            static_cast<std::size_t>(size_) + static_cast<std::size_t>(count) > capacity_) {
            RaiseOverflow();
        }
        Cell* first = slots_ + size_;
        size_ += count;
        return first;
    }
    static constexpr std::int32_t kDropGroup = 4;
    // The region's slots, the capacity and a group of Drop's past it.
    std::size_t RegionSlots() const { return capacity_ + kDropGroup; }
    // Drop's way when a slot owns heap memory.
    void DropOwning(std::int32_t count);
    [[noreturn]] static void RaiseOverflow();
    [[noreturn]] static void RaiseEmpty();

    Cell* slots_ = nullptr;
    std::size_t capacity_ = 0;
    std::int32_t size_ = 0;
};

// A stack of 32-bit integers (frames, return addresses, handler addresses). Its own storage
// rather than a std::vector's, so that a push inlines to a test and a store in the run loop.
class IntStack {
public:
    IntStack() = default;
    IntStack(IntStack&& other) noexcept { Take(other); }
    IntStack& operator=(IntStack&& other) noexcept {
        if (this != &other) Take(other);
        return *this;
    }

    [[gnu::always_inline]] void Push(std::int32_t value) {
        if (size_ == capacity_) Grow();
        items_[size_++] = value;
    }
    [[gnu::always_inline]] std::int32_t Pop() {
        if (size_ == 0) RaiseEmpty();
        return items_[--size_];
    }
    [[gnu::always_inline]] std::int32_t Top() const {
        if (size_ == 0) RaiseEmpty();
        return items_[size_ - 1];
    }
    // The entry below the top; count must be at least 2.
    std::int32_t BelowTop() const { return items_[size_ - 2]; }
    bool Empty() const { return size_ == 0; }
    std::int32_t Count() const { return size_; }
    void CutTo(std::int32_t count) {
        if (count >= 0 && count < size_) size_ = count;
    }

private:
    void Take(IntStack& other) {
        items_ = std::move(other.items_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    void Grow();
    [[noreturn]] static void RaiseEmpty();

    std::unique_ptr<std::int32_t[]> items_;
    std::int32_t size_ = 0;
    std::int32_t capacity_ = 0;
};

}  // namespace koralind::script::delphi

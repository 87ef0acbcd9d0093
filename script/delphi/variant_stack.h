#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
    void Drop(std::int32_t count) {
        if (count > size_) RaiseEmpty();
        if (count <= 0) return;
        Cell* const first = slots_ + (size_ - count);
        // A routine's frame usually holds only simple values: then its slots are emptied at once.
        if (Cell::AnyOwnsHeap(first, count)) {
            DropOwning(count);
            return;
        }
        Cell::ClearSimple(first, count);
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
    // Drop's way when a slot owns heap memory.
    void DropOwning(std::int32_t count);
    [[noreturn]] static void RaiseOverflow();
    [[noreturn]] static void RaiseEmpty();

    Cell* slots_ = nullptr;
    std::size_t capacity_ = 0;
    std::int32_t size_ = 0;
};

// A stack of 32-bit integers (frames, return addresses, handler addresses).
class IntStack {
public:
    void Push(std::int32_t value) { items_.push_back(value); }
    std::int32_t Pop() {
        if (items_.empty()) RaiseEmpty();
        const std::int32_t value = items_.back();
        items_.pop_back();
        return value;
    }
    std::int32_t Top() const {
        if (items_.empty()) RaiseEmpty();
        return items_.back();
    }
    bool Empty() const { return items_.empty(); }
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    void CutTo(std::int32_t count) {
        if (count >= 0 && count < Count()) items_.resize(static_cast<std::size_t>(count));
    }
    std::vector<std::int32_t>& Items() { return items_; }

private:
    [[noreturn]] static void RaiseEmpty();

    std::vector<std::int32_t> items_;
};

}  // namespace koralind::script::delphi

/*
 * Holds the parts of the two stacks that are not inlined: mapping and unmapping the Variant slots,
 * growing the integer stack, and the slower removals. The removals clear each slot they give up,
 * which keeps the slots above the size Empty.
 */
#include "script/delphi/variant_stack.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

#include "script/delphi/errors.h"

namespace koralind::script::delphi {

VariantStack::VariantStack(std::size_t capacity) : capacity_(std::min(capacity, kMaxCapacity)) {
    void* region = mmap(nullptr, RegionSlots() * sizeof(Cell), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED) throw std::bad_alloc();
    slots_ = static_cast<Cell*>(region);
}

VariantStack::~VariantStack() {
    // Unmapping runs no cell code, so cells that own heap memory must be cleared first.
    CutTo(0);
    munmap(slots_, RegionSlots() * sizeof(Cell));
}

void VariantStack::RaiseEmpty() {
    RaiseScriptError("Stack is empty");
}

void IntStack::Grow() {
    // Capacities run 64, 128, 256 and so on.
    const std::int32_t capacity = capacity_ == 0 ? 64 : capacity_ * 2;
    auto items = std::make_unique<std::int32_t[]>(static_cast<std::size_t>(capacity));
    std::copy(items_.get(), items_.get() + size_, items.get());
    items_ = std::move(items);
    capacity_ = capacity;
}

void IntStack::RaiseEmpty() {
    RaiseScriptError("Stack is empty");
}

void VariantStack::Pop(Cell& target) {
    if (size_ == 0) RaiseEmpty();
    Cell& top = slots_[size_ - 1];
    // The target may be the top slot itself; the move is then skipped and the value is simply
    // dropped.
    if (&target != &top) {
        target = std::move(top);
    }
    top.Clear();
    --size_;
}

void VariantStack::DropOwning(std::int32_t count) {
    const std::int32_t remaining = size_ - count;
    // The size is stored before a boxed value is let go of (which runs other code).
    while (size_ > remaining) {
        Cell& cell = slots_[size_ - 1];
        --size_;
        cell.Clear();
    }
}

void VariantStack::CutTo(std::int32_t size) {
    if (size < 0) size = 0;
    while (size_ > size) slots_[--size_].Clear();
}

void VariantStack::RaiseOverflow() {
    RaiseScriptError("Stack overflow");
}

}  // namespace koralind::script::delphi

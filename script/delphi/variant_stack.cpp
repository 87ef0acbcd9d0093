#include "script/delphi/variant_stack.h"

#include <sys/mman.h>

#include <new>

#include "script/delphi/errors.h"

namespace koralind::script::delphi {

namespace {

[[noreturn]] void RaiseEmpty() {
    RaiseScriptError("Stack is empty");
}

}  // namespace

TVariantStack::TVariantStack(std::size_t capacity) : capacity_(capacity) {
    void* region = mmap(nullptr, capacity * sizeof(Cell), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED) throw std::bad_alloc();
    slots_ = static_cast<Cell*>(region);
}

TVariantStack::~TVariantStack() {
    CutTo(0);
    munmap(slots_, capacity_ * sizeof(Cell));
}

void TVariantStack::Pop(Cell& target) {
    if (size_ == 0) RaiseEmpty();
    Cell& top = slots_[size_ - 1];
    if (&target != &top) {
        target = std::move(top);
    }
    top.Clear();
    --size_;
}

void TVariantStack::Drop(std::int32_t count) {
    if (count > size_) RaiseEmpty();
    for (std::int32_t k = 0; k < count; ++k) slots_[--size_].Clear();
}

void TVariantStack::CutTo(std::int32_t size) {
    if (size < 0) size = 0;
    while (size_ > size) slots_[--size_].Clear();
}

void TVariantStack::RaiseOverflow() {
    RaiseScriptError("Stack overflow");
}

std::int32_t TIntStack::Pop() {
    if (items_.empty()) RaiseEmpty();
    const std::int32_t value = items_.back();
    items_.pop_back();
    return value;
}

std::int32_t TIntStack::Top() const {
    if (items_.empty()) RaiseEmpty();
    return items_.back();
}

}  // namespace koralind::script::delphi

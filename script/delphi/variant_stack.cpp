#include "script/delphi/variant_stack.h"

#include <sys/mman.h>

#include <new>

#include "script/delphi/errors.h"

namespace koralind::script::delphi {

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

void TVariantStack::RaiseEmpty() {
    RaiseScriptError("Stack is empty");
}

void TIntStack::RaiseEmpty() {
    RaiseScriptError("Stack is empty");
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

void TVariantStack::CutTo(std::int32_t size) {
    if (size < 0) size = 0;
    while (size_ > size) slots_[--size_].Clear();
}

void TVariantStack::RaiseOverflow() {
    RaiseScriptError("Stack overflow");
}

}  // namespace koralind::script::delphi

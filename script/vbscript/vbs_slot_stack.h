#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "platform/variant.h"

namespace koralind::script::vbscript {

// The slots of the routine calls in progress. Slots never move while they are in use: a
// by-reference argument holds the address of its caller's slot. Memory comes in chunks that
// stay allocated for the next calls.
class SlotStack {
public:
    // Where the stack stood before a Push.
    struct Mark {
        std::size_t chunk = 0;
        platform::Variant* top = nullptr;
        platform::Variant* limit = nullptr;
    };

    // count Empty slots; Pop with the mark returned gives them back. Inline, as every call of a
    // routine takes its slots here: while the current chunk has room, a Push is a compare and
    // an add.
    platform::Variant* Push(std::size_t count, Mark& mark) {
        mark = {chunk_, top_, limit_};
        if (static_cast<std::size_t>(limit_ - top_) < count) NextChunk(count);
        platform::Variant* slots = top_;
        top_ += count;
        return slots;
    }

    void Pop(platform::Variant* slots, std::size_t count, const Mark& mark) {
        for (std::size_t i = 0; i < count; ++i) slots[i].Clear();
        chunk_ = mark.chunk;
        top_ = mark.top;
        limit_ = mark.limit;
    }

private:
    static constexpr std::size_t kChunkSize = 4096;

    struct Chunk {
        std::unique_ptr<platform::Variant[]> data;
        std::size_t size = 0;
    };

    // The first chunk after the current one with room for count slots, made when there is none.
    void NextChunk(std::size_t count) {
        std::size_t next = top_ == nullptr ? 0 : chunk_ + 1;
        while (next < chunks_.size() && chunks_[next].size < count) ++next;
        if (next >= chunks_.size()) {
            const std::size_t size = count > kChunkSize ? count : kChunkSize;
            chunks_.push_back({std::make_unique<platform::Variant[]>(size), size});
            next = chunks_.size() - 1;
        }
        chunk_ = next;
        top_ = chunks_[next].data.get();
        limit_ = top_ + chunks_[next].size;
    }

    std::vector<Chunk> chunks_;
    std::size_t chunk_ = 0;
    // The free part of the current chunk; both null before the first chunk.
    platform::Variant* top_ = nullptr;
    platform::Variant* limit_ = nullptr;
};

// Slots for the arguments of one call, given back when the call is done. Taken from the slot
// stack, so a call costs no allocation and a callee's ByRef parameter can point at them.
class ArgList {
public:
    ArgList(SlotStack& stack, std::size_t count) : stack_(stack), count_(count) {
        slots_ = stack.Push(count, mark_);
    }
    ~ArgList() { stack_.Pop(slots_, count_, mark_); }
    ArgList(const ArgList&) = delete;
    ArgList& operator=(const ArgList&) = delete;

    std::span<platform::Variant> Span() const { return {slots_, count_}; }

private:
    SlotStack& stack_;
    std::size_t count_;
    SlotStack::Mark mark_;
    platform::Variant* slots_;
};

}  // namespace koralind::script::vbscript

#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace koralind::engine {

// One step of a descent: a branch page passed and the entry followed (position A; 0 while an
// insert descends in front of the first entry).
struct TPathStep {
    std::int32_t Offset;
    int Position;
};

// The branch steps of one descent, held in the tree object itself: an insert descends once per
// index of every posted record, and a heap block per descent would cost more than the steps.
class TDescentPath {
public:
    static constexpr int kCapacity = 33;

    TDescentPath() = default;
    // Only the steps in use are copied: every change of an index copies its descent from the
    // one the index remembers, and a copy of all the room cost more than the steps it holds.
    TDescentPath(const TDescentPath& other) { *this = other; }
    TDescentPath& operator=(const TDescentPath& other) {
        size_ = other.size_;
        std::copy_n(other.steps_.begin(), size_, steps_.begin());
        return *this;
    }

    void clear() { size_ = 0; }
    // Beyond kCapacity steps the tree is damaged: the caller checks the depth first.
    void push_back(const TPathStep& step) { steps_[static_cast<std::size_t>(size_++)] = step; }
    std::size_t size() const { return static_cast<std::size_t>(size_); }
    TPathStep& operator[](std::size_t level) { return steps_[level]; }
    const TPathStep& operator[](std::size_t level) const { return steps_[level]; }
    const TPathStep* begin() const { return steps_.data(); }
    const TPathStep* end() const { return steps_.data() + size_; }

private:
    // Left uncleared: only the steps below size_ are ever read.
    std::array<TPathStep, kCapacity> steps_;
    int size_ = 0;
};

}  // namespace koralind::engine

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace koralind::engine {

// Bytes whose count is known only at run time (a record, a bookmark), kept in the caller's frame
// when there are at most kOnStack of them and on the heap beyond. The heap blocks a delete took
// for its copies of each record and bookmark were near a tenth of its work.
template <std::size_t kOnStack>
class TStackBytes {
public:
    // count bytes, all 0.
    explicit TStackBytes(std::size_t count) : size_(count) {
        if (count > kOnStack) {
            heap_.resize(count);
            data_ = heap_.data();
        } else {
            std::memset(data_, 0, count);
        }
    }
    // A copy of count bytes.
    TStackBytes(const std::uint8_t* bytes, std::size_t count) : size_(count) {
        if (count > kOnStack) {
            heap_.resize(count);
            data_ = heap_.data();
        }
        if (count > 0) std::memcpy(data_, bytes, count);
    }
    TStackBytes(const TStackBytes&) = delete;
    TStackBytes& operator=(const TStackBytes&) = delete;

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::uint8_t operator[](std::size_t at) const { return data_[at]; }

private:
    std::array<std::uint8_t, kOnStack> stack_;
    std::vector<std::uint8_t> heap_;
    std::uint8_t* data_ = stack_.data();
    std::size_t size_;
};

}  // namespace koralind::engine

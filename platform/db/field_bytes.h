#pragma once

// A field's stored form while it is read or written: zeroed, and held on the stack for the
// sizes fields usually have, so that reading a text field in a loop allocates only the text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace koralind::platform::db {

class TFieldBytes {
public:
    explicit TFieldBytes(std::size_t size) : size_(size) {
        if (size <= inline_.size()) {
            data_ = inline_.data();
            std::memset(data_, 0, size);
        } else {
            heap_.assign(size, 0);
            data_ = heap_.data();
        }
    }
    TFieldBytes(const TFieldBytes&) = delete;
    TFieldBytes& operator=(const TFieldBytes&) = delete;

    std::uint8_t* Data() { return data_; }
    char* Chars() { return reinterpret_cast<char*>(data_); }
    std::size_t Size() const { return size_; }
    std::uint8_t& operator[](std::size_t at) { return data_[at]; }

private:
    static constexpr std::size_t kInlineSize = 256;
    std::array<std::uint8_t, kInlineSize> inline_;
    std::vector<std::uint8_t> heap_;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace koralind::platform::db

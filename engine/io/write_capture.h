#pragma once

#include <cstdint>
#include <vector>

namespace koralind::engine {

// The writes a file handler was asked for while its write-back was being captured, in order,
// so that they can be journaled before any of them reaches the file.
struct TWriteCapture {
    struct Write {
        std::int64_t Offset = 0;
        std::vector<std::uint8_t> Bytes;  // empty: the file is cut at Offset
    };
    std::vector<Write> Writes;
};

}  // namespace koralind::engine

#pragma once

// Cabinet archives written byte by byte, for what libgcab will not write: LZX data (as one
// uncompressed LZX block, which any LZX reader takes) and names that lead outside the target.
// All files go into one folder and one data block, so together they stay under 32 KiB.

#include <cstdint>
#include <string>
#include <vector>

namespace koralind::app::backup::test {

struct HandmadeEntry {
    std::string Name;
    std::string Content;
};

enum class HandmadeCompression { Stored, Lzx };

std::string HandmadeCabinet(const std::vector<HandmadeEntry>& entries,
                            HandmadeCompression compression = HandmadeCompression::Stored);

}  // namespace koralind::app::backup::test

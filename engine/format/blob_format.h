#pragma once

#include <cstdint>
#include <span>

namespace koralind::engine {

// The ".BLB" file: a 512-byte header, then blocks of one fixed size. Block k starts at
// kBlobHeaderSize + k * block size and is addressed everywhere by that byte offset (0 = none).
// Layout tables atop blob_format.cpp. Frozen by the file format.
inline constexpr std::int32_t kBlobHeaderSize = 512;
inline constexpr std::uint8_t kBlobFileVersion = 4;
inline constexpr std::int32_t kBlockHeaderSize = 4 + 4 + 2 + 4 + 4;
inline constexpr std::int32_t kMinBlobBlockSize = 64;
inline constexpr std::int32_t kMaxBlobBlockSize = 65535;
// The next-block offset must stay below this for a block to be appended: the file never
// reaches 2 GB, which keeps every block offset and the lock ranges in 31 bits.
inline constexpr std::int32_t kBlobFileLimit = 2'000'000'001;

// Header fields.
inline constexpr std::size_t kBlobChangeCounterAt = 0;
inline constexpr std::size_t kBlobReservedAt = 4;
inline constexpr std::size_t kBlobVersionAt = 8;
inline constexpr std::size_t kBlobFreeHeadAt = 9;
inline constexpr std::size_t kBlobNextBlockAt = 13;
inline constexpr std::size_t kBlobModifiedMarkAt = 17;

// The 18 bytes in front of every block's data.
struct TBlockHeader {
    std::int32_t PreviousBlock = 0;  // 0 in the first block of a chain
    std::int32_t NextBlock = 0;      // 0 in the last block; in a free block the next free one
    std::uint16_t BytesUsed = 0;
    std::int32_t BlobId = 0;
    std::int32_t TotalSize = 0;  // in the first block of a chain only

    bool operator==(const TBlockHeader&) const = default;
};

// image holds at least kBlockHeaderSize bytes.
TBlockHeader DecodeBlockHeader(std::span<const std::uint8_t> image);
void EncodeBlockHeader(const TBlockHeader& header, std::span<std::uint8_t> image);

// The block header and the data are scrambled as two units, each starting the scrambler
// afresh; image holds one whole block (header and data).
void ScrambleBlockImage(std::span<std::uint8_t> image);
void UnscrambleBlockImage(std::span<std::uint8_t> image);
void ScrambleBlobHeader(std::span<std::uint8_t> image);
void UnscrambleBlobHeader(std::span<std::uint8_t> image);

// Data bytes of one block.
constexpr std::int32_t BlockDataSize(std::int32_t blockSize) {
    return blockSize - kBlockHeaderSize;
}

// Whether offset is the start of a block that exists: from the first block up to the last one
// below nextBlock, on a block boundary.
bool IsBlockOffset(std::int64_t offset, std::int32_t nextBlock, std::int32_t blockSize);

// Whether nextBlock can be the end of the blocks: at or after the header, on a block boundary.
bool IsBlockBoundary(std::int64_t nextBlock, std::int32_t blockSize);

// Blocks needed for a value of that many bytes.
std::int64_t BlocksForSize(std::int64_t size, std::int32_t blockSize);

}  // namespace koralind::engine

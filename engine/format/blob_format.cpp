// The BLOB file format. All integers little-endian.
//
// Header, 512 bytes at offset 0 (kBlobHeaderSize):
//   offset size  meaning
//   0      4     change counter, signed; +1 on every header write (and on a transaction's bump)
//   4      4     reserved: 0 in a new file, carried unchanged
//   8      1     format version, 4 (kBlobFileVersion)
//   9      4     head of the free-block chain, 0 when empty
//   13     4     next block: where the next appended block goes; 512 in a new file
//   17     1     modified mark: the writer's header-modified flag; cleared when read
//   18     494   reserved, 0
//
// Block, block size bytes (64..65535) at 512 + k * block size:
//   0      4     previous block of the chain, 0 in the first
//   4      4     next block of the chain, 0 in the last; in a free block the next free block
//   8      2     data bytes used in this block, unsigned
//   10     4     BLOB id of the value the block belongs to
//   14     4     total size of the value, in the first block of a chain; 0 elsewhere
//   18     ...   data, block size - 18 bytes
//
// BLOB reference, 8 bytes in the record: int32 first block (0 for an empty value), int32 BLOB id.
//
// A scrambled table scrambles the header as one unit and each block as two (its header and its
// data), every unit starting the scrambler afresh with the data seed.
#include "engine/format/blob_format.h"

#include "engine/base/byte_order.h"
#include "engine/format/scrambler.h"

namespace koralind::engine {

namespace {

constexpr std::size_t kPreviousAt = 0;
constexpr std::size_t kNextAt = 4;
constexpr std::size_t kUsedAt = 8;
constexpr std::size_t kIdAt = 10;
constexpr std::size_t kTotalAt = 14;
static_assert(kTotalAt + 4 == kBlockHeaderSize);

void ScrambleUnits(std::span<std::uint8_t> image, bool scramble) {
    const ScramblerSeed seed = CurrentEngineSettings().dataSeed;
    const auto apply = scramble ? ScrambleBuffer : UnscrambleBuffer;
    const auto headerBytes = static_cast<std::uint32_t>(kBlockHeaderSize);
    apply(image.data(), headerBytes, seed);
    apply(image.data() + headerBytes, static_cast<std::uint32_t>(image.size()) - headerBytes, seed);
}

}  // namespace

TBlockHeader DecodeBlockHeader(std::span<const std::uint8_t> image) {
    TBlockHeader header;
    header.PreviousBlock = GetI32(image, kPreviousAt);
    header.NextBlock = GetI32(image, kNextAt);
    header.BytesUsed = GetU16(image, kUsedAt);
    header.BlobId = GetI32(image, kIdAt);
    header.TotalSize = GetI32(image, kTotalAt);
    return header;
}

void EncodeBlockHeader(const TBlockHeader& header, std::span<std::uint8_t> image) {
    PutI32(image, kPreviousAt, header.PreviousBlock);
    PutI32(image, kNextAt, header.NextBlock);
    PutU16(image, kUsedAt, header.BytesUsed);
    PutI32(image, kIdAt, header.BlobId);
    PutI32(image, kTotalAt, header.TotalSize);
}

void ScrambleBlockImage(std::span<std::uint8_t> image) {
    ScrambleUnits(image, true);
}

void UnscrambleBlockImage(std::span<std::uint8_t> image) {
    ScrambleUnits(image, false);
}

void ScrambleBlobHeader(std::span<std::uint8_t> image) {
    ScrambleBuffer(image.data(), kBlobHeaderSize, CurrentEngineSettings().dataSeed);
}

void UnscrambleBlobHeader(std::span<std::uint8_t> image) {
    UnscrambleBuffer(image.data(), kBlobHeaderSize, CurrentEngineSettings().dataSeed);
}

bool IsBlockBoundary(std::int64_t nextBlock, std::int32_t blockSize) {
    return nextBlock >= kBlobHeaderSize && (nextBlock - kBlobHeaderSize) % blockSize == 0;
}

bool IsBlockOffset(std::int64_t offset, std::int32_t nextBlock, std::int32_t blockSize) {
    return IsBlockBoundary(offset, blockSize) && offset <= std::int64_t{nextBlock} - blockSize;
}

std::int64_t BlocksForSize(std::int64_t size, std::int32_t blockSize) {
    const std::int64_t perBlock = BlockDataSize(blockSize);
    return size <= 0 ? 0 : (size + perBlock - 1) / perBlock;
}

}  // namespace koralind::engine

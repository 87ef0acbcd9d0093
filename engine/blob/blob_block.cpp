/*
 * Carries a BLOB block between its in-memory form, a decoded header plus a separate data buffer,
 * and the single contiguous image used on disk. Reads and writes of the data area are
 * bounds-checked and report failure as negated error codes. Two flags track whether the block as a
 * whole and its data in particular differ from the file.
 */
#include "engine/blob/blob_block.h"

#include <algorithm>
#include <cstring>

#include "engine/base/engine_error_codes.h"
#include "engine/base/engine_heap.h"

namespace koralind::engine {

TBlock::TBlock(TBlobFile* file, std::int32_t blockSize)
    : file_(file),
      blockSize_(blockSize),
      data_(static_cast<std::uint8_t*>(EngineGetMem(static_cast<std::size_t>(DataSize())))) {}

TBlock::~TBlock() {
    EngineFreeMem(data_);
}

std::int32_t TBlock::ReadData(std::int32_t at, void* buffer, std::int32_t count) const {
    if (count < 0 || count > DataSize()) return -errInvalidBlobLength;
    // Checked before copying, since a count taken from a loaded header could otherwise lead the
    // read past the buffer.
    if (header_.BytesUsed > DataSize()) return -errBlobBlocksCorrupt;
    if (at < 0 || at >= header_.BytesUsed) return 0;
    const std::int32_t copied = std::min(count, header_.BytesUsed - at);
    std::memcpy(buffer, data_ + at, static_cast<std::size_t>(copied));
    return copied;
}

std::int32_t TBlock::WriteData(std::int32_t at, const void* buffer, std::int32_t count) {
    // Comparing with DataSize() - at avoids the overflow that at + count could cause.
    if (at < 0 || count < 0 || count > DataSize() - at) return -errInvalidBlobLength;
    std::memcpy(data_ + at, buffer, static_cast<std::size_t>(count));
    // Bytes used can shrink: writing 10 bytes at 0 over 100 used ones leaves 10.
    header_.BytesUsed = static_cast<std::uint16_t>(at + count);
    modified_ = true;
    dataChanged_ = true;
    return count;
}

void TBlock::Clear() {
    header_ = TBlockHeader{};
    std::memset(data_, 0, DataBytes());
    modified_ = false;
    // The zeros did not come from the file, so the data counts as changed.
    dataChanged_ = true;
    pinCount_ = 0;
}

void TBlock::LoadImage(std::span<std::uint8_t> image, bool scrambled) {
    const auto block = image.first(static_cast<std::size_t>(blockSize_));
    if (scrambled) UnscrambleBlockImage(block);
    header_ = DecodeBlockHeader(block);
    std::memcpy(data_, block.data() + kBlockHeaderSize, DataBytes());
    modified_ = false;
    dataChanged_ = false;
}

void TBlock::StoreImage(std::span<std::uint8_t> image, bool scrambled) const {
    const auto block = image.first(static_cast<std::size_t>(blockSize_));
    EncodeBlockHeader(header_, block);
    std::memcpy(block.data() + kBlockHeaderSize, data_, DataBytes());
    // Scrambling comes last because it works on the finished image, header included; the block's
    // flags stay as they were until MarkClean.
    if (scrambled) ScrambleBlockImage(block);
}

}  // namespace koralind::engine

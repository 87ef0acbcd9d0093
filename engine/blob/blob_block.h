#pragma once

#include <cstdint>
#include <span>

#include "engine/base/object_pool.h"
#include "engine/format/blob_format.h"

namespace koralind::engine {

class TBlobFile;

// One block of a BLOB file in memory. Its data area (block size - 18 bytes) lives on the engine
// heap. Setting a working value of the header to a different value marks the block modified.
//
// States: pooled (idle in the file's TBlockStack); cached (in the file's cache list and its
// most-recently-used chain: clean, modified or pinned); detached (dropped from the cache while
// pinned, returned to the pool by its last release). Pinned blocks are never reused or written;
// modified ones are never reused before they are written.
class TBlock {
public:
    TBlock(TBlobFile* file, std::int32_t blockSize);
    ~TBlock();
    TBlock(const TBlock&) = delete;
    TBlock& operator=(const TBlock&) = delete;

    TBlobFile* File() const { return file_; }
    std::int32_t BlockSize() const { return blockSize_; }
    std::int32_t DataSize() const { return BlockDataSize(blockSize_); }

    std::int32_t Offset() const { return offset_; }
    void SetOffset(std::int32_t offset) { offset_ = offset; }

    bool Modified() const { return modified_; }
    void MarkModified() { modified_ = true; }
    // Written back: the file holds what the block holds.
    void MarkClean() {
        modified_ = false;
        dataChanged_ = false;
    }
    // Whether the data area may differ from the file's copy of the block: false while it holds
    // the bytes read from (or last written to) the file. A block freed or relinked changes only
    // its header, so a write-back need not keep the old data for undoing.
    bool DataChanged() const { return dataChanged_; }

    std::int32_t PinCount() const { return pinCount_; }
    void Pin() { ++pinCount_; }
    void Unpin() {
        if (pinCount_ > 0) --pinCount_;
    }

    std::uint16_t BytesUsed() const { return header_.BytesUsed; }
    std::int32_t BlobId() const { return header_.BlobId; }
    std::int32_t TotalSize() const { return header_.TotalSize; }
    std::int32_t PreviousBlock() const { return header_.PreviousBlock; }
    std::int32_t NextBlock() const { return header_.NextBlock; }
    void SetBytesUsed(std::uint16_t value) { Change(header_.BytesUsed, value); }
    void SetBlobId(std::int32_t value) { Change(header_.BlobId, value); }
    void SetTotalSize(std::int32_t value) { Change(header_.TotalSize, value); }
    void SetPreviousBlock(std::int32_t value) { Change(header_.PreviousBlock, value); }
    void SetNextBlock(std::int32_t value) { Change(header_.NextBlock, value); }
    const TBlockHeader& Header() const { return header_; }

    // Copies min(count, bytes used - at) bytes of the data area from at on; returns the bytes
    // copied, -10029 for a count above the data size, -8963 when the stored bytes-used count
    // exceeds the data size (a damaged block).
    std::int32_t ReadData(std::int32_t at, void* buffer, std::int32_t count) const;
    // Writes count bytes at at and sets bytes used to at + count; -10029 when that passes the
    // end of the data area, else the count.
    std::int32_t WriteData(std::int32_t at, const void* buffer, std::int32_t count);
    std::span<const std::uint8_t> Data() const { return {data_, DataBytes()}; }

    // Header values and data 0, not modified, unpinned.
    void Clear();
    // Takes header and data from a block image as read from disk, unscrambling the image in
    // place when scrambled; the block is then clean.
    void LoadImage(std::span<std::uint8_t> image, bool scrambled);
    // Writes the block's image, scrambled when asked, into image (one block size).
    void StoreImage(std::span<std::uint8_t> image, bool scrambled) const;

    // The links of the cache's most-recently-used chain, and whether the block is in the cache.
    TBlock* MoreRecent = nullptr;
    TBlock* LessRecent = nullptr;
    bool Cached = false;
    bool Detached = false;

private:
    template <class T>
    void Change(T& field, T value) {
        if (field == value) return;
        field = value;
        modified_ = true;
    }
    std::size_t DataBytes() const { return static_cast<std::size_t>(DataSize()); }

    TBlobFile* file_;
    std::int32_t blockSize_;
    std::int32_t offset_ = 0;
    bool modified_ = false;
    bool dataChanged_ = true;
    std::int32_t pinCount_ = 0;
    TBlockHeader header_;
    std::uint8_t* data_ = nullptr;
};

struct BlockPoolPolicy {
    TBlobFile* file = nullptr;
    std::int32_t blockSize = 512;

    TBlock* Create() { return new TBlock(file, blockSize); }
    void Reset(TBlock& block) {
        block.Clear();
        block.MoreRecent = block.LessRecent = nullptr;
        block.Cached = block.Detached = false;
    }
    void Free(TBlock* block) { delete block; }
};

// The idle blocks of one BLOB file. All blocks of a pool have the file's current block size:
// the file clears the pool before it changes the size.
class TBlockStack : public TObjectPool<TBlock, BlockPoolPolicy> {
public:
    TBlockStack(TBlobFile* file, std::int32_t blockSize)
        : TObjectPool(BlockPoolPolicy{file, blockSize}) {}

    void SetBlockSize(std::int32_t blockSize) {
        if (GetPolicy().blockSize == blockSize) return;
        Clear();
        GetPolicy().blockSize = blockSize;
    }
};

}  // namespace koralind::engine

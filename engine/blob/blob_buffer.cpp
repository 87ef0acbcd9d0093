/*
 * Moves one BLOB value between a heap buffer and its linked chain of file blocks. Loading follows
 * the chain from the first block and restarts when the table is found changed. Storing overwrites
 * the old chain block by block, allocates more when it runs out and frees what is left over. Both
 * directions hold the current block until the next one is held, and record visited offsets to
 * detect loops. The BLOB id and first block must be set beforehand, and storing or deleting can
 * change the first block.
 */
#include "engine/blob/blob_buffer.h"

#include <algorithm>

#include "engine/base/engine_error_codes.h"
#include "engine/base/engine_heap.h"
#include "engine/blob/blob_file.h"

namespace koralind::engine {

TBlobBuffer::TBlobBuffer(TDataCursor* cursor, TBlobFile& file) : cursor_(cursor), file_(file) {}

TBlobBuffer::~TBlobBuffer() {
    EngineFreeMem(data_);
}

void TBlobBuffer::SetSize(std::int32_t size) {
    size = std::max(size, 0);
    if (size != size_) modified_ = true;
    if (size == 0) {
        EngineFreeMem(data_);
    } else if (size != size_) {
        data_ = EngineReallocMem(data_, static_cast<std::size_t>(size));
    }
    size_ = size;
}

// GetBlock answers an offset equal to the end offset by appending a block, so a link is checked
// here before it is followed. Callers test for 0, the end of a chain, first.
void TBlobBuffer::CheckLink(std::int32_t offset) const {
    if (!IsBlockOffset(offset, file_.EndOffset(), file_.BlockSize()))
        file_.RaiseError(errBlobBlocksCorrupt);
}

// Repeats whole passes until one completes; errors leave by exception. With no first block the
// buffer stays as it is.
void TBlobBuffer::Load() {
    if (firstBlock_ == 0) return;
    while (!TryLoad()) {
    }
}

// The value's size comes from its first block; a size no chain in this file could hold is a
// damaged block, refused before any memory is sized for it.
bool TBlobBuffer::TryLoad() {
    HeldBlock block(file_);
    TBlock* taken = nullptr;
    if (!file_.GetBlock(cursor_, firstBlock_, 1, false, taken)) return false;
    block.Reset(taken);
    if (block->BlobId() != blobId_) file_.RaiseError(errRecordChanged);
    const std::int32_t total = block->TotalSize();
    // With 512-byte blocks and an end offset of 2560, (2560 - 512) / 512 gives 4 blocks, so a size
    // needing 5 is refused.
    const std::int64_t blocksInFile =
        (std::int64_t{file_.EndOffset()} - kBlobHeaderSize) / file_.BlockSize();
    if (total < 0 || BlocksForSize(total, file_.BlockSize()) > blocksInFile)
        file_.RaiseError(errBlobBlocksCorrupt);
    SetSize(total);
    const std::int32_t perBlock = file_.DataBytesPerBlock();
    VisitedBlocks visited(file_);
    visited.Visit(firstBlock_);
    std::int32_t copied = 0;
    while (copied < size_) {
        if (block->BlobId() != blobId_) file_.RaiseError(errRecordChanged);
        // At 400 data bytes per block, a 1000-byte value asks for 400, 400 and 200.
        const std::int32_t wanted = std::min(perBlock, size_ - copied);
        const std::int32_t delivered = block->ReadData(0, data_ + copied, wanted);
        if (delivered < 0) file_.RaiseError(-delivered);
        copied += delivered;
        if (delivered < wanted || copied == size_ || block->NextBlock() == 0) break;
        CheckLink(block->NextBlock());
        // A chain that runs back into itself would deliver its blocks twice.
        if (!visited.Visit(block->NextBlock())) file_.RaiseError(errBlobBlocksCorrupt);
        HeldBlock next(file_);
        if (!file_.GetBlock(cursor_, block->NextBlock(),
                            BlocksForSize(size_ - copied, file_.BlockSize()), true, taken))
            return false;
        next.Reset(taken);
        // Checked while the previous block is still held, so a block linking to itself shows.
        if (next->PinCount() > 1) file_.RaiseError(errBlobBlocksCorrupt);
        block.Reset(next.Take());
    }
    if (copied < size_) file_.RaiseError(errEndOfBlob);
    // SetSize may have set the flag above, but the buffer now matches the file.
    modified_ = false;
    return true;
}

void TBlobBuffer::Store() {
    if (size_ <= 0) {
        Delete();
        return;
    }
    HeldBlock block(file_);
    std::int32_t oldTotal = 0;
    if (firstBlock_ != 0) {
        block.Reset(file_.TakeBlock(cursor_, firstBlock_, 1, false));
        // Read before SetTotalSize overwrites it, because it tells how many old blocks can be read
        // ahead.
        oldTotal = block->TotalSize();
    } else {
        block.Reset(file_.AllocateBlock(cursor_));
        firstBlock_ = block->Offset();
    }
    block->SetBlobId(blobId_);
    block->SetTotalSize(size_);
    const std::int32_t blockSize = file_.BlockSize();
    const std::int32_t perBlock = file_.DataBytesPerBlock();
    std::int64_t oldBlocksLeft = BlocksForSize(oldTotal, blockSize) - 1;
    VisitedBlocks written(file_);
    written.Visit(block->Offset());
    std::int32_t done = 0;
    for (;;) {
        const std::int32_t count = std::min(perBlock, size_ - done);
        const std::int32_t put = block->WriteData(0, data_ + done, count);
        if (put < 0) file_.RaiseError(-put);
        done += put;
        if (done >= size_ || put < count) break;
        HeldBlock next(file_);
        if (block->NextBlock() != 0) {
            CheckLink(block->NextBlock());
            next.Reset(file_.TakeBlock(cursor_, block->NextBlock(),
                                       std::max<std::int64_t>(oldBlocksLeft, 1), true));
            --oldBlocksLeft;
        } else {
            next.Reset(file_.AllocateBlock(cursor_));
        }
        // An old chain that runs back into the blocks just written would overwrite them.
        if (next->PinCount() > 1 || !written.Visit(next->Offset()))
            file_.RaiseError(errBlobBlocksCorrupt);
        block->SetNextBlock(next->Offset());
        next->SetPreviousBlock(block->Offset());
        next->SetBlobId(blobId_);
        // Only the first block carries the value's size.
        next->SetTotalSize(0);
        block.Reset(next.Take());
    }
    if (done < size_) file_.RaiseError(errEndOfBlob);
    if (block->NextBlock() != 0) {
        CheckLink(block->NextBlock());
        HeldBlock rest(file_, file_.TakeBlock(cursor_, block->NextBlock(),
                                              std::max<std::int64_t>(oldBlocksLeft, 1), true));
        if (rest->PinCount() > 1) file_.RaiseError(errBlobBlocksCorrupt);
        // Force is needed because these blocks still carry the old value's id. If 5 old blocks
        // shrink to 2, the count here is 3. Passing the written blocks lets a later link back into
        // them be reported instead of followed.
        file_.FreeChainFrom(cursor_, false, true, recordNumber_, blobId_, oldBlocksLeft,
                            rest.Take(), written);
        // Freeing reuses the next-block field for the free chain, so a link left here would lead
        // from the value into free blocks.
        block->SetNextBlock(0);
    }
    modified_ = false;
}

void TBlobBuffer::Delete() {
    if (firstBlock_ == 0) return;
    file_.FreeBlobChain(cursor_, false, true, recordNumber_, blobId_, firstBlock_);
}

}  // namespace koralind::engine

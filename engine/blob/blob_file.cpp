// The BLOB file handler: header, block cache, read-ahead and write-back, locks. The file format
// is documented atop blob_format.cpp; chain walks, the header check and repair are in
// blob_chain.cpp.
#include "engine/blob/blob_file.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/base/engine_heap.h"
#include "engine/base/engine_settings.h"
#include "engine/io/write_back_runs.h"

namespace koralind::engine {

namespace {

constexpr std::int64_t kBufferGranularity = 32767;
constexpr std::int64_t kInitialBufferSize = 65535;
// About 128 KB of blocks outside transactions.
constexpr std::int32_t kCacheBytes = 131070;
constexpr std::int32_t kMaxCacheBlocks = 32767;
// How far a transaction's cache grows when every block is modified or pinned.
constexpr std::int32_t kTransactionCacheStep = 255;

std::int32_t WrappingIncrement(std::int32_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + 1u);
}

void PauseBetweenAttempts() {
    std::this_thread::sleep_for(
        std::chrono::milliseconds(CurrentEngineSettings().structuralLockWaitMs));
}

std::uint16_t DrawReaderId() {
    thread_local std::minstd_rand generator{std::random_device{}()};
    const auto id = static_cast<std::uint16_t>(generator() % 65535);
    return id == 0 ? 1 : id;
}

}  // namespace

TBlobFile::TBlobFile(TBlobFileOwner* table) : table_(table), pool_(this, blockSize_) {
    GrowIoBuffer(kInitialBufferSize, kBufferGranularity, readBuffer_, readBufferSize_);
    GrowIoBuffer(kInitialBufferSize, kBufferGranularity, writeBuffer_, writeBufferSize_);
    cacheRoom_ = CacheLimit();
}

TBlobFile::~TBlobFile() {
    TBlobFile::Close();
    DiscardBlocks();
    ReleaseIoBuffer(readBuffer_, readBufferSize_);
    ReleaseIoBuffer(writeBuffer_, writeBufferSize_);
}

void TBlobFile::SetBlockSize(std::int32_t blockSize) {
    blockSize = blockSize == 0 ? 512 : blockSize;
    if (blockSize == blockSize_) return;
    DiscardBlocks();
    blockSize_ = blockSize;
    pool_.SetBlockSize(blockSize);
    cacheRoom_ = CacheLimit();
}

std::int32_t TBlobFile::CacheLimit() const {
    return std::min(kCacheBytes / blockSize_, kMaxCacheBlocks);
}

void TBlobFile::Open() {
    if (IsOpen()) return;
    if (blockSize_ < kMinBlobBlockSize || blockSize_ > kMaxBlobBlockSize)
        RaiseError(errHeaderCorrupt);
    TFileHandler::Open();
    try {
        ReadHeader();
    } catch (...) {
        TFileHandler::Close();
        throw;
    }
    cacheRoom_ = CacheLimit();
}

void TBlobFile::OpenForRepair() {
    if (IsOpen()) return;
    if (blockSize_ < kMinBlobBlockSize || blockSize_ > kMaxBlobBlockSize)
        RaiseError(errHeaderCorrupt);
    TFileHandler::Open();
    try {
        ReadHeader();
    } catch (const EOSTRELEngineError& error) {
        if (error.ErrorCode() != errHeaderCorrupt) {
            TFileHandler::Close();
            throw;
        }
        // Written only once a repair has rebuilt it: a verification leaves the file as it is.
        NewHeader();
        headerModified_ = false;
    }
    cacheRoom_ = CacheLimit();
}

void TBlobFile::Close() {
    if (!IsOpen()) return;
    DiscardBlocks();
    TFileHandler::Close();
}

void TBlobFile::CreateFile() {
    if (blockSize_ < kMinBlobBlockSize || blockSize_ > kMaxBlobBlockSize)
        RaiseError(errBlobBlockSize);
    TFileHandler::CreateFile();
    DiscardBlocks();
    NewHeader();
    cacheRoom_ = CacheLimit();
}

void TBlobFile::NewHeader() {
    ForgetHandedOut();
    header_.fill(0);
    header_[kBlobVersionAt] = kBlobFileVersion;
    SetFreeChainHead(0);
    SetEndOffset(kBlobHeaderSize);
}

void TBlobFile::RaiseError(int code) const {
    RaiseEngineError(static_cast<std::uint16_t>(code), FileName());
}

// ---- header -----------------------------------------------------------------------------------

std::int32_t TBlobFile::EndOffset() const {
    return GetI32(header_, kBlobNextBlockAt);
}

std::int32_t TBlobFile::FreeChainHead() const {
    return GetI32(header_, kBlobFreeHeadAt);
}

std::int32_t TBlobFile::ChangeCounter() const {
    return GetI32(header_, kBlobChangeCounterAt);
}

void TBlobFile::SetEndOffset(std::int32_t offset) {
    PutI32(header_, kBlobNextBlockAt, offset);
    headerModified_ = true;
}

void TBlobFile::SetFreeChainHead(std::int32_t offset) {
    PutI32(header_, kBlobFreeHeadAt, offset);
    headerModified_ = true;
}

// A header shorter than 512 bytes is a damaged file (8961), not a failed read.
void TBlobFile::ReadHeaderImage(HeaderImageBytes& image) {
    const std::int64_t read = ReadAt(0, image.data(), kBlobHeaderSize, true);
    if (read < kBlobHeaderSize) RaiseError(errHeaderCorrupt);
    if (table_->TableScrambled()) UnscrambleBlobHeader(image);
    image[kBlobModifiedMarkAt] = 0;
}

void TBlobFile::ReadHeader() {
    ReadHeaderImage(header_);
    ForgetHandedOut();
    headerModified_ = false;
}

void TBlobFile::WriteHeader(bool force) {
    if (!force && !headerModified_) return;
    PutI32(header_, kBlobChangeCounterAt, WrappingIncrement(ChangeCounter()));
    HeaderImageBytes image = header_;
    image[kBlobModifiedMarkAt] = headerModified_ ? 1 : 0;
    if (table_->TableScrambled()) ScrambleBlobHeader(image);
    WriteAt(0, image.data(), kBlobHeaderSize);
    headerModified_ = false;
    table_->MarkTableModified();
}

bool TBlobFile::HeaderChanged() {
    HeaderImageBytes image{};
    ReadHeaderImage(image);
    if (GetI32(image, kBlobChangeCounterAt) == ChangeCounter()) return false;
    header_ = image;
    ForgetHandedOut();
    headerModified_ = false;
    return true;
}

void TBlobFile::BumpChangeCounter() {
    PutI32(header_, kBlobChangeCounterAt, WrappingIncrement(ChangeCounter()));
    table_->MarkTableModified();
}

void TBlobFile::Reset() {
    TruncateAt(kBlobHeaderSize);
    DiscardBlocks();
    ForgetHandedOut();
    header_[kBlobVersionAt] = kBlobFileVersion;
    SetEndOffset(kBlobHeaderSize);
    SetFreeChainHead(0);
}

// ---- block cache ------------------------------------------------------------------------------

bool TBlobFile::GetBlock(TDataCursor* cursor, std::int32_t offset, std::int64_t count,
                         bool readAhead, TBlock*& block) {
    block = nullptr;
    if (offset == 0) RaiseError(errBlobBlocksCorrupt);
    TBlock* found = nullptr;
    if (offset == EndOffset()) {
        found = AppendBlock();
    } else {
        if (!IsBlockOffset(offset, EndOffset(), blockSize_)) RaiseError(errBlobBlocksCorrupt);
        found = FindCached(offset);
        if (found == nullptr) {
            if (table_->TableChanged(cursor)) return false;
            found = ReadBlocks(offset, RunLength(offset, count, readAhead));
        }
    }
    if (found == nullptr || found->Offset() != offset) RaiseError(errBlobBlocksCorrupt);
    found->Pin();
    block = found;
    return true;
}

TBlock* TBlobFile::TakeBlock(TDataCursor* cursor, std::int32_t offset, std::int64_t count,
                             bool readAhead) {
    TBlock* block = nullptr;
    if (!GetBlock(cursor, offset, count, readAhead, block)) RaiseError(errRecordChanged);
    return block;
}

void TBlobFile::ReleaseBlock(TBlock* block) {
    if (block == nullptr) return;
    block->Unpin();
    if (!block->Detached || block->PinCount() > 0) return;
    block->Detached = false;
    if (block->BlockSize() == blockSize_) {
        pool_.Push(block);
    } else {
        pool_.Free(block);
    }
}

// An appended block is marked modified at once: the file must reach the next-block offset even
// when the caller leaves the block empty, or later reads would come back short.
TBlock* TBlobFile::AppendBlock() {
    const std::int32_t offset = EndOffset();
    if (offset >= kBlobFileLimit) RaiseError(errTableFull);
    if (!IsBlockBoundary(offset, blockSize_) || FindCached(offset) != nullptr)
        RaiseError(errBlobBlocksCorrupt);
    TBlock* block = ObtainBlock(offset);
    block->MarkModified();
    SetEndOffset(offset + blockSize_);
    return block;
}

std::int32_t TBlobFile::RunLength(std::int32_t offset, std::int64_t count, bool readAhead) const {
    if (!readAhead) return 1;
    const std::int64_t toEnd = (std::int64_t{EndOffset()} - offset) / blockSize_;
    const std::int64_t blocks = std::min({std::int64_t{ReadAheadLimit()}, count, toEnd});
    return static_cast<std::int32_t>(std::max<std::int64_t>(blocks, 1));
}

bool TBlobFile::ShortReadAllowed() const {
    return table_->TableExclusive() ||
           (table_->TransactionHoldsHeaderLock() && table_->TableModified());
}

// Reads a run of blocks in one request. Cached blocks of the run are refreshed unless they are
// modified or pinned; the others are cached. Walking from the last block down leaves the
// requested one at the front of the recently-used chain.
//
// The run may reach blocks appended by the current operation that are not written yet (a record
// posting two values, the second reading ahead past the first's new blocks). Those exist only in
// the cache, so a read that ends early is accepted for every block but the requested one; blocks
// it did not reach are left out. The requested block itself may lie past the end only while the
// file is exclusive or a transaction has changed it, and then starts empty.
TBlock* TBlobFile::ReadBlocks(std::int32_t offset, std::int32_t blocks) {
    struct RunRecord {
        TBlobFile& file;
        ~RunRecord() { file.runOffset_ = file.runBlocks_ = 0; }
    } record{*this};
    runOffset_ = offset;
    runBlocks_ = blocks;
    const std::int64_t bytes = std::int64_t{blocks} * blockSize_;
    GrowIoBuffer(bytes, kBufferGranularity, readBuffer_, readBufferSize_);
    const std::int64_t read = ReadAt(offset, readBuffer_, bytes, true);
    if (read < blockSize_ && !ShortReadAllowed()) RaiseError(errReadFailed);
    const bool scrambled = table_->TableScrambled();
    TBlock* requested = nullptr;
    for (std::int32_t i = blocks - 1; i >= 0; --i) {
        const std::int32_t at = offset + i * blockSize_;
        const bool delivered = std::int64_t{i + 1} * blockSize_ <= read;
        const std::span<std::uint8_t> image(readBuffer_ + std::size_t(i) * std::size_t(blockSize_),
                                            static_cast<std::size_t>(blockSize_));
        TBlock* block = FindCached(at);
        if (block == nullptr) {
            if (!delivered && i > 0) continue;
            block = ObtainBlock(at);
            if (delivered) block->LoadImage(image, scrambled);
        } else if (delivered && !block->Modified() && block->PinCount() == 0) {
            block->LoadImage(image, scrambled);
        }
        if (i == 0) requested = block;
    }
    MoveToFront(requested);
    return requested;
}

// A cleared block for offset, placed in the cache list and at the front of the chain.
TBlock* TBlobFile::ObtainBlock(std::int32_t offset) {
    TBlock* block = cache_.Count() < cacheRoom_ ? pool_.Pop() : ReusableBlock();
    block->SetOffset(offset);
    InsertCached(block);
    LinkFront(block);
    return block;
}

// The least recently used block that is neither modified nor pinned, taken out of the cache and
// cleared, as a block from the pool comes. Outside a transaction modified blocks are written
// back to make one reusable; inside one the room grows by 255 instead.
//
// Nor is a block of the run being read taken: in a cache full of modified blocks, the run's
// blocks would be the only clean ones, and each would make room for the next, leaving the
// requested block alone cached and the rest of the read wasted.
//
// The search starts after the modified blocks at the old end of the chain. Outside a
// transaction a failed search looks at the whole chain before writing back, so that a block
// made clean behind the cache's back is still found there.
TBlock* TBlobFile::ReusableBlock() {
    for (;;) {
        while (firstUnscanned_ != nullptr && firstUnscanned_->Modified())
            firstUnscanned_ = firstUnscanned_->MoreRecent;
        const bool inTransaction = table_->TransactionHoldsHeaderLock();
        TBlock* block = FirstReusableFrom(firstUnscanned_);
        if (block == nullptr && !inTransaction) block = FirstReusableFrom(leastRecent_);
        if (block != nullptr) {
            RemoveCached(block);
            Unlink(block);
            block->Clear();
            return block;
        }
        if (inTransaction) {
            cacheRoom_ += kTransactionCacheStep;
            return pool_.Pop();
        }
        if (!WriteBlocks()) break;
    }
    // Every cached block is pinned: an operation holds more blocks at once than a cache of the
    // largest blocks has room for (a store freeing the rest of its old chain holds three). The
    // room grows by the one block needed rather than failing the operation.
    ++cacheRoom_;
    return pool_.Pop();
}

TBlock* TBlobFile::FirstReusableFrom(TBlock* block) const {
    for (; block != nullptr; block = block->MoreRecent)
        if (!block->Modified() && block->PinCount() == 0 && !InReadRun(block->Offset()))
            return block;
    return nullptr;
}

bool TBlobFile::InReadRun(std::int32_t offset) const {
    return runBlocks_ > 0 && offset >= runOffset_ &&
           std::int64_t{offset} < std::int64_t{runOffset_} + std::int64_t{runBlocks_} * blockSize_;
}

bool TBlobFile::Caches(std::int32_t offset) const {
    bool found = false;
    FindSlot(offset, found);
    return found;
}

bool TBlobFile::WriteBlocks(std::int64_t fromOffset) {
    scratch_.SetCount(0);
    for (std::int32_t i = 0; i < cache_.Count(); ++i) {
        TBlock* block = cache_[i];
        if (block->Offset() >= fromOffset && block->Modified() && block->PinCount() == 0 &&
            !InReadRun(block->Offset()))
            scratch_.Add(block);
    }
    if (scratch_.Count() == 0) return false;
    // The cache list is sorted by offset, so the scratch list is too.
    const std::int32_t longestRun = WriteBackRunItems(blockSize_);
    GrowIoBuffer(std::int64_t{std::min(scratch_.Count(), longestRun)} * blockSize_,
                 kBufferGranularity, writeBuffer_, writeBufferSize_);
    std::int32_t first = 0;
    for (std::int32_t i = 1; i <= scratch_.Count(); ++i) {
        const bool runEnds = i == scratch_.Count() ||
                             scratch_[i]->Offset() != scratch_[i - 1]->Offset() + blockSize_ ||
                             i - first == longestRun;
        if (!runEnds) continue;
        WriteRun(first, i - 1);
        first = i;
    }
    scratch_.SetCount(0);
    // Blocks rewritten in place leave the header as it was; marking it makes the write-back's
    // header write raise the change counter, so other processes drop their stale copies.
    headerModified_ = true;
    table_->MarkTableModified();
    return true;
}

// A block whose data is as the file holds it (one freed, or relinked) changes only its header:
// a journaled write-back then keeps the old headers alone, not whole blocks. Adjacent changed
// parts are joined.
void TBlobFile::WriteRun(std::int32_t first, std::int32_t last) {
    const bool scrambled = table_->TableScrambled();
    const auto size = static_cast<std::size_t>(blockSize_);
    changedSpans_.clear();
    for (std::int32_t i = first; i <= last; ++i) {
        std::span<std::uint8_t> image(writeBuffer_ + std::size_t(i - first) * size, size);
        scratch_[i]->StoreImage(image, scrambled);
        const std::int64_t at = std::int64_t{i - first} * blockSize_;
        const std::int64_t count = scratch_[i]->DataChanged() ? blockSize_ : kBlockHeaderSize;
        if (!changedSpans_.empty() && changedSpans_.back().At + changedSpans_.back().Count == at) {
            changedSpans_.back().Count += count;
        } else {
            changedSpans_.push_back({at, count});
        }
    }
    WriteAt(scratch_[first]->Offset(), writeBuffer_, std::int64_t{last - first + 1} * blockSize_,
            changedSpans_);
    for (std::int32_t i = first; i <= last; ++i) scratch_[i]->MarkClean();
    firstUnscanned_ = leastRecent_;
}

void TBlobFile::ReturnToPool(TBlock* block) {
    block->Cached = false;
    block->MoreRecent = block->LessRecent = nullptr;
    if (block->PinCount() > 0) {
        block->Detached = true;
        return;
    }
    pool_.Push(block);
}

void TBlobFile::DiscardBlocks() {
    for (std::int32_t i = 0; i < cache_.Count(); ++i) ReturnToPool(cache_[i]);
    cache_.Empty();
    mostRecent_ = leastRecent_ = nullptr;
    firstUnscanned_ = nullptr;
}

void TBlobFile::TrimCache() {
    const std::int32_t limit = CacheLimit();
    for (std::int32_t i = cache_.Count() - 1; i >= limit; --i) {
        TBlock* block = cache_[i];
        if (block->Modified() || block->PinCount() > 0) continue;
        cache_.Delete(i);
        Unlink(block);
        ReturnToPool(block);
    }
    cacheRoom_ = std::max(limit, cache_.Count());
}

// ---- cache list and recently-used chain ---------------------------------------------------------

std::int32_t TBlobFile::FindSlot(std::int32_t offset, bool& found) const {
    return cache_.Find(offset, found);
}

TBlock* TBlobFile::FindCached(std::int32_t offset) {
    bool found = false;
    const std::int32_t slot = FindSlot(offset, found);
    if (!found) return nullptr;
    MoveToFront(cache_[slot]);
    return cache_[slot];
}

void TBlobFile::InsertCached(TBlock* block) {
    bool found = false;
    const std::int32_t slot = FindSlot(block->Offset(), found);
    cache_.Insert(slot, block);
    block->Cached = true;
}

void TBlobFile::RemoveCached(TBlock* block) {
    bool found = false;
    const std::int32_t slot = FindSlot(block->Offset(), found);
    if (!found || cache_[slot] != block) RaiseError(errBlobBlocksCorrupt);
    cache_.Delete(slot);
    block->Cached = false;
}

void TBlobFile::LinkFront(TBlock* block) {
    block->MoreRecent = nullptr;
    block->LessRecent = mostRecent_;
    if (mostRecent_ != nullptr) mostRecent_->MoreRecent = block;
    mostRecent_ = block;
    if (leastRecent_ == nullptr) leastRecent_ = block;
    if (firstUnscanned_ == nullptr) firstUnscanned_ = block;
}

void TBlobFile::Unlink(TBlock* block) {
    if (block == firstUnscanned_) firstUnscanned_ = block->MoreRecent;
    if (block->MoreRecent != nullptr) {
        block->MoreRecent->LessRecent = block->LessRecent;
    } else {
        mostRecent_ = block->LessRecent;
    }
    if (block->LessRecent != nullptr) {
        block->LessRecent->MoreRecent = block->MoreRecent;
    } else {
        leastRecent_ = block->MoreRecent;
    }
    block->MoreRecent = block->LessRecent = nullptr;
}

// The block's state may change while its taker holds it: it must not stay in the scanned part
// of the chain, even when it is at the front already.
void TBlobFile::MoveToFront(TBlock* block) {
    if (block == nullptr) return;
    if (block != mostRecent_) {
        Unlink(block);
        LinkFront(block);
    } else if (firstUnscanned_ == nullptr) {
        firstUnscanned_ = block;
    }
}

// ---- allocation -------------------------------------------------------------------------------

// A block taken from the free chain must be free: not held by anyone, not handed out already, and
// its link to the next free block valid. Anything else means the chain runs into a value in use.
TBlock* TBlobFile::AllocateBlock(TDataCursor* cursor) {
    const std::int32_t head = FreeChainHead();
    if (head != 0 && HandedOut(head)) RaiseError(errBlobBlocksCorrupt);
    HeldBlock block(*this, TakeBlock(cursor, head != 0 ? head : EndOffset(), 1, false));
    if (head != 0) {
        const std::int32_t nextFree = block->NextBlock();
        if (block->PinCount() > 1 || nextFree == head ||
            (nextFree != 0 && !IsBlockOffset(nextFree, EndOffset(), blockSize_)))
            RaiseError(errBlobBlocksCorrupt);
        SetFreeChainHead(nextFree);
    }
    block->Clear();
    block->Pin();
    block->MarkModified();
    SetHandedOut(block->Offset(), true);
    return block.Take();
}

void TBlobFile::FreeBlock(TBlock* block) {
    block->SetNextBlock(FreeChainHead());
    SetFreeChainHead(block->Offset());
    SetHandedOut(block->Offset(), false);
}

std::int32_t TBlobFile::BlockNumber(std::int32_t offset) const {
    return (offset - kBlobHeaderSize) / blockSize_ + 1;
}

bool TBlobFile::HandedOut(std::int32_t offset) const {
    const std::int32_t number = BlockNumber(offset);
    return number >= 1 && number <= handedOut_.Size() && handedOut_.IsSet(number);
}

void TBlobFile::SetHandedOut(std::int32_t offset, bool value) {
    const std::int32_t number = BlockNumber(offset);
    if (number < 1) return;
    if (value) {
        if (number > handedOut_.Size()) handedOut_.SetSize(number);
        handedOut_.Include(number);
    } else if (number <= handedOut_.Size()) {
        handedOut_.Exclude(number);
    }
}

// ---- locks ------------------------------------------------------------------------------------

bool TBlobFile::LockWriter() {
    const int attempts = CurrentEngineSettings().structuralLockAttempts;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) PauseBetweenAttempts();
        if (LockRegion(kBlobWriterLockStart, kBlobWriterLockLength, true)) return true;
    }
    return false;
}

bool TBlobFile::UnlockWriter() {
    return LockRegion(kBlobWriterLockStart, kBlobWriterLockLength, false);
}

bool TBlobFile::LockReader(std::uint16_t& id) {
    const int attempts = CurrentEngineSettings().structuralLockAttempts;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) PauseBetweenAttempts();
        id = DrawReaderId();
        if (LockRegion(kBlobReaderLockTop - id, 1, true)) return true;
    }
    return false;
}

bool TBlobFile::UnlockReader(std::uint16_t id) {
    return LockRegion(kBlobReaderLockTop - id, 1, false);
}

}  // namespace koralind::engine

// Chains of the BLOB file: freeing, verification and repair of one value's chain, and the
// header check and repair. Faults found while the cursor repairs go to its repair log as
// "<fault> in BLOB file for physical record # <n>, error fixed" (or "error not fixed" when
// only verifying); outside a repair they raise 8963. A verification changes no block.
#include <algorithm>
#include <limits>
#include <string>

#include "engine/base/engine_error_codes.h"
#include "engine/blob/blob_file.h"

namespace koralind::engine {

namespace {

constexpr std::string_view kInvalidBlobOffset = "Invalid BLOB offset";
constexpr std::string_view kInvalidIntraBlockPointer = "Invalid intra-block pointer";
constexpr std::string_view kRecursiveIntraBlockPointer = "Recursive intra-block pointer";
constexpr std::string_view kInvalidBlockSize = "Invalid block size";
constexpr std::string_view kBlobSizeMismatch = "BLOB size mismatch";

std::string ChainFaultText(std::string_view fault, std::int32_t recordNumber, bool fixed) {
    std::string text(fault);
    text += " in BLOB file for physical record # ";
    text += std::to_string(recordNumber);
    text += fixed ? ", error fixed" : ", error not fixed";
    return text;
}

}  // namespace

// ---- visited blocks ---------------------------------------------------------------------------

VisitedBlocks::VisitedBlocks(const TBlobFile& file) : file_(file) {}

std::int64_t VisitedBlocks::Number(std::int32_t offset) const {
    return (std::int64_t{offset} - kBlobHeaderSize) / file_.BlockSize();
}

bool VisitedBlocks::Visit(std::int32_t offset) {
    const std::int64_t number = Number(offset);
    if (number < 0) return false;  // inside the header: no block of any chain
    const std::int64_t word = number / 64;
    const std::uint64_t bit = std::uint64_t{1} << (number % 64);
    if (words_.empty()) {
        firstWord_ = word;
        words_.push_back(0);
    } else if (word < firstWord_) {
        // Grown by its own size at least, so that a chain walking backwards block by block
        // does not move the marks again at every word.
        const std::int64_t added =
            std::max(firstWord_ - word, static_cast<std::int64_t>(words_.size()));
        words_.insert(words_.begin(), static_cast<std::size_t>(added), 0);
        firstWord_ -= added;
    } else if (word >= firstWord_ + static_cast<std::int64_t>(words_.size())) {
        words_.resize(static_cast<std::size_t>(word - firstWord_ + 1), 0);
    }
    std::uint64_t& bits = words_[static_cast<std::size_t>(word - firstWord_)];
    if ((bits & bit) != 0) return false;
    bits |= bit;
    return true;
}

// ---- chains -----------------------------------------------------------------------------------

void TBlobFile::ReportChainFault(TDataCursor* cursor, bool verifyOnly, std::string_view fault,
                                 std::int32_t recordNumber) const {
    if (!table_->CursorRepairing(cursor)) RaiseError(errBlobBlocksCorrupt);
    table_->LogRepair(cursor, ChainFaultText(fault, recordNumber, !verifyOnly));
}

// Whether the walk may go on from the value's first block. A block of another value is taken
// over with force; in a repair the reference is reported (and cleared unless verifying).
bool TBlobFile::AcceptFirstBlock(TDataCursor* cursor, bool verifyOnly, bool force,
                                 std::int32_t recordNumber, std::int32_t blobId, TBlock* first,
                                 std::int32_t& firstBlock) {
    if (first->BlobId() == blobId) return true;
    if (force) {
        if (!verifyOnly) first->SetBlobId(blobId);
        return true;
    }
    ReportChainFault(cursor, verifyOnly, kInvalidBlobOffset, recordNumber);
    if (!verifyOnly) firstBlock = 0;
    return false;
}

void TBlobFile::FreeBlobChain(TDataCursor* cursor, bool verifyOnly, bool force,
                              std::int32_t recordNumber, std::int32_t blobId,
                              std::int32_t& firstBlock) {
    if (firstBlock == 0) return;
    HeldBlock first(*this, TakeBlock(cursor, firstBlock, 1, false));
    if (!AcceptFirstBlock(cursor, verifyOnly, force, recordNumber, blobId, first.get(), firstBlock))
        return;
    const std::int64_t count =
        std::max<std::int64_t>(BlocksForSize(first->TotalSize(), blockSize_), 1);
    FreeChainFrom(cursor, verifyOnly, force, recordNumber, blobId, count, first.Take());
    if (!verifyOnly) firstBlock = 0;
}

void TBlobFile::FreeChainFrom(TDataCursor* cursor, bool verifyOnly, bool force,
                              std::int32_t recordNumber, std::int32_t blobId, std::int64_t count,
                              TBlock* block) {
    VisitedBlocks visited(*this);
    FreeChainFrom(cursor, verifyOnly, force, recordNumber, blobId, count, block, visited);
}

void TBlobFile::FreeChainFrom(TDataCursor* cursor, bool verifyOnly, bool force,
                              std::int32_t recordNumber, std::int32_t blobId, std::int64_t count,
                              TBlock* block, VisitedBlocks& visited) {
    HeldBlock current(*this, block);
    visited.Visit(current->Offset());
    const auto cut = [&](std::string_view fault) {
        ReportChainFault(cursor, verifyOnly, fault, recordNumber);
        if (!verifyOnly) current->SetNextBlock(0);
    };
    while (current->NextBlock() != 0) {
        const std::int32_t next = current->NextBlock();
        if (!IsBlockOffset(next, EndOffset(), blockSize_)) {
            cut(kInvalidIntraBlockPointer);
            break;
        }
        --count;
        HeldBlock following(*this, TakeBlock(cursor, next, std::max<std::int64_t>(count, 1), true));
        if (following->PinCount() > 1 || !visited.Visit(next)) {
            cut(kRecursiveIntraBlockPointer);
            break;
        }
        if (following->BlobId() != blobId) {
            if (!force) {
                cut(kInvalidIntraBlockPointer);
                break;
            }
            if (!verifyOnly) following->SetBlobId(blobId);
        }
        if (!verifyOnly) FreeBlock(current.get());
        current.Reset(following.Take());
    }
    if (!verifyOnly) FreeBlock(current.get());
}

// The walk the free makes, to the end of the chain, with the checks of a load on the blocks a
// load would read (their id: 8708) and the free's own on every link (8963). Blocks past the
// value's length are taken over by the free whatever their id, as the free forces. The walk reads
// the headers of blocks the cache holds or reads in runs; the data is never looked at.
void TBlobFile::CheckChainToFree(TDataCursor* cursor, std::int32_t blobId, std::int32_t firstBlock,
                                 VisitedBlocks& visited, std::vector<std::int32_t>& chain) {
    if (firstBlock == 0) return;
    const bool followsCached =
        firstBlock - blockSize_ >= kBlobHeaderSize && Caches(firstBlock - blockSize_);
    HeldBlock current(*this, TakeBlock(cursor, firstBlock, ReadAheadLimit(), followsCached));
    if (current->PinCount() > 1 || !visited.Visit(firstBlock)) RaiseError(errBlobBlocksCorrupt);
    if (current->BlobId() != blobId) RaiseError(errRecordChanged);
    std::int64_t valueBlocks = BlocksForSize(current->TotalSize(), blockSize_) - 1;
    chain.push_back(firstBlock);
    while (current->NextBlock() != 0) {
        const std::int32_t next = current->NextBlock();
        if (!IsBlockOffset(next, EndOffset(), blockSize_)) RaiseError(errBlobBlocksCorrupt);
        HeldBlock following(*this,
                            TakeBlock(cursor, next, std::max<std::int64_t>(valueBlocks, 1), true));
        if (following->PinCount() > 1 || !visited.Visit(next)) RaiseError(errBlobBlocksCorrupt);
        if (valueBlocks-- > 0 && following->BlobId() != blobId) RaiseError(errRecordChanged);
        chain.push_back(next);
        current.Reset(following.Take());
    }
}

// The blocks stay as the check found them: only the freeing itself has run since, and it never
// touches a block of another checked chain (the check refuses a block seen twice).
void TBlobFile::FreeCheckedChain(TDataCursor* cursor, std::int32_t blobId,
                                 std::span<const std::int32_t> chain) {
    std::int64_t left = static_cast<std::int64_t>(chain.size());
    for (const std::int32_t offset : chain) {
        HeldBlock block(*this, TakeBlock(cursor, offset, left--, true));
        block->SetBlobId(blobId);
        FreeBlock(block.get());
    }
}

void TBlobFile::VerifyBlobChain(TDataCursor* cursor, bool verifyOnly, bool force,
                                std::int32_t recordNumber, std::int32_t blobId,
                                std::int32_t& firstBlock) {
    if (firstBlock == 0) return;
    HeldBlock current(*this, TakeBlock(cursor, firstBlock, 1, false));
    if (!AcceptFirstBlock(cursor, verifyOnly, force, recordNumber, blobId, current.get(),
                          firstBlock))
        return;
    if (!verifyOnly) current->SetPreviousBlock(0);
    const std::int64_t total = current->TotalSize();
    if (total <= 0) {
        // An empty value needs no blocks; a negative size cannot be read back at all.
        if (total < 0) ReportChainFault(cursor, verifyOnly, kBlobSizeMismatch, recordNumber);
        FreeChainFrom(cursor, verifyOnly, force, recordNumber, blobId, 1, current.Take());
        if (!verifyOnly) firstBlock = 0;
        return;
    }
    const std::int32_t perBlock = DataBytesPerBlock();
    const auto cut = [&](std::string_view fault) {
        ReportChainFault(cursor, verifyOnly, fault, recordNumber);
        if (!verifyOnly) current->SetNextBlock(0);
    };
    VisitedBlocks visited(*this);
    visited.Visit(firstBlock);
    std::int64_t sum = 0;
    std::int64_t blocksLeft = BlocksForSize(total, blockSize_) - 1;
    while (current->NextBlock() != 0) {
        if (current->BytesUsed() != std::min<std::int64_t>(perBlock, total - sum)) {
            cut(kInvalidBlockSize);
            break;
        }
        const std::int32_t next = current->NextBlock();
        if (!IsBlockOffset(next, EndOffset(), blockSize_)) {
            cut(kInvalidIntraBlockPointer);
            break;
        }
        HeldBlock following(*this,
                            TakeBlock(cursor, next, std::max<std::int64_t>(blocksLeft, 1), true));
        if (following->PinCount() > 1 || !visited.Visit(next)) {
            cut(kRecursiveIntraBlockPointer);
            break;
        }
        if (following->BlobId() != blobId) {
            if (!force) {
                cut(kInvalidIntraBlockPointer);
                break;
            }
            if (!verifyOnly) following->SetBlobId(blobId);
        }
        if (!verifyOnly) following->SetPreviousBlock(current->Offset());
        sum += current->BytesUsed();
        --blocksLeft;
        current.Reset(following.Take());
    }
    // A last block claiming more bytes than a block holds could never be read back.
    if (current->BytesUsed() > perBlock) {
        ReportChainFault(cursor, verifyOnly, kInvalidBlockSize, recordNumber);
        if (!verifyOnly)
            current->SetBytesUsed(
                static_cast<std::uint16_t>(std::clamp<std::int64_t>(total - sum, 0, perBlock)));
    }
    sum += current->BytesUsed();
    current.Reset(nullptr);
    if (sum == total) return;
    ReportChainFault(cursor, verifyOnly, kBlobSizeMismatch, recordNumber);
    if (verifyOnly) return;
    HeldBlock first(*this, TakeBlock(cursor, firstBlock, 1, false));
    first->SetTotalSize(static_cast<std::int32_t>(sum));
}

// ---- header check and repair ------------------------------------------------------------------

void TBlobFile::CheckHeader() const {
    if (header_[kBlobVersionAt] != kBlobFileVersion) RaiseError(errWrongVersion);
    const std::int32_t end = EndOffset();
    const std::int32_t head = FreeChainHead();
    if (!IsBlockBoundary(end, blockSize_)) RaiseError(errHeaderCorrupt);
    const bool headValid =
        end == kBlobHeaderSize ? head == 0 : head == 0 || IsBlockOffset(head, end, blockSize_);
    if (!headValid) RaiseError(errHeaderCorrupt);
}

// The header is rebuilt from the file's length: every whole block is kept, free blocks are
// forgotten. The next block never falls below the header, even for a file cut inside it.
void TBlobFile::RepairHeader(TDataCursor* cursor, bool verifyOnly) {
    std::int64_t length = GetFileSize();
    const std::int64_t partial =
        length > kBlobHeaderSize ? (length - kBlobHeaderSize) % blockSize_ : 0;
    if (partial != 0) {
        table_->LogRepair(cursor, verifyOnly
                                      ? "BLOB blocks not aligned on even block size boundaries, "
                                        "error not fixed"
                                      : "BLOB blocks not aligned on even block size boundaries, "
                                        "error fixed");
        if (verifyOnly) return;
        length -= partial;
        FileHandlerSection section(*this);
        Seek(length, 0);
        Truncate();
    }
    if (verifyOnly) return;
    const std::int64_t lastBoundary =
        std::numeric_limits<std::int32_t>::max() -
        (std::numeric_limits<std::int32_t>::max() - kBlobHeaderSize) % blockSize_;
    DiscardBlocks();
    header_[kBlobVersionAt] = kBlobFileVersion;
    SetFreeChainHead(0);
    SetEndOffset(
        static_cast<std::int32_t>(std::clamp<std::int64_t>(length, kBlobHeaderSize, lastBoundary)));
}

}  // namespace koralind::engine

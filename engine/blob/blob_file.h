#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>
#include <vector>

#include "engine/base/offset_sorted_list.h"
#include "engine/base/records_bitmap.h"
#include "engine/base/system_list.h"
#include "engine/blob/blob_block.h"
#include "engine/blob/blob_file_owner.h"
#include "engine/io/file_handler.h"

namespace koralind::engine {

class VisitedBlocks;

// Lock ranges of the BLOB file, all above the last possible block (next block stays below
// kBlobFileLimit). A reader locks one byte kReaderLockTop - id (id 1..65534), which lies inside
// the writer range: a writer excludes every reader, readers exclude a writer, and readers only
// collide when they draw the same id.
inline constexpr std::int64_t kBlobWriterLockStart = 0x7FFF0000;
inline constexpr std::int64_t kBlobWriterLockLength = 65535;
inline constexpr std::int64_t kBlobReaderLockTop = 0x7FFFFFFF;

// The handler of a table's ".BLB" file: its header, a block cache with read-ahead and
// write-back, the chains of BLOB values and the free-block chain, the reader and writer locks,
// and the header check and repair. Format atop blob_format.cpp.
//
// Cache invariants: the cache list holds the cached blocks sorted by offset, the same blocks as
// the most-recently-used chain; it holds at most the room's count; blocks of the run being read
// are never written back meanwhile. Outside a transaction the room is CacheLimit(); inside one
// (the table's header lock held) nothing is written back and the room grows by 255 when needed.
// Every block less recent than firstUnscanned_ (every block, when it is nil) is modified: it
// stays so until a write-back, which moves the mark back to the least recent block, and a block
// taken by a caller moves to the front, out of the scanned part. The search for a reusable
// block starts at the mark, so a transaction writing many values does not walk past all of
// their blocks again for every new one.
class TBlobFile : public TFileHandler {
public:
    explicit TBlobFile(TBlobFileOwner* table);
    ~TBlobFile() override;

    // Opens the file, reads the header and sizes the cache; 8961 for a block size below 64.
    void Open() override;
    // For a verification or a repair, which rebuilds the header next (RepairHeader): a header
    // that cannot be read (a file cut inside it) is taken as a new one, not yet written, instead
    // of refusing the file.
    void OpenForRepair();
    // Drops every cached block (unwritten changes included) and closes the file.
    void Close() override;
    // A new file with a new header (version 4, no free block, next block 512), not yet written.
    void CreateFile() override;

    // Set by the table before it opens or creates the file; 0 means 512.
    void SetBlockSize(std::int32_t blockSize);
    std::int32_t BlockSize() const { return blockSize_; }
    std::int32_t DataBytesPerBlock() const { return BlockDataSize(blockSize_); }
    // The next block: where the next appended block goes.
    std::int32_t EndOffset() const;
    std::int32_t FreeChainHead() const;
    std::int32_t ChangeCounter() const;
    bool HeaderModified() const { return headerModified_; }
    std::span<const std::uint8_t> HeaderImage() const { return header_; }

    void ReadHeader();
    // Writes the header when forced or modified, with the change counter raised by one.
    void WriteHeader(bool force);
    // Re-reads the header; a different change counter makes the read header current (true).
    bool HeaderChanged();
    // Raises the change counter in memory only and marks the table modified (a transaction's
    // write-back).
    void BumpChangeCounter();
    // Cuts the file back to its header, forgets all blocks and marks the header modified.
    void Reset();

    // The block at offset, pinned. Offset EndOffset() appends a block. false without a block
    // when the table's change check, run on a cache miss, found the table changed. count is the
    // number of blocks the caller will read from offset on, for read-ahead.
    bool GetBlock(TDataCursor* cursor, std::int32_t offset, std::int64_t count, bool readAhead,
                  TBlock*& block);
    // GetBlock for operations that hold the table's locks, where a change cannot be detected:
    // should one be, 8708 (another user changed the table) rather than work on dropped blocks.
    TBlock* TakeBlock(TDataCursor* cursor, std::int32_t offset, std::int64_t count, bool readAhead);
    // Unpins; nil is ignored.
    void ReleaseBlock(TBlock* block);
    // A block from the free chain, or appended: cleared, pinned and modified. 8963 when the free
    // chain names a block in use: pinned, or handed out since the header was read and not freed
    // again (a chain that loops).
    TBlock* AllocateBlock(TDataCursor* cursor);
    // Makes the block the head of the free chain.
    void FreeBlock(TBlock* block);

    // Frees the chain of one value and sets firstBlock to 0. Faults found are logged while the
    // cursor repairs, else raised as 8963; force gives blocks of another id this one instead.
    // verifyOnly changes nothing at all.
    void FreeBlobChain(TDataCursor* cursor, bool verifyOnly, bool force, std::int32_t recordNumber,
                       std::int32_t blobId, std::int32_t& firstBlock);
    // Frees the chain from block on; takes over the caller's pin of block.
    void FreeChainFrom(TDataCursor* cursor, bool verifyOnly, bool force, std::int32_t recordNumber,
                       std::int32_t blobId, std::int64_t count, TBlock* block);
    // The same, continuing a walk whose blocks so far are marked in visited: a chain that runs
    // back into one of them is a recursive pointer.
    void FreeChainFrom(TDataCursor* cursor, bool verifyOnly, bool force, std::int32_t recordNumber,
                       std::int32_t blobId, std::int64_t count, TBlock* block,
                       VisitedBlocks& visited);
    // Checks the whole chain of a stored value before FreeCheckedChain frees it, so that a fault
    // refuses the free before any block is freed: 8708 when a block of the value holds another
    // one (the record was changed), 8963 when a link is broken or loops, or runs into a block
    // visited already (by this chain, or by another value of the record checked with the same
    // visited set). The chain's offsets are appended to chain. A first block that follows a
    // cached one is read with the blocks after it: records deleted in the order they were
    // written free their values in file order.
    void CheckChainToFree(TDataCursor* cursor, std::int32_t blobId, std::int32_t firstBlock,
                          VisitedBlocks& visited, std::vector<std::int32_t>& chain);
    // Frees the blocks of a chain CheckChainToFree accepted, in chain order, each taking the
    // value's id as a forced free gives it.
    void FreeCheckedChain(TDataCursor* cursor, std::int32_t blobId,
                          std::span<const std::int32_t> chain);
    // Checks, and unless verifyOnly repairs, the chain of one value.
    void VerifyBlobChain(TDataCursor* cursor, bool verifyOnly, bool force,
                         std::int32_t recordNumber, std::int32_t blobId, std::int32_t& firstBlock);

    // 12035 for another version, 8961 for an inconsistent free-chain head or next block.
    void CheckHeader() const;
    // Cuts a partial block off the end and rebuilds the header from the file's length; with
    // verifyOnly only reports.
    void RepairHeader(TDataCursor* cursor, bool verifyOnly = false);

    // Writes every modified, unpinned block at fromOffset or beyond, consecutive ones in one
    // write; whether any was.
    bool WriteBlocks(std::int64_t fromOffset = 0);
    // Drops every cached block without writing it. A pinned block is detached and goes back to
    // the pool when its holder releases it.
    void DiscardBlocks();
    // Keeps the CacheLimit() lowest-offset blocks (and any modified or pinned one) and resets
    // the room.
    void TrimCache();

    // 1 + 8192 retries 3 ms apart (the engine settings); false when all fail.
    bool LockWriter();
    bool UnlockWriter();
    // Draws a new id from 1..65534 before every attempt; gives back the id that succeeded.
    bool LockReader(std::uint16_t& id);
    bool UnlockReader(std::uint16_t id);

    std::int32_t CachedBlockCount() const { return cache_.Count(); }
    // Whether a cached block lies at offset or beyond (the cache is sorted by offset).
    bool CachesBlocksFrom(std::int64_t offset) const {
        return cache_.Count() > 0 && cache_[cache_.Count() - 1]->Offset() >= offset;
    }
    std::int32_t CacheRoom() const { return cacheRoom_; }
    std::int32_t CacheLimit() const;
    std::int32_t ReadAheadLimit() const { return kMaxBlobBlockSize / blockSize_; }
    std::int32_t IdleBlockCount() const { return pool_.IdleCount(); }

    [[noreturn]] void RaiseError(int code) const;

private:
    using HeaderImageBytes = std::array<std::uint8_t, kBlobHeaderSize>;

    void SetEndOffset(std::int32_t offset);
    void SetFreeChainHead(std::int32_t offset);
    void NewHeader();
    void ReadHeaderImage(HeaderImageBytes& image);
    bool ShortReadAllowed() const;

    TBlock* AppendBlock();
    TBlock* ReadBlocks(std::int32_t offset, std::int32_t blocks);
    std::int32_t RunLength(std::int32_t offset, std::int64_t count, bool readAhead) const;
    TBlock* ObtainBlock(std::int32_t offset);
    TBlock* ReusableBlock();
    TBlock* FirstReusableFrom(TBlock* block) const;
    bool InReadRun(std::int32_t offset) const;
    bool Caches(std::int32_t offset) const;
    void WriteRun(std::int32_t first, std::int32_t last);
    void ReturnToPool(TBlock* block);

    // The blocks AllocateBlock handed out and FreeBlock did not take back since the header in
    // memory was read or made: in use, so never the head of a sound free chain.
    std::int32_t BlockNumber(std::int32_t offset) const;
    bool HandedOut(std::int32_t offset) const;
    void SetHandedOut(std::int32_t offset, bool value);
    void ForgetHandedOut() { handedOut_.SetSize(0); }

    // Cache list (sorted by offset) and most-recently-used chain.
    std::int32_t FindSlot(std::int32_t offset, bool& found) const;
    TBlock* FindCached(std::int32_t offset);
    void InsertCached(TBlock* block);
    void RemoveCached(TBlock* block);
    void LinkFront(TBlock* block);
    void Unlink(TBlock* block);
    void MoveToFront(TBlock* block);

    // Chain walks.
    bool AcceptFirstBlock(TDataCursor* cursor, bool verifyOnly, bool force,
                          std::int32_t recordNumber, std::int32_t blobId, TBlock* first,
                          std::int32_t& firstBlock);
    // Logs "<fault> in BLOB file for physical record # n, error (not) fixed" while repairing,
    // else raises 8963.
    void ReportChainFault(TDataCursor* cursor, bool verifyOnly, std::string_view fault,
                          std::int32_t recordNumber) const;

    TBlobFileOwner* table_;
    std::int32_t blockSize_ = 512;
    std::uint8_t* readBuffer_ = nullptr;
    std::int32_t readBufferSize_ = 0;
    std::uint8_t* writeBuffer_ = nullptr;
    std::int32_t writeBufferSize_ = 0;
    HeaderImageBytes header_{};
    bool headerModified_ = false;
    TBlockStack pool_;
    TOffsetSortedList<TBlock> cache_;  // in file order
    std::int32_t cacheRoom_ = 0;
    TBlock* mostRecent_ = nullptr;
    TBlock* leastRecent_ = nullptr;
    TBlock* firstUnscanned_ = nullptr;
    std::int32_t runOffset_ = 0;
    std::int32_t runBlocks_ = 0;
    TSystemList<TBlock> scratch_;
    // The parts of a write-back run that change the file (WriteRun).
    std::vector<TWriteSpan> changedSpans_;
    TRecordsBitmap handedOut_;
};

// A block held by an operation, released on every path.
class HeldBlock {
public:
    explicit HeldBlock(TBlobFile& file, TBlock* block = nullptr) : file_(file), block_(block) {}
    ~HeldBlock() { file_.ReleaseBlock(block_); }
    HeldBlock(const HeldBlock&) = delete;
    HeldBlock& operator=(const HeldBlock&) = delete;

    TBlock* get() const { return block_; }
    TBlock* operator->() const { return block_; }
    explicit operator bool() const { return block_ != nullptr; }
    // Releases the block held so far and holds this one.
    void Reset(TBlock* block) {
        file_.ReleaseBlock(block_);
        block_ = block;
    }
    // Hands the pin over to the caller.
    TBlock* Take() {
        TBlock* block = block_;
        block_ = nullptr;
        return block;
    }

private:
    TBlobFile& file_;
    TBlock* block_;
};

// The blocks one chain walk has visited, so that a damaged chain that runs back into itself is
// caught before it loops or frees a block twice. A chain's blocks mostly lie close together
// (appended one after another), so the marks cover only the stretch of the file the walk has
// reached, where a mark for every block of the file cost a large file's walk more than its
// reads.
class VisitedBlocks {
public:
    explicit VisitedBlocks(const TBlobFile& file);
    VisitedBlocks(const VisitedBlocks&) = delete;
    VisitedBlocks& operator=(const VisitedBlocks&) = delete;

    // Marks the block; false when it was marked already.
    bool Visit(std::int32_t offset);

private:
    std::int64_t Number(std::int32_t offset) const;

    const TBlobFile& file_;
    std::int64_t firstWord_ = 0;  // the block number of words_[0]'s first bit, over 64
    // The marks of a short chain (most values take a block or two) stay in the walk's frame: a
    // delete checks the chains of every record it removes, and took a heap block for each.
    alignas(std::uint64_t) std::array<std::byte, 128> inline_;
    std::pmr::monotonic_buffer_resource arena_{inline_.data(), inline_.size()};
    std::pmr::vector<std::uint64_t> words_{&arena_};
};

}  // namespace koralind::engine

// The index file handler: opening, the header page and its index operations, and the locks.
// The page cache is in index_page_cache.cpp; the header layout is documented atop
// index_header.cpp.

#include "engine/index/index_file.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/base/engine_heap.h"
#include "engine/base/engine_settings.h"
#include "engine/format/index_header_check.h"
#include "engine/format/scrambler.h"

namespace koralind::engine {
namespace {

void PauseBetweenAttempts() {
    std::this_thread::sleep_for(
        std::chrono::milliseconds(CurrentEngineSettings().structuralLockWaitMs));
}

std::uint16_t DrawReaderId() {
    // One generator per thread, so drawing needs no lock.
    thread_local std::minstd_rand generator{std::random_device{}()};
    const auto id = static_cast<std::uint16_t>(generator() % (kMaxIndexReaderId + 1));
    // The remainder runs from 0 to kMaxIndexReaderId. 0 becomes 1, so LockReader does not lock the
    // byte at kIndexReaderLockTop itself.
    return id == 0 ? 1 : id;
}

}  // namespace

TIndexFile::TIndexFile(TIndexFileOwner* table) : table_(table), pool_(this) {
    GrowIoBuffer(kInitialBufferSize, kBufferGranularity, readBuffer_, readBufferSize_);
    GrowIoBuffer(kInitialBufferSize, kBufferGranularity, writeBuffer_, writeBufferSize_);
    for (TSlotCache& cache : caches_) cache.pages.SetCapacity(kCacheRoom);
}

TIndexFile::~TIndexFile() {
    Close();
    ReleaseIoBuffer(readBuffer_, readBufferSize_);
    ReleaseIoBuffer(writeBuffer_, writeBufferSize_);
}

void TIndexFile::RaiseError(int code) const {
    // Takes the positive error constant; the statuses tested elsewhere in these methods are
    // negative already and go to Raise directly.
    Raise(-code);
}

void TIndexFile::Open() {
    // A file that is already open only has its header read again. If that fails it is closed, even
    // though it was open before the call.
    if (!IsOpen()) TFileHandler::Open();
    try {
        ReadHeader();
    } catch (...) {
        Close();
        throw;
    }
}

void TIndexFile::Close() {
    DiscardAll();
    // A waiting cut belongs to the file being closed and must not reach the next one opened here.
    pendingCut_ = -1;
    TFileHandler::Close();
}

void TIndexFile::CreateFile() {
    DiscardAll();
    pendingCut_ = -1;
    TFileHandler::CreateFile();
    header_ = TIndexHeader::NewFile();
    // Counted up wherever the descriptors in memory are replaced or edited, so that what was
    // decoded from them can be recognised as outdated.
    ++descriptorGeneration_;
}

void TIndexFile::ScrambleIfNeeded(std::uint8_t* image, bool scramble) const {
    if (!table_->TableScrambled()) return;
    if (scramble) {
        ScrambleBuffer(image, kIndexPageSize, CurrentEngineSettings().dataSeed);
    } else {
        UnscrambleBuffer(image, kIndexPageSize, CurrentEngineSettings().dataSeed);
    }
}

void TIndexFile::ReadPage(std::int32_t offset, bool allowShortRead) {
    std::int64_t read = 0;
    {
        // Seek and read share one section, so that the file position is not moved between them.
        FileHandlerSection section(*this);
        Seek(offset, 0);
        read = Read(readBuffer_, kIndexPageSize, allowShortRead);
    }
    // The buffer is reused, so a short read would otherwise leave bytes of an earlier page behind
    // the new ones.
    std::fill(readBuffer_ + std::max<std::int64_t>(read, 0), readBuffer_ + kIndexPageSize, 0);
    ScrambleIfNeeded(readBuffer_, false);
}

void TIndexFile::CheckSecondaryCount() {
    if (header_.SecondaryCount() > kMaxSecondaryIndexes) RaiseError(errHeaderCorrupt);
}

// A file cut inside its header page is a damaged index file, not a failed read.
void TIndexFile::ReadHeader() {
    if (GetFileSize() < kIndexPageSize) RaiseError(errHeaderCorrupt);
    ReadPage(0, false);
    header_.TakeOverImage(ReadBuffer());
    ++descriptorGeneration_;
    CheckSecondaryCount();
}

void TIndexFile::WriteHeader(bool force) {
    // Stands before the early return: a waiting cut is due even when the header has no changes.
    MakePendingCut();
    if (!force && !header_.Modified()) return;
    header_.PrepareForWrite();
    std::copy(header_.Image().begin(), header_.Image().end(), writeBuffer_);
    // Only the copy is scrambled; the header in memory stays readable.
    ScrambleIfNeeded(writeBuffer_, true);
    {
        FileHandlerSection section(*this);
        Seek(0, 0);
        Write(writeBuffer_, kIndexPageSize);
    }
    // Not reached if the write throws, so the header still counts as modified and the next call
    // writes it again.
    header_.SetModified(false);
}

bool TIndexFile::HeaderChanged() {
    ReadPage(0, false);
    // The whole page is read for this one comparison, so on a difference it can become the new
    // header at once. Cached tree pages are not dropped here.
    if (GetI32(ReadBuffer(), 0) == header_.ChangeCounter()) return false;
    header_.TakeOverImage(ReadBuffer());
    ++descriptorGeneration_;
    CheckSecondaryCount();
    return true;
}

void TIndexFile::BumpChangeCounter() {
    header_.BumpChangeCounter();
    table_->MarkTableModified();
}

void TIndexFile::Reset() {
    DiscardAll();
    {
        FileHandlerSection section(*this);
        Seek(kFirstTreePage, 0);
        Write(nullptr, 0);
    }
    header_.ResetTrees();
    ++descriptorGeneration_;
}

void TIndexFile::SetPrimaryIndex(const TIndexDefinition& definition) {
    // A refusal raises before the cache and the generation are touched.
    if (int status = header_.SetPrimaryIndex(definition, table_->TableFields()); status < 0)
        Raise(status);
    DiscardSlot(kPrimaryIndex);
    ++descriptorGeneration_;
}

void TIndexFile::AddSecondaryIndex(const TIndexDefinition& definition) {
    if (int status = header_.AddSecondaryIndex(definition, table_->TableFields()); status < 0)
        Raise(status);
    // The new index takes the last slot, so the count after adding is its slot number.
    DiscardSlot(header_.SecondaryCount());
    ++descriptorGeneration_;
}

void TIndexFile::StoreDescriptor(int slot, const TIndexDefinition& definition) {
    header_.StoreDescriptor(slot, definition);
    DiscardSlot(slot);
    ++descriptorGeneration_;
}

void TIndexFile::SetIndexNameAndFields(int slot, const TIndexDefinition& definition) {
    header_.SetIndexNameAndFields(slot, definition);
    ++descriptorGeneration_;
}

void TIndexFile::DeleteIndex(int slot, bool remove) {
    // Taken before the header drops the slot. The limit keeps the loop below within the permitted
    // slots even if the count is too large.
    const int last = std::min(header_.SecondaryCount(), kMaxSecondaryIndexes);
    if (slot == kPrimaryIndex) {
        DiscardSlot(kPrimaryIndex);
    } else if (remove && slot >= 1 && slot <= last) {
        // The removed index's pages belong to no tree any more; the caches of the later slots
        // move down with their descriptors.
        DiscardSlot(slot);
        // Runs upwards so that each target is already free: with four secondary indexes, removing
        // 2 moves 3 to 2, then 4 to 3.
        for (int from = slot + 1; from <= last; ++from) MoveSlotCache(from, from - 1);
    }
    header_.DeleteIndex(slot, remove);
    ++descriptorGeneration_;
}

void TIndexFile::TakeBackNewIndex(int slot, const TIndexHeader& before) {
    DiscardSlot(slot);
    header_ = before;
    // The saved copy may say it is unmodified although the file could hold the newer header, so it
    // is marked for writing.
    header_.SetModified(true);
    ++descriptorGeneration_;
}

void TIndexFile::CutBack(std::int64_t fileSize) {
    // Kept in the field first: if cutting throws, the next WriteHeader tries again.
    pendingCut_ = fileSize;
    MakePendingCut();
}

void TIndexFile::MakePendingCut() {
    if (pendingCut_ < 0) return;
    // The cut stops at NextFreePage, so pages in use survive: a cut to 40,960 with the next free
    // page at 49,152 keeps 49,152 bytes.
    const std::int64_t kept = std::max<std::int64_t>(pendingCut_, header_.NextFreePage());
    if (GetFileSize() > kept) TruncateAt(kept);
    pendingCut_ = -1;
}

void TIndexFile::ClearDescriptor(int slot) {
    header_.ClearDescriptor(slot);
    ++descriptorGeneration_;
    DiscardSlot(slot);
}

void TIndexFile::CheckHeader() const {
    if (int status = CheckIndexHeader(header_, table_->TableFields()); status < 0) Raise(status);
}

// A verification works on a copy: the repair rules change the header as they go, and the
// header in memory would be written back at the next write or close.
void TIndexFile::RepairHeader(TDataCursor* cursor, bool verifyOnly) {
    const TRepairLog log = [&](const std::string& message) { table_->LogRepair(cursor, message); };
    if (verifyOnly) {
        TIndexHeader copy = header_;
        RepairIndexHeader(copy, table_->TableFields(), true, log);
        return;
    }
    // Cached pages were read under descriptors that the repair may change.
    DiscardAll();
    ++descriptorGeneration_;
    RepairIndexHeader(header_, table_->TableFields(), false, log);
}

TIndexShape TIndexFile::Shape(int index) const {
    const TIndexDescriptor descriptor = header_.Descriptor(index);
    const TIndexShape shape{descriptor.KeyLength, descriptor.Unique, descriptor.Compression};
    // Key length and flags come from the file, so a bad combination is refused before a caller can
    // work with it.
    if (!shape.IsValid()) RaiseError(errHeaderCorrupt);
    return shape;
}

TIndexKeyOrder TIndexFile::KeyOrder(int index) const {
    TIndexKeyOrder order;
    if (int status = order.Build(index, header_.Descriptor(index), table_->TableFields(),
                                 table_->LanguageID(), table_->SortID());
        status < 0)
        Raise(status);
    return order;
}

bool TIndexFile::LockWriter() {
    const int attempts = CurrentEngineSettings().structuralLockAttempts;
    // The first try is made at once, so N attempts pause at most N - 1 times; a setting of 0 fails
    // without trying.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) PauseBetweenAttempts();
        if (LockRegion(kIndexWriterLockStart, kIndexWriterLockLength, true)) return true;
    }
    return false;
}

bool TIndexFile::UnlockWriter() {
    return LockRegion(kIndexWriterLockStart, kIndexWriterLockLength, false);
}

bool TIndexFile::LockReader(std::uint16_t& id) {
    const int attempts = CurrentEngineSettings().structuralLockAttempts;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) PauseBetweenAttempts();
        // Each attempt draws afresh, so a clash with another reader is unlikely to repeat. Id 5
        // locks the single byte at kIndexReaderLockTop - 5. On success the caller must keep the id
        // for UnlockReader; on failure it is only the last draw and holds no lock.
        id = DrawReaderId();
        if (LockRegion(kIndexReaderLockTop - id, 1, true)) return true;
    }
    return false;
}

bool TIndexFile::UnlockReader(std::uint16_t id) {
    return LockRegion(kIndexReaderLockTop - id, 1, false);
}

}  // namespace koralind::engine

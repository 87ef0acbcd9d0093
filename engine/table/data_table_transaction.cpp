// The write-back, discard and flush of a table's buffers. Inside a transaction
// (table_transaction.cpp) WriteBuffers moves the cached change counters, so that the headers
// written at commit carry new ones, and writes nothing but a large transaction's new BLOB blocks.

#include <algorithm>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/base/engine_settings.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "engine/table/data_table.h"
#include "engine/table/journaled_write_back.h"

namespace koralind::engine {
// ---- buffers -------------------------------------------------------------------------------

void TDataTable::WriteBuffers(WriteBackOptions options) {
    filterResults_.Forget();
    if (readOnly_ || !filesOpen_) return;
    if (transaction_.Active()) {
        dataFile_->BumpChangeCounter();
        indexFile_->BumpChangeCounter();
        if (BlobInUse()) blobFile_->BumpChangeCounter();
        modified_ = true;
        transaction_.NoteChange();
        SpillTransactionGrowth();
        return;
    }
    WriteBackFiles(options);
}

std::vector<TFileHandler*> TDataTable::JournaledHandlers() const {
    std::vector<TFileHandler*> handlers = {dataFile_.get(), indexFile_.get()};
    if (BlobInUse()) handlers.push_back(blobFile_.get());
    return handlers;
}

// A transaction that stores many BLOB values would hold every block it appends until its
// commit. Past the budget, the blocks appended beyond the BLOB file's size at the first such
// write go to the file at once, after a journal of the files' sizes then (synced first): a
// crash leaves it hot for the next writer to cut the growth off, a rollback cuts it off itself,
// and the commit's journal takes it over with those sizes. Nothing within them is written and
// no header is, so other processes go on reading the table as committed; its BLOB header check
// does not look at the file's length. Records and index pages stay in memory: an opener checks
// the data file's length against its header.
void TDataTable::SpillTransactionGrowth() {
    if (!BlobInUse() || inMemory_ || temporary_ || filesReadOnly_) return;
    const std::int64_t held = std::int64_t{blobFile_->CachedBlockCount()} * blobFile_->BlockSize();
    // Blocks changed within the committed file (freed by deletes, rewritten values) cannot go
    // ahead: counted again, they would make every later post walk the whole cache for nothing.
    blobBytesKeptBySpill_ = std::min(blobBytesKeptBySpill_, held);
    if (held - blobBytesKeptBySpill_ <= CurrentEngineSettings().transactionBlobBytesInMemory) return;
    const std::vector<TFileHandler*> handlers = JournaledHandlers();
    const std::int64_t committedBlobSize =
        growthJournal_ ? growthJournal_->OldSize(handlers.size() - 1) : blobFile_->GetFileSize();
    if (!blobFile_->CachesBlocksFrom(committedBlobSize)) {
        blobBytesKeptBySpill_ = held;
        return;
    }
    if (!growthJournal_) {
        std::vector<std::string> names;
        std::vector<std::int64_t> sizes;
        for (TFileHandler* handler : handlers) {
            names.push_back(handler->FileName());
            sizes.push_back(handler->GetFileSize());
        }
        auto journal = std::make_unique<TRollbackJournal>(
            TRollbackJournal::PathFor(dataFile_->FileName()), std::move(names), std::move(sizes),
            std::string());
        journal->Sync();
        growthJournal_ = std::move(journal);
    }
    blobFile_->WriteBlocks(committedBlobSize);
    blobFile_->TrimCache();
    blobBytesKeptBySpill_ = std::int64_t{blobFile_->CachedBlockCount()} * blobFile_->BlockSize();
}

void TDataTable::RollBackTransactionGrowth() {
    if (!growthJournal_) return;
    const std::unique_ptr<TRollbackJournal> journal = std::move(growthJournal_);
    journal->RollBack();
}

// A disk table's write-back is all-or-nothing across its files (see WriteBackThroughJournal);
// files written through are synced at every write, so their journal must be synced first too.
void TDataTable::WriteBackFiles(WriteBackOptions options) {
    const auto writeBack = [&] { WriteBackFilesInPlace(options); };
    // A temporary table does not outlive its process, so no crash can leave it half written.
    if (inMemory_ || temporary_) return writeBack();
    const std::vector<TFileHandler*> handlers = JournaledHandlers();
    try {
        TJournaledWriteBackOptions options;
        options.Durable = transaction_.DurableWriteBack() || Session().ForceBufferFlush;
        options.KeepJournal = transaction_.KeepsJournal();
        options.Group = directory_.JournalGroup();
        if (growthJournal_) {
            for (std::size_t n = 0; n < handlers.size(); ++n)
                options.OldSizes.push_back(growthJournal_->OldSize(n));
            // Closed, it stays hot until the write-back's own journal is written over it.
            growthJournal_.reset();
        }
        WriteBackThroughJournal(handlers, options, writeBack);
    } catch (...) {
        // The files are as before the write-back again (or a hot journal will make them so),
        // while the caches took its writes as made: written later, they would leave a table
        // made half of each. What the failed write-back held is lost, as a failed commit's is.
        try {
            DiscardBuffers({.Trim = true, .RereadHeaders = true});
        } catch (...) {
            // The write-back's failure is the one to report.
        }
        throw;
    }
}

void TDataTable::WriteBackFilesInPlace(WriteBackOptions options) {
    dataFile_->FlushRecords();
    dataFile_->WriteHeader(options.ForceDataHeader);
    dataFile_->WriteDescriptors();
    if (options.Trim) dataFile_->TrimCache();
    indexFile_->WritePages();
    indexFile_->WriteHeader(options.ForceIndexHeader);
    if (options.Trim) indexFile_->TrimCaches(true);
    if (BlobInUse()) {
        blobFile_->WriteBlocks();
        blobFile_->WriteHeader(options.ForceBlobHeader);
        if (options.Trim) blobFile_->TrimCache();
    }
}

void TDataTable::DiscardBuffers(DiscardOptions options) {
    filterResults_.Forget();
    if (!filesOpen_) return;
    dataFile_->ClearCache();
    if (options.Trim) dataFile_->TrimCache();
    indexFile_->DiscardPages(true);
    if (options.Trim) indexFile_->TrimCaches(true);
    if (BlobInUse()) {
        blobFile_->DiscardBlocks();
        if (options.Trim) blobFile_->TrimCache();
    }
    if (!options.RereadHeaders) return;
    dataFile_->ReadHeader();
    indexFile_->ReadHeader();
    if (BlobInUse()) blobFile_->ReadHeader();
    rereadHeaders_ = false;
    ResizeBitmaps();
}

// A durable journaled write-back has synced each file it wrote before its commit point; a
// second sync would only cost. The files of a write-back past the journal still need one.
void TDataTable::FlushUnjournaledBuffers() {
    if (inMemory_ || temporary_) FlushBuffers();
}

void TDataTable::FlushBuffers() {
    if (readOnly_ || !filesOpen_ || Session().ForceBufferFlush) return;
    dataFile_->Flush();
    indexFile_->Flush();
    if (BlobInUse()) blobFile_->Flush();
}

}  // namespace koralind::engine

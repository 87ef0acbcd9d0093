#include "engine/table/journaled_write_back.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/base/engine_heap.h"
#include "engine/io/differing_runs.h"
#include "engine/io/file_handler.h"
#include "engine/io/rollback_journal.h"
#include "engine/table/journal_group.h"

namespace koralind::engine {

namespace {

// Old bytes are read and journaled, and spilled writes read back, in pieces of this size, so
// that cutting a large file holds no more than this in memory.
constexpr std::int64_t kImageChunk = 1 << 18;
constexpr std::int64_t kHeldGranularity = 1 << 16;

// One write-back's journal and the in-place writes it holds back until the journal is sealed.
// The journal is started by the first write, before any byte reaches a file.
class JournaledWrites {
public:
    JournaledWrites(std::span<TFileHandler* const> handlers, std::string journalPath,
                    std::string superJournal, std::int64_t heldInMemoryLimit,
                    const std::vector<std::int64_t>& oldSizes)
        : handlers_(handlers),
          journalPath_(std::move(journalPath)),
          superJournal_(std::move(superJournal)),
          heldInMemoryLimit_(heldInMemoryLimit),
          files_(handlers.size()) {
        for (std::size_t n = 0; n < handlers.size(); ++n) {
            files_[n].capture.owner = this;
            files_[n].capture.file = n;
            files_[n].oldSize = oldSizes.empty() ? handlers[n]->GetFileSize() : oldSizes[n];
        }
    }

    ~JournaledWrites() {
        CloseSpill();
        ReleaseIoBuffer(chunk_, chunkSize_);
        ReleaseIoBuffer(held_, heldAllocated_);
    }
    JournaledWrites(const JournaledWrites&) = delete;
    JournaledWrites& operator=(const JournaledWrites&) = delete;

    // Sets each handler's capture for the scope; on every way out the handlers write again.
    class Capturing {
    public:
        explicit Capturing(JournaledWrites& writes) : writes_(writes) {
            for (std::size_t n = 0; n < writes_.handlers_.size(); ++n)
                writes_.handlers_[n]->SetWriteCapture(&writes_.files_[n].capture);
        }
        ~Capturing() {
            for (TFileHandler* handler : writes_.handlers_) handler->SetWriteCapture(nullptr);
        }
        Capturing(const Capturing&) = delete;
        Capturing& operator=(const Capturing&) = delete;

    private:
        JournaledWrites& writes_;
    };

    // Writes the journal's start: at the first write captured, or before any, over the journal
    // of an earlier growth.
    void Start() {
        if (journal_ != nullptr) return;
        std::vector<std::string> names;
        std::vector<std::int64_t> sizes;
        for (std::size_t n = 0; n < handlers_.size(); ++n) {
            names.push_back(handlers_[n]->FileName());
            sizes.push_back(files_[n].oldSize);
        }
        journal_ = std::make_unique<TRollbackJournal>(journalPath_, std::move(names),
                                                      std::move(sizes), superJournal_);
    }

    bool Started() const { return journal_ != nullptr; }
    std::unique_ptr<TRollbackJournal> TakeJournal() { return std::move(journal_); }

    void Seal(bool durable) { journal_->Seal(durable); }

    void MakeHeldWrites() {
        MakeMarkFirst();
        for (std::size_t n = 0; n < handlers_.size(); ++n) {
            for (const Held& write : files_[n].held) MakeHeldWrite(n, write);
            files_[n].held = {};
        }
        CloseSpill();
    }

    // After a failure: the files as they were at the start, the journal gone. When that fails
    // too the journal stays hot for the next writer; the first failure is the one reported.
    void PutBack() noexcept {
        CloseSpill();
        try {
            if (journal_ != nullptr) {
                journal_->RollBack();
            } else {
                TRollbackJournal::RollBackHot(journalPath_);
            }
        } catch (...) {
        }
        journal_.reset();
    }

private:
    // A write held for later: its length bytes at heldAt in the held bytes, or at spilledAt in
    // the spill file; or only the parts of it that change the file, their bytes one after
    // another at heldAt; or a truncation at offset.
    struct Held {
        std::int64_t offset = 0;
        std::int64_t heldAt = -1;
        std::int64_t length = 0;
        std::int64_t spilledAt = -1;
        bool truncation = false;
        std::vector<TWriteSpan> changedParts;
    };

    void MakeHeldWrite(std::size_t file, const Held& write) {
        if (write.truncation) {
            handlers_[file]->TruncateAt(write.offset);
        } else if (!write.changedParts.empty()) {
            MakeChangedParts(file, write);
        } else if (write.spilledAt < 0) {
            handlers_[file]->WriteAt(write.offset, held_ + write.heldAt, write.length);
        } else {
            for (std::int64_t done = 0; done < write.length; done += kImageChunk) {
                const std::span<std::uint8_t> chunk = ChunkBytes(write.length - done);
                const auto size = static_cast<std::int64_t>(chunk.size());
                spill_.ReadAt(write.spilledAt + done, chunk.data(), size);
                handlers_[file]->WriteAt(write.offset + done, chunk.data(), size);
            }
        }
    }

    // The write made whole again from the file's bytes, which the writer put back unchanged
    // (held writes are made in order, so they are the bytes the writer saw), and its changed
    // parts: a chunk at a time, so that it costs one read and one write per chunk, not a call
    // per part.
    void MakeChangedParts(std::size_t file, const Held& write) {
        auto part = write.changedParts.begin();
        const std::uint8_t* partBytes = held_ + write.heldAt;
        for (std::int64_t done = 0; done < write.length; done += kImageChunk) {
            const std::span<std::uint8_t> chunk = ChunkBytes(write.length - done);
            const auto size = static_cast<std::int64_t>(chunk.size());
            handlers_[file]->ReadAt(write.offset + done, chunk.data(), size);
            for (; part != write.changedParts.end() && part->At < done + size; ++part) {
                const std::int64_t from = std::max(part->At, done);
                const std::int64_t to = std::min(part->At + part->Count, done + size);
                std::memcpy(chunk.data() + (from - done), partBytes + (from - part->At),
                            static_cast<std::size_t>(to - from));
                if (part->At + part->Count > done + size) break;
                partBytes += part->Count;
            }
            handlers_[file]->WriteAt(write.offset + done, chunk.data(), size);
        }
    }

    static bool Overlap(const Held& a, const Held& b) {
        const auto end = [](const Held& write) { return write.offset + write.length; };
        if (a.truncation) return end(b) > a.offset;
        if (b.truncation) return end(a) > b.offset;
        return a.offset < end(b) && b.offset < end(a);
    }

    // A reader of another process that finds a table's change counters as it last saw them
    // takes the table for unchanged and reads its records in place, never looking for a
    // journal: had a record been written before any header, a writer that died in between
    // would leave it half a write-back to read. So the first write made in place moves a
    // counter, and a reader that comes after a death there sees a change and rolls the journal
    // back first. Every table file keeps its counter in its first bytes, and a header written
    // always moves it: the last held write to the start of the first file that has one is made
    // before all others, and again in its turn only when another write of its file reaches its
    // bytes (the order of writes to separate bytes does not matter). A write-back that writes
    // no header moves no counter; readers would not see it even once it went through.
    void MakeMarkFirst() {
        for (std::size_t n = 0; n < handlers_.size(); ++n) {
            std::vector<Held>& held = files_[n].held;
            const auto mark = std::find_if(held.rbegin(), held.rend(), [](const Held& write) {
                return !write.truncation && write.offset == 0;
            });
            if (mark == held.rend()) continue;
            MakeHeldWrite(n, *mark);
            const bool overlapped = std::any_of(held.begin(), held.end(), [&](const Held& other) {
                return &other != &*mark && Overlap(other, *mark);
            });
            if (!overlapped) held.erase(std::next(mark).base());
            return;
        }
    }

    class FileCapture final : public TWriteCapture {
    public:
        bool KeepWrite(std::int64_t offset, const std::uint8_t* bytes, std::int64_t count,
                       const std::span<const TWriteSpan>* changed) override {
            return owner->KeepWrite(file, offset, bytes, count, changed);
        }
        void KeepTruncate(std::int64_t size) override { owner->KeepTruncate(file, size); }

        JournaledWrites* owner = nullptr;
        std::size_t file = 0;
    };

    struct File {
        FileCapture capture;
        std::int64_t oldSize = 0;
        bool truncated = false;  // from then on every write is held, to keep their order
        std::vector<Held> held;
    };

    void SaveOldBytes(std::size_t file, std::int64_t offset, std::int64_t end) {
        for (std::int64_t at = offset; at < end; at += kImageChunk) {
            const std::span<std::uint8_t> bytes = ChunkBytes(end - at);
            handlers_[file]->ReadAt(at, bytes.data(), static_cast<std::int64_t>(bytes.size()));
            journal_->SaveImage(file, at, bytes);
        }
    }

    // The old bytes of a write at offset (bytes from there on) that lie before end and that the
    // write changes: only those are needed to undo it, since a byte written back as it was is
    // the same either way. Where changed is given, only its parts are looked at. The old bytes
    // are read a chunk at a time, as a whole write's would be; parts close together go to the
    // journal as one image, which costs less than an image's head for each.
    void SaveOverwrittenBytes(std::size_t file, std::int64_t offset, std::int64_t end,
                              const std::uint8_t* bytes,
                              const std::span<const TWriteSpan>* changed) {
        const TWriteSpan whole{0, end - offset};
        const std::span<const TWriteSpan> parts =
            changed != nullptr ? *changed : std::span<const TWriteSpan>(&whole, 1);
        auto part = parts.begin();
        for (std::int64_t at = offset; at < end && part != parts.end(); at += kImageChunk) {
            const std::int64_t chunkEnd = std::min(at + kImageChunk, end);
            while (part != parts.end() && offset + part->At + part->Count <= at) ++part;
            if (part == parts.end() || offset + part->At >= chunkEnd) continue;
            const std::span<std::uint8_t> old = ChunkBytes(chunkEnd - at);
            handlers_[file]->ReadAt(at, old.data(), chunkEnd - at);
            for (auto in = part; in != parts.end() && offset + in->At < chunkEnd; ++in) {
                const std::int64_t from = std::max(offset + in->At, at);
                const std::int64_t to = std::min(offset + in->At + in->Count, chunkEnd);
                if (to <= from) continue;
                const std::span<const std::uint8_t> before = old.subspan(
                    static_cast<std::size_t>(from - at), static_cast<std::size_t>(to - from));
                const std::span<const std::uint8_t> after(bytes + (from - offset), before.size());
                ForEachDifferingRun(before, after, TRollbackJournal::kImageHeadSize,
                                    [&](std::size_t runAt, std::size_t count) {
                                        journal_->SaveImage(file,
                                                            from + static_cast<std::int64_t>(runAt),
                                                            before.subspan(runAt, count));
                                    });
            }
        }
    }

    // A place for count bytes, at most a chunk, kept for the next write: it is filled by a
    // read at once. Old bytes are read into it while writes are captured, held bytes once they
    // are made.
    std::span<std::uint8_t> ChunkBytes(std::int64_t count) {
        const auto size = static_cast<std::size_t>(std::min(count, kImageChunk));
        GrowIoBuffer(static_cast<std::int64_t>(size), 1, chunk_, chunkSize_);
        return {chunk_, size};
    }

    // A write past the old size goes to the file now. A write reaching across the old size is
    // split, so that no write held for later covers bytes a later write makes at once.
    bool KeepWrite(std::size_t file, std::int64_t offset, const std::uint8_t* bytes,
                   std::int64_t count, const std::span<const TWriteSpan>* changed) {
        Start();
        File& state = files_[file];
        if (!state.truncated && offset >= state.oldSize) return false;
        const std::int64_t heldEnd =
            state.truncated ? offset + count : std::min(offset + count, state.oldSize);
        if (heldEnd < offset + count) {
            handlers_[file]->WriteAt(heldEnd, bytes + (heldEnd - offset), offset + count - heldEnd);
        }
        SaveOverwrittenBytes(file, offset, std::min(heldEnd, state.oldSize), bytes, changed);
        Hold(state, offset, bytes, heldEnd - offset, state.truncated ? nullptr : changed);
        return true;
    }

    // A write that changes a small part of what it covers holds just those parts; any other is
    // held whole, made from there with none of the file's bytes read back. Copying the whole of
    // a mostly unchanged run (a BLOB file's blocks freed by a delete change their headers alone)
    // cost more in fresh memory for the held bytes than reading the rest back when it is made.
    void Hold(File& state, std::int64_t offset, const std::uint8_t* bytes, std::int64_t count,
              const std::span<const TWriteSpan>* changed) {
        Held write{offset, -1, count, -1, false, {}};
        if (changed == nullptr || !HoldChangedParts(write, bytes, *changed)) {
            HoldWhole(write, bytes);
        }
        state.held.push_back(std::move(write));
    }

    void HoldWhole(Held& write, const std::uint8_t* bytes) {
        if (heldCount_ + write.length <= heldInMemoryLimit_) {
            write.heldAt = HoldBytes(bytes, write.length);
            return;
        }
        OpenSpill();
        write.spilledAt = spilled_;
        spill_.WriteAt(spilled_, bytes, write.length);
        spilled_ += write.length;
    }

    // A write that changes a small part of what it covers (a BLOB file's freed blocks change
    // their headers alone) keeps just those parts, when they are at most a quarter of it: they
    // are made by reading the rest back from the file, a chunk at a time.
    bool HoldChangedParts(Held& write, const std::uint8_t* bytes,
                          std::span<const TWriteSpan> changed) {
        const auto heldCount = [&](const TWriteSpan& part) {
            return std::clamp<std::int64_t>(write.length - part.At, 0, part.Count);
        };
        std::int64_t total = 0;
        for (const TWriteSpan& part : changed) total += heldCount(part);
        if (total == 0 || total * 4 > write.length || heldCount_ + total > heldInMemoryLimit_)
            return false;
        write.heldAt = heldCount_;
        for (const TWriteSpan& part : changed) {
            const std::int64_t count = heldCount(part);
            if (count == 0) continue;
            write.changedParts.push_back({part.At, count});
            HoldBytes(bytes + part.At, count);
        }
        return true;
    }

    // Appends bytes to the held bytes, which double as they fill up to the limit of what is
    // held in memory; answers where they went.
    std::int64_t HoldBytes(const std::uint8_t* bytes, std::int64_t count) {
        const std::int64_t at = heldCount_;
        if (at + count > heldAllocated_) {
            GrowIoBuffer(std::max(at + count, std::min(2 * heldAllocated_, heldInMemoryLimit_)),
                         kHeldGranularity, held_, heldAllocated_, heldInMemoryLimit_);
        }
        std::memcpy(held_ + at, bytes, static_cast<std::size_t>(count));
        heldCount_ = at + count;
        return at;
    }

    // The spill file is never synced: it only stands in for memory. One a killed writer left
    // is stale, since only the holder of the table's writer locks uses the name; it is emptied.
    void OpenSpill() {
        if (spill_.IsOpen()) return;
        spill_.SetFileName(TRollbackJournal::SpillPathFor(journalPath_));
        spill_.CreateFile();
    }

    void CloseSpill() noexcept {
        if (!spill_.IsOpen()) return;
        spill_.Close();
        try {
            RemoveJournalFile(spill_.FileName(), false);
        } catch (...) {
            // Left behind, it is emptied by the next write-back that spills.
        }
    }

    void KeepTruncate(std::size_t file, std::int64_t size) {
        Start();
        File& state = files_[file];
        SaveOldBytes(file, size, state.oldSize);
        state.truncated = true;
        state.held.push_back({size, -1, 0, -1, true, {}});
    }

    std::span<TFileHandler* const> handlers_;
    std::string journalPath_;
    std::string superJournal_;
    std::int64_t heldInMemoryLimit_;
    std::vector<File> files_;
    std::unique_ptr<TRollbackJournal> journal_;
    // The bytes of the writes held in memory, one after another.
    std::uint8_t* held_ = nullptr;
    std::int64_t heldAllocated_ = 0;
    std::int64_t heldCount_ = 0;
    std::uint8_t* chunk_ = nullptr;
    std::size_t chunkSize_ = 0;
    TFileHandler spill_;
    std::int64_t spilled_ = 0;
};

}  // namespace

void WriteBackThroughJournal(std::span<TFileHandler* const> handlers,
                             const TJournaledWriteBackOptions& options,
                             const std::function<void()>& writeBack) {
    const std::string journalPath = TRollbackJournal::PathFor(handlers.front()->FileName());
    TJournalGroup* group =
        options.Group != nullptr && options.Group->Covers(journalPath) ? options.Group : nullptr;
    const bool durable = options.Durable;
    JournaledWrites writes(handlers, journalPath,
                           group != nullptr ? group->SuperJournalPath() : std::string(),
                           options.HeldInMemoryLimit, options.OldSizes);
    try {
        // The journal of an earlier growth is replaced first: from then on this one cuts the
        // growth off, and it is the one the commit point removes.
        if (!options.OldSizes.empty()) writes.Start();
        {
            JournaledWrites::Capturing capturing(writes);
            writeBack();
        }
        if (!writes.Started()) return;
        if (group != nullptr) group->BeforeSeal();
        writes.Seal(durable || group != nullptr);
        writes.MakeHeldWrites();
        if (durable || group != nullptr) {
            for (TFileHandler* handler : handlers) {
                if (!handler->WriteThrough()) handler->StartFlush();
            }
            for (TFileHandler* handler : handlers) {
                if (!handler->WriteThrough()) handler->Flush();
            }
        }
    } catch (...) {
        writes.PutBack();
        throw;
    }
    std::unique_ptr<TRollbackJournal> journal = writes.TakeJournal();
    if (group != nullptr) {
        group->Keep(std::move(journal));
        return;
    }
    try {
        journal->Invalidate(durable, options.KeepJournal);
    } catch (...) {
        // Not committed: the files go back, or the journal stays hot for the next writer.
        try {
            journal->RollBack();
        } catch (...) {
        }
        throw;
    }
}

bool JournalExists(const std::string& dataFilePath) {
    return TRollbackJournal::IsHot(TRollbackJournal::PathFor(dataFilePath));
}

bool RollBackHotJournal(const std::string& dataFilePath) {
    return TRollbackJournal::RollBackHot(TRollbackJournal::PathFor(dataFilePath));
}

}  // namespace koralind::engine

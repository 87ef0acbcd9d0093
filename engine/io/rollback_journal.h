#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/io/file_handler.h"

namespace koralind::engine {

// A rollback journal for one all-or-nothing write-back over several files.
//
// Made before the write-back touches any file, it holds each file's size at that moment (and,
// for a commit over several tables, the path of their super-journal). Growth past those sizes
// may then reach the files at once: the sizes alone undo it. Every region about to be
// overwritten within the old sizes first has its bytes saved (SaveImage, written to the journal
// as they come, so that memory holds none of them). Seal ends the journal with a checksum over
// all of it (synced when durable); only then does the caller overwrite in place. Invalidate
// is the commit point: it removes the journal, or, when the commit need not be durable or its
// transaction goes on, zeroes its first byte and keeps the file for the table's next
// write-back.
//
// A journal found later ("hot": its writer died before the commit point) is rolled back by
// RollBackHot: a sealed one puts every saved region back and cuts each file to its old size; an
// unsealed one (the writer died before overwriting anything) only cuts the files. A sealed
// journal whose super-journal is gone belongs to a commit that was completed: it is only
// dropped. An invalidated journal is not hot: it stays as it is. The journal file itself is
// read, written and synced through the process's file list, so that every kind of shared file
// the list makes serves it.
class TRollbackJournal {
public:
    // The bytes an image takes in the journal besides the saved bytes: tag, file, offset, length.
    static constexpr std::size_t kImageHeadSize = 1 + 2 + 8 + 4;

    // Writes the journal's start at journalPath: the files, their old sizes and the
    // super-journal (empty: none), all of them in the journal's folder, where the journal names
    // them by their plain names (journal_names.h); 11010 for one outside it. Raises 9218 when
    // it cannot be written.
    TRollbackJournal(std::string journalPath, std::vector<std::string> files,
                     std::vector<std::int64_t> oldSizes, std::string superJournal);
    // Closes the journal file; a journal not invalidated stays behind, hot.
    ~TRollbackJournal();
    TRollbackJournal(const TRollbackJournal&) = delete;
    TRollbackJournal& operator=(const TRollbackJournal&) = delete;

    // Keeps the bytes file (its index in the list) holds at offset, before they are overwritten.
    // They must lie within the file's old size.
    void SaveImage(std::size_t file, std::int64_t offset, std::span<const std::uint8_t> bytes);
    // Ends the journal; with durable, synced before returning (its folder was synced when the
    // file was created). Raises 9218.
    void Seal(bool durable);
    // Syncs what was written so far: the files may then grow past their old sizes ahead of the
    // seal, and a crash still finds the sizes that cut the growth off.
    void Sync();
    // The commit point: without durable, or with keep, the journal's first byte is overwritten
    // with a zero (with durable, synced) and the file stays for the table's next journal;
    // otherwise, and for a journal larger than its buffer, the file is removed (with durable,
    // the removal is synced). Raises 9218 when that cannot be done; the journal then stays hot.
    void Invalidate(bool durable, bool keep = false);
    // Removes the journal file (with durable, the removal is synced): the end of a journal whose
    // commit point was another step, a super-journal's removal. Raises 9218 when it stays.
    void Remove(bool durable);
    // Puts the files back as they were when the journal was made, after a failure of this
    // process, and removes the journal; when that fails too, it stays for the next writer.
    void RollBack();

    std::int64_t OldSize(std::size_t file) const { return oldSizes_[file]; }
    const std::string& Path() const { return journalPath_; }

    // Rolls back the journal at journalPath, if there is one, and removes it. Answers whether a
    // journal was found. Raises 9217/9218 when the journal cannot be read or a file put back,
    // 8961 when it names a file outside its folder; the journal then stays, for the next writer
    // to try again (or the user to look at).
    static bool RollBackHot(const std::string& journalPath);
    // Whether a journal file lies at journalPath that is not an invalidated one: hot, or in use
    // by a live writer.
    static bool IsHot(const std::string& journalPath);
    // Removes the journal file at journalPath when it is an invalidated one. The caller holds
    // what keeps writers out (a table's header lock, or the table exclusively).
    static void DropIfInvalidated(const std::string& journalPath) noexcept;

    // The journal's name beside a table's data file: hidden, never taken for a table, and short
    // enough, with the spill file's suffix, for a file name whatever the table's name.
    static std::string PathFor(const std::string& dataFilePath);
    // The name of the file where a write-back keeps, beside its journal, the in-place writes it
    // holds beyond what it keeps in memory. RollBackHot removes one a dead writer left.
    static std::string SpillPathFor(const std::string& journalPath);

private:
    void Append(const void* bytes, std::size_t count);
    void RevokeInvalidation() noexcept;
    void Buffer(const std::uint8_t* data, std::size_t count);
    void WriteBuffered();

    std::string journalPath_;
    std::vector<std::int64_t> oldSizes_;
    TFileHandler file_;
    std::uint8_t* buffer_ = nullptr;
    std::size_t bufferAllocated_ = 0;
    std::size_t buffered_ = 0;
    std::int64_t written_ = 0;
    std::uint64_t checksum_;
    std::uint32_t images_ = 0;
    bool live_ = false;  // the journal file exists and is this journal's
};

// Whether a file of that name is on disk (the process's file list may remember a file another
// process, or the user, has removed since).
bool FileIsOnDisk(const std::string& path);

// Syncs the folder holding path, so that a file created or removed there stays so.
void SyncFolderOf(const std::string& path);

// Removes a journal file through the process's file list (nothing when it is gone already);
// with durable, the removal is synced. Raises 9218 when the file stays.
void RemoveJournalFile(const std::string& path, bool durable);

}  // namespace koralind::engine

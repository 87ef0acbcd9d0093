#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace koralind::engine {

// A rollback journal for one all-or-nothing write-back over several files. Before the files are
// changed in place, the bytes of every region about to be overwritten and each file's size go to
// the journal file (SaveRegion, then Seal, synced when the write-back is to be durable). Then the
// caller writes in place, and Invalidate removes the journal: that is the commit point. A journal
// found later ("hot": its writer died before the commit point) is rolled back by RollBackHot,
// which puts every saved region back and cuts each file to its old size, so the files hold
// exactly what they held before the interrupted write-back.
//
// The journal carries a checksum over all it holds: a journal torn by a crash before it was
// sealed whole is dropped, rightly, since no file is written in place before the seal.
class TRollbackJournal {
public:
    // The journal of the files (full paths), whose sizes are taken now. Nothing is written yet.
    TRollbackJournal(std::string journalPath, std::vector<std::string> files);
    ~TRollbackJournal();
    TRollbackJournal(const TRollbackJournal&) = delete;
    TRollbackJournal& operator=(const TRollbackJournal&) = delete;

    // Keeps the current bytes of file (its index in the list) from offset, length bytes, as far
    // as they lie within the file's old size; what lies beyond is undone by the size alone.
    void SaveRegion(std::size_t file, std::int64_t offset, std::int64_t length);

    // Writes the journal file; with durable, synced before returning. Raises 9218 on failure,
    // before any file was touched.
    void Seal(bool durable);

    // The commit point: the journal file is removed (with durable, the removal is synced).
    void Invalidate(bool durable);

    // The old size of file, taken when the journal was made.
    std::int64_t OldSize(std::size_t file) const { return oldSizes_[file]; }

    // Rolls back the journal at journalPath, if there is one, and removes it. Answers whether a
    // journal was found. Raises 9217/9218 when a file cannot be read or put back; the journal
    // then stays, for the next opener to try again.
    static bool RollBackHot(const std::string& journalPath);

    // The journal's name beside a table's data file: hidden, and never taken for a table.
    static std::string PathFor(const std::string& dataFilePath);

private:
    struct Region {
        std::uint16_t File = 0;
        std::int64_t Offset = 0;
        std::vector<std::uint8_t> Bytes;
    };

    std::string journalPath_;
    std::vector<std::string> files_;
    std::vector<std::int64_t> oldSizes_;
    std::vector<Region> regions_;
    std::vector<int> readers_;  // opened on first use, closed with the journal
    bool sealed_ = false;
};

}  // namespace koralind::engine

#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace koralind::engine {

class TFileHandler;
class TJournalGroup;

// Makes one write-back of a table's files all-or-nothing. writeBack runs with the handlers'
// writes going to a capture: what grows a file past its size at the start goes to the file at
// once (the journal's old sizes undo it); what overwrites bytes within that size first has the
// old bytes it changes written to the table's rollback journal (a byte written back as it was
// needs none) and is held until the end. Then the journal
// is sealed (synced when durable), the held writes are made (a header first, so that other
// processes see a change once any byte in place has changed), the files are synced (when
// durable and not written through), and the journal is invalidated: the commit point. Inside a
// group the journal is handed to the group instead, whose super-journal is the commit point of all
// its tables. A failure puts the files back at once and raises; a crash leaves a hot journal.
struct TJournaledWriteBackOptions {
    // Synced before the commit point (the journal before any in-place write, then the files).
    bool Durable = false;
    // The journal file stays for the next write-back (invalidated) even when durable, instead of
    // being removed: for a transaction that goes on, whose next commit writes its journal over
    // this one. A write-back that need not be durable keeps it anyway.
    bool KeepJournal = false;
    // The commit over several tables this write-back belongs to; nil for one of its own.
    TJournalGroup* Group = nullptr;
    // In-place writes held beyond this many bytes wait in a spill file beside the journal (never
    // synced, removed at the end) rather than in memory.
    std::int64_t HeldInMemoryLimit = 4 << 20;
    // The sizes the files had before an earlier growth that a journal at the table's journal
    // path already covers (see TDataTable::SpillTransactionGrowth), one per handler; this
    // write-back's journal replaces that one and cuts the files back to them. Empty: the
    // files' sizes at the start of this write-back.
    std::vector<std::int64_t> OldSizes;
};

void WriteBackThroughJournal(std::span<TFileHandler* const> handlers,
                             const TJournaledWriteBackOptions& options,
                             const std::function<void()>& writeBack);

// Rolls back the journal of the table whose data file is dataFilePath, if one was left by a
// writer that died: the caller holds the writer locks (or the table exclusively). Answers
// whether a journal was found (and the files may have changed).
bool RollBackHotJournal(const std::string& dataFilePath);

// Whether a journal lies beside the table's data file (hot or in use by a live writer); the
// invalidated journal a commit keeps there is none.
bool JournalExists(const std::string& dataFilePath);

}  // namespace koralind::engine

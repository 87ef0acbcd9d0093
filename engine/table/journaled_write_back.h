#pragma once

#include <functional>
#include <span>
#include <string>

namespace koralind::engine {

class TFileHandler;

// Makes one write-back of a table's files all-or-nothing. writeBack runs with the handlers'
// writes kept instead of made; then the bytes they will overwrite and the files' sizes go to
// the table's rollback journal (synced first when durable), the writes are made, the files are
// synced (when durable and not written through), and the journal is removed: the commit point.
// A write that fails puts the files back at once and raises; a crash leaves a hot journal.
void WriteBackThroughJournal(std::span<TFileHandler* const> handlers, bool durable,
                             const std::function<void()>& writeBack);

// Rolls back the journal of the table whose data file is dataFilePath, if one was left by a
// writer that died: the caller holds the writer locks (or the table exclusively). Answers
// whether the files were put back.
bool RollBackHotJournal(const std::string& dataFilePath);

// Whether a journal lies beside the table's data file (hot or in use by a live writer).
bool JournalExists(const std::string& dataFilePath);

}  // namespace koralind::engine

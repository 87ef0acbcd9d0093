#pragma once

#include <string>

namespace koralind::engine {

class TDataCursor;

// What the index and BLOB files of a table both need of the shared table that owns them. The
// table implements it; the cursor is passed through untouched, so the files never need to know
// it.
class TTableFileOwner {
public:
    virtual ~TTableFileOwner() = default;

    // Run on a cache miss. Unless the session's strict change detection is on (the check then
    // ran when the operation started) and unless the operation already holds one of the table's
    // locks, takes the reader locks and compares the files' change counters; when another
    // process changed the table, everything the file cached has been dropped and the answer is
    // true: the caller starts over.
    virtual bool TableChanged(TDataCursor* cursor) = 0;
    // A transaction holds the table's header lock: nothing is written back until it commits.
    virtual bool TransactionHoldsHeaderLock() const = 0;
    // The table is open for this process alone.
    virtual bool TableExclusive() const = 0;
    // The table's modified flag: set whenever a file of the table is written.
    virtual bool TableModified() const = 0;
    virtual void MarkTableModified() = 0;
    virtual bool TableScrambled() const = 0;
    // One finding of a header check or repair, for the cursor's repair log.
    virtual void LogRepair(TDataCursor* cursor, const std::string& message) = 0;
};

}  // namespace koralind::engine

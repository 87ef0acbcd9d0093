#pragma once

#include <string>

namespace koralind::engine {

class TDataCursor;

// What a BLOB file needs of the shared table that owns it. The table implements it; the cursor
// is passed through untouched, so the BLOB file never needs to know it.
class TBlobFileOwner {
public:
    virtual ~TBlobFileOwner() = default;

    // Run on a cache miss. Unless the session's strict change detection is on (the check then
    // ran when the operation started), compares the files' change counters; when another
    // process changed the table, every cached block of this file has been dropped
    // (TBlobFile::DiscardBlocks) and the answer is true: the caller starts over.
    virtual bool TableChanged(TDataCursor* cursor) = 0;
    // A transaction holds the table's header lock: nothing is written back until it commits.
    virtual bool TransactionHoldsHeaderLock() const = 0;
    virtual bool TableExclusive() const = 0;
    // The table's modified flag: set whenever a file of the table is written.
    virtual bool TableModified() const = 0;
    virtual void MarkTableModified() = 0;
    virtual bool TableScrambled() const = 0;
    // The cursor runs a verification or repair: faults are logged instead of raised.
    virtual bool CursorRepairing(TDataCursor* cursor) const = 0;
    virtual void LogRepair(TDataCursor* cursor, const std::string& message) = 0;
};

}  // namespace koralind::engine

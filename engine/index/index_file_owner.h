#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/format/field_descriptor.h"

namespace koralind::engine {

class TDataCursor;

// What an index file needs of the shared table that owns it. The table implements it; the cursor
// is passed through untouched, so the index file never needs to know it.
class TIndexFileOwner {
public:
    virtual ~TIndexFileOwner() = default;

    // Run on a page cache miss. Unless the session's strict change detection is on (the check
    // then ran when the operation started) and unless the operation already holds one of the
    // table's locks, takes the reader locks and compares the files' change counters; when
    // another process changed the table, every cached page has been dropped
    // (TIndexFile::DiscardPages) and the answer is true: the caller starts over from the root.
    virtual bool TableChanged(TDataCursor* cursor) = 0;
    // A transaction holds the table's header lock: nothing is written back until it commits.
    virtual bool TransactionHoldsHeaderLock() const = 0;
    // The table is open for this process alone.
    virtual bool TableExclusive() const = 0;
    // The table's modified flag: set whenever a file of the table is written.
    virtual bool TableModified() const = 0;
    virtual void MarkTableModified() = 0;
    virtual bool TableScrambled() const = 0;
    // The language and sort order the table's keys collate in.
    virtual std::uint16_t LanguageID() const = 0;
    virtual std::uint16_t SortID() const = 0;
    // The table's field descriptors, in field number order.
    virtual std::span<const TFieldDescriptor> TableFields() const = 0;
    // One finding of the header repair, for the cursor's repair log.
    virtual void LogRepair(TDataCursor* cursor, const std::string& message) = 0;
};

}  // namespace koralind::engine

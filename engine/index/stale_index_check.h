#pragma once

// The signs, cheap enough for every open, that an index file does not belong to the data file
// beside it: an older copy put back over a newer table (a restored backup, a copied folder), or
// the other way round. Such an index hides records and lets a taken key in a second time.
//
// Neither file records when it was written relative to the other, so the rule rests on what
// each records of the other: "Sys Deleted" holds one entry per physical record (deleted ones
// included, which never leave the data file but through a rebuild of every index), the index
// header counts the active records, and the data header names the last record and the most
// recently deleted one. The index is stale when
//  - "Sys Deleted" does not hold exactly the data file's number of physical records, or
//  - the header's active count is not the number of active entries of "Sys Deleted", or
//  - the entry of the last physical record, or of the head of the free-record list, is not its
//    status and record id pointing at it.
// So any record added since the index was copied betrays it, and so does a delete since, unless
// a later insert took the deleted record's place again. What this cannot see (a key edited since,
// a record deleted and reused in the middle of the file) only a verification, which compares every
// index with every record, finds.

#include <cstdint>

#include "engine/data/data_file.h"
#include "engine/index/index_file.h"

namespace koralind::engine {

enum class TStaleIndexSign {
    None,
    // "Sys Deleted" holds another number of entries than the data file holds records.
    EntryCount,
    // The index header's active record count is not the one "Sys Deleted" shows.
    ActiveCount,
    LastRecord,
    FreeListHead,
};

// Read under the table's read bracket (or exclusively). Reading a page may raise what a damaged
// tree raises; a change of the table detected on the way gives None, since nothing can be told.
TStaleIndexSign FindStaleIndexSign(TIndexFile& index, TDataFile& data);

}  // namespace koralind::engine

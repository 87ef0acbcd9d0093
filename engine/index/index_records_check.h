#pragma once

// The comparison of every index of a table with its records, for verification: each active record
// has exactly its key in the primary and every secondary index, each physical record its status
// and record id in "Sys Deleted", no entry lacks its record, and each tree is sound (pages
// readable and in no other tree or free-page chain, keys in rising order, every branch entry
// holding its child's lowest key and the number of entries below it, leaves at one depth, each
// level chained left to right). Only reads: every page and record goes through the files' caches
// and nothing is marked modified.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/data/data_file.h"
#include "engine/format/index_key.h"
#include "engine/index/index_file.h"

namespace koralind::engine {

enum class TIndexFaultKind {
    // A record the index must list has no entry.
    MissingKey,
    // An entry whose record is not there: beyond the data file, or (but in "Sys Deleted") not
    // active.
    StrayKey,
    // The record's entry holds another key than the record gives.
    WrongKey,
    // A second entry for one record.
    SecondKey,
    // A page that cannot be read or breaks the shape, order or counts of its tree; Detail says
    // what.
    DamagedTree,
    // The faults of the index past the listed ones; At is their number.
    MoreFaults,
    // The index header's active record count (At) is not the number of active records.
    ActiveCount,
    // The file ends (At: its size) before the last page the header counts.
    FileCut,
};

struct TIndexFault {
    // The slot (kSysDeletedIndex for "Sys Deleted"); -1 for the header's count and the file's
    // size.
    int Index = 0;
    TIndexFaultKind Kind = TIndexFaultKind::MissingKey;
    // The physical record number, the page offset (0: the index's descriptor) or a count.
    std::int64_t At = 0;
    std::string Detail;
};

// Past this many faults of one index, the rest are only counted.
inline constexpr int kListedFaultsPerIndex = 10;

// Checks the primary index (when the table has one), the secondary ones and "Sys Deleted". The
// headers of both files must have passed their checks; the caller holds the table's read bracket
// or the table exclusively. language is the table's, for the keys of string fields.
std::vector<TIndexFault> CheckIndexesAgainstRecords(TIndexFile& index, TDataFile& data,
                                                    const TKeyLanguage& language);

// A file at rest holds every page its header counts; pages an open table has added may wait in
// the cache, so this is for a table just opened. Holding the table alone, a reader takes the
// bytes past the end for zeros, and the comparison above can find the trees sound; any other
// reader cannot read those pages at all.
std::optional<TIndexFault> CheckIndexFileLength(TIndexFile& index);

}  // namespace koralind::engine

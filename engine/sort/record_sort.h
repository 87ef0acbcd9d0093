#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/sort/external_sort.h"

namespace koralind::engine {

class TDataFile;
class TIndexFile;

// Sorts every record of the file in place (external_sort.h), in memory when every record is
// cached, else through sorted runs in ".TMP" files in privateFolder (in memory for an in-memory
// table) and a merge. A table with an index is refused (9487): its keys would name the old
// record numbers. With DISTINCT or group folding the file ends after the records kept and
// indexFile counts them as active.
void SortRecords(TDataFile& file, TIndexFile& indexFile, const TSortRequest& request,
                 std::string_view privateFolder);

// The rows of a result that fit in memory, plain record images of the file's record size in
// the order they were produced: given their header bytes (active, logical record ids 1..n in
// that order), sorted by each request in turn as SortRecords would sort them in the file, and
// written as the records 1..n of a file that holds none, with one write. A file with a record
// or an index is refused (9487).
void WriteSortedRows(TDataFile& file, TIndexFile& indexFile, std::span<const TSortRequest> requests,
                     std::vector<std::uint8_t>& rows);

}  // namespace koralind::engine

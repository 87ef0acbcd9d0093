#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sort/external_sort.h"
#include "engine/sort/sort_run.h"

namespace koralind::engine {

class TDataFile;
class TIndexFile;
class TRecordSort;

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

// WriteSortedRows for rows too many to hold at once, given in batches: each batch is numbered on
// from the rows before it, sorted and kept aside as a run (a ".TMP" file in privateFolder, or in
// memory for an in-memory table, scrambled as the table is), and Finish merges the runs into the
// file as its records 1..s, with DISTINCT or group folding applied. The rows come out as
// SortRecords would have left them, had they been added to the file one by one. A file with a
// record or an index is refused (9487). The runs go when the object does, however it ends.
class TSortedRowRuns {
public:
    TSortedRowRuns(TDataFile& file, TIndexFile& indexFile, const TSortRequest& request,
                   std::string_view privateFolder);
    ~TSortedRowRuns();
    TSortedRowRuns(const TSortedRowRuns&) = delete;
    TSortedRowRuns& operator=(const TSortedRowRuns&) = delete;

    // Plain record images of the file's record size, in the order produced; rows is left empty
    // with its room kept for the next batch.
    void AddBatch(std::vector<std::uint8_t>& rows);
    // The last rows (there may be none) go in, and the runs are merged into the file.
    void Finish(std::vector<std::uint8_t>& rows);

private:
    TSortRequest request_;
    std::string folder_;
    std::unique_ptr<TRecordSort> sort_;
    TSortRuns runs_;
    std::int32_t numbered_ = 0;
};

}  // namespace koralind::engine

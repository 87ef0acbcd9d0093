#pragma once

// What the record sort (record_sort.h) is asked to do, and the state it keeps while it runs.
//
// The sort rewrites every record of a table from record 1 on, in the order of a sort key built
// from the sort fields: per field its null flag and the order-preserving encoding of its value
// (key_encoding.h), then the record's logical record id, so that records with equal sort values
// keep the order in which they were added. In the same pass it can drop rows whose key repeats
// (DISTINCT) or fold the rows of equal keys into one output row (GROUP BY with aggregates and a
// HAVING test). Records renumbered this way would break every index of the table, so only a
// table without a primary or secondary index (a query's result table) may be sorted.

#include <cstdint>
#include <vector>

#include "engine/base/system_list.h"
#include "engine/format/field_descriptor.h"

namespace koralind::engine {

class TRecord;

// The callbacks of group folding, each given the request's query as user data. Rows are plain
// record images of the table (never scrambled), RecordSize() bytes long.
//
// first set: a new group begins with source, which is target too. Otherwise source, a record of
// the group, is added into target, the group's output row.
using TSortAccumulate = void (*)(void* query, bool first, std::uint8_t* source,
                                 std::uint8_t* target);
// Completes a group's output row once all of its records are in (the averages).
using TSortFinish = void (*)(void* query, std::uint8_t* row);
// False removes the group's output row.
using TSortHaving = bool (*)(void* query, std::uint8_t* row);

struct TSortRequest {
    // The sort reads type, stored size, record offset and the Descending flag of each.
    std::vector<TFieldDescriptor> Fields;
    // String parts are compared upper-cased with the table's language.
    bool CaseInsensitive = false;
    // Keeps the first record of every run of equal keys.
    bool Distinct = false;
    // Folds every run of equal keys into one row through Accumulate, then Finish and Having.
    bool GroupFolding = false;
    TSortAccumulate Accumulate = nullptr;
    TSortFinish Finish = nullptr;
    bool FinishOn = false;
    TSortHaving Having = nullptr;
    bool HavingOn = false;
    void* Query = nullptr;
};

// What the record sort keeps while it runs. Each record of Records carries its sort key in its
// key buffer and, during the merge, the run it came from. Records come from the record cache on
// the in-memory path (the cache owns them) and from the file's record pool on the external path
// (RecordsFromPool: they go back to the pool however the sort ends).
struct TSortState {
    std::vector<TFieldDescriptor> Fields;
    bool CaseInsensitive = false;
    std::uint16_t KeyLength = 0;
    TSystemList<TRecord> Records;
    bool RecordsFromPool = false;
};

// The size of a run of the external path: at most maxRunRecords records and runBytes bytes.
// The defaults are the engine's; tests lower them to get many runs out of a small table.
struct ExternalSortSettings {
    std::int32_t maxRunRecords = 8191;
    std::int64_t runBytes = 2'097'120;
};

ExternalSortSettings& CurrentExternalSortSettings();

// Records per run for records of that size: at least 1.
std::int32_t SortRunRecords(std::uint16_t recordSize);

}  // namespace koralind::engine

#pragma once

#include <string_view>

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

}  // namespace koralind::engine

#pragma once

// A consistency check of a whole table against a physical scan of its data file: every index
// tree sound, every index holding exactly the key of each active record (built by a cursor of
// its own), "Sys Deleted" holding one entry per physical record with its status and id, the
// active count in the index header, and the free-record list made of deleted records only. The
// engine's own comparison of the indexes with the records, and the stale-index check of the open,
// must find nothing either.

#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"

namespace koralind::engine::editing_testing {

// One line per fault; empty when the table is consistent. checker is an open cursor on the
// table, used only to build keys.
std::vector<std::string> CheckTableConsistency(TDataCursor& checker);

}  // namespace koralind::engine::editing_testing

#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "app/browser/grid_record_source.h"
#include "app/common/reader_session.h"

namespace koralind::app {

// What reading every record of the grid's table elsewhere needs, taken from the table on the
// window's thread: the records it walks, and the fields of the grid's columns.
struct TTableRecordsPlan {
    TTableWalk Walk;
    std::vector<std::string> FieldNames;
};

// Every record of the plan's table in its order, as the grid shows them, read through an engine
// session of the calling thread's own. Ends early, with the records read so far, once cancelled
// is set. A table the session cannot open (one scrambled with a password, which the session
// does not hold) raises the engine's error.
std::vector<TGridRecord> ReadTableRecords(const TTableRecordsPlan& plan, const std::atomic<bool>& cancelled);

}  // namespace koralind::app

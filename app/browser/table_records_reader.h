#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "app/browser/grid_record_source.h"
#include "platform/db/db_types.h"

namespace koralind::app {

// What reading every record of the grid's table elsewhere needs, taken from the table on the
// window's thread: its folder, and the table, order and filter that decide its records.
struct TTableRecordsPlan {
    std::string Directory;
    std::string TableName;
    std::string IndexName;
    std::string IndexFieldNames;
    std::string Filter;
    bool Filtered = false;
    platform::db::TFilterOptions FilterOptions;
    std::vector<std::string> FieldNames;
};

// Every record of the plan's table in its order, as the grid shows them, read through an engine
// session of the calling thread's own (the window's cursors stay on the window's thread). Ends
// early, with the records read so far, once cancelled is set. A table the session cannot open
// (one scrambled with a password, which the session does not hold) raises the engine's error.
std::vector<TGridRecord> ReadTableRecords(const TTableRecordsPlan& plan, const std::atomic<bool>& cancelled);

}  // namespace koralind::app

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
    // The records are shared by position among up to Readers threads, each with a session of
    // its own and RecordsPerReader records at least: opening a session and its cursor costs more
    // than reading a few thousand records.
    int Readers = 1;
    int RecordsPerReader = 16384;
};

// Readers for a plan on this machine: the window and the rest of the program keep a core.
int GridRecordReaders();

// Every record of the plan's table in its order, as the grid shows them, read through an engine
// session of the calling thread's own and those of its helper readers. Ends early, with the records read so far, once cancelled
// is set. A table the session cannot open (one scrambled with a password, which the session
// does not hold) raises the engine's error, as does a part that comes short (records deleted
// meanwhile would shift the positions after it).
std::vector<TGridRecord> ReadTableRecords(const TTableRecordsPlan& plan, const std::atomic<bool>& cancelled);

}  // namespace koralind::app

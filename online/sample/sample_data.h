#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "online/submission/publish_target.h"

namespace koralind::platform::db {
class TDataSet;
}

namespace koralind::online {

inline constexpr const char* kNoSampleDataMessage =
    "No sample data found for this collection template";

// A sample data file: the record submission document of a template's example records. Imported
// ones lie in "sam/" + template id + ".sam" under the program folder; the export writes into the
// user's home folder, as the program has no drive "c:\".
std::string SampleImportPath(const std::string& programFolder, const std::string& templateId);
std::string SampleExportPath(const std::string& templateId);

// Imports the records of the file at path into target's collection, each with the collection's id
// and a new ITEMID, its list rows pointing at it; stops at the first record whose "itemid" is
// empty. Records stored before a failure stay. Answers the number imported; raises
// ESubmissionDocument for a file that is no submission document and std::runtime_error for one
// that cannot be read.
std::size_t ImportSampleData(const TPublishTarget& target, const std::string& path);

// Writes the records of recordTable from its current record to its last, as publishing writes
// them, into a sample data file at path (replaced whole, never left half written). The table is
// left after its last record.
void ExportSampleData(const TPublishTarget& target, platform::db::TDataSet& recordTable,
                      const std::string& path);

// What the sample commands need of the main window.
class ISampleDataHost {
public:
    virtual ~ISampleDataHost() = default;
    // The open collection; none when no collection is open (the host has said so).
    virtual std::optional<TPublishTarget> RequireOpenCollection() = 0;
    virtual platform::db::TDataSet& RecordTable() = 0;
    virtual std::string ProgramFolder() const = 0;
    // Keeps the window's scroll and preview handlers quiet while the commands move its tables.
    virtual void SetLoading(bool loading) = 0;
    // Refreshes the record table and rebuilds the explorer tree.
    virtual void RefreshRecords() = 0;
};

// "Load Sample Data" and the hidden export (Ctrl+Alt+S) of the main window.
class TSampleDataCommands {
public:
    explicit TSampleDataCommands(ISampleDataHost& host) : host_(host) {}

    // Imports the open collection's sample file, or says that there is none.
    void LoadSampleData();
    // Writes the open collection's records from the current one on into SampleExportPath.
    void ExportSampleData();

private:
    ISampleDataHost& host_;
};

}  // namespace koralind::online

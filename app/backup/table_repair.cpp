/*
 * Repairs and then optimises the ".dat" files of the data folder one after another while
 * TClosedTables keeps the window's tables shut. A table that cannot be mended is reported and
 * passed over, whereas an exception ends the run. RunRepairAndOptimise tells the two apart by an
 * optional count: any value, even 0, brings the closing message, and no value means the error was
 * already shown.
 */
#include "app/backup/table_repair.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/backup/closed_tables.h"
#include "collection/common/prompts.h"
#include "platform/text_compare.h"
#include "sql/table.h"

namespace koralind::app::backup {

namespace {

std::vector<std::string> TableFilesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        const std::string name = item.path().filename().string();
        // The length test guards the subtraction, which would wrap for names under four
        // characters, and also leaves out a file called just ".dat".
        if (item.is_regular_file() && name.size() > 4 &&
            platform::SameText(std::string_view(name).substr(name.size() - 4), ".dat"))
            names.push_back(name);
    }
    // Directory order is unspecified; sorting makes the tables come in the same order on each run.
    std::sort(names.begin(), names.end());
    return names;
}

// Repairs and optimises every table; the number of tables.
std::size_t RepairTables(const TBackupSetting& setting) {
    IBackupHost& host = *setting.Host;
    std::size_t done = 0;
    for (const std::string& name : TableFilesOf(setting.DataFolder())) {
        sql::TOSTRELTable table(nullptr);
        table.SetDatabaseName(setting.DatabaseName);
        table.SetTableName(name);
        table.SetExclusive(true);
        // One handler serves both phases, so the gauge follows the repair and then the
        // optimisation of each table.
        const sql::TProgressEvent showProgress = [&](platform::TObject*, std::int32_t,
                                                     std::uint16_t percent) {
            host.SetGauge(percent);
        };
        table.OnRepairProgress = showProgress;
        table.OnOptimizeProgress = showProgress;
        host.ShowStatus("Repairing - " + name);
        if (!table.RepairTable()) {
            // Its files are kept as they were; optimising a table that cannot be read would only
            // stop the run with a second error about the same table.
            collection::ShowMessage("The table \"" + name +
                                    "\" has faults the repair could not mend.");
            continue;
        }
        host.ShowStatus("Optimizing - " + name);
        table.OptimizeTable("", true);
        ++done;
    }
    return done;
}

}  // namespace

void RunRepairAndOptimise(const TBackupSetting& setting) {
    std::optional<std::size_t> done;
    {
        TClosedTables closed(*setting.Host);
        try {
            done = RepairTables(setting);
        } catch (const std::exception& error) {
            collection::ShowMessage(error.what());
        }
    }
    // Shown after the block has closed, when the tables are open again.
    if (done) collection::ShowMessage(RepairDoneMessage(*done));
}

std::string RepairDoneMessage(std::size_t tables) {
    return std::to_string(tables) + (tables == 1 ? " table was" : " tables were") +
           " repaired and optimised. " + kReopenCollectionNote;
}

}  // namespace koralind::app::backup

#pragma once

#include <functional>
#include <optional>
#include <string>

namespace koralind::app::backup {

// What the backup, restore and table maintenance commands need from the main window. They
// run on the user-interface thread; every table of the window is closed while they work.
class IBackupHost {
public:
    virtual ~IBackupHost() = default;

    // Closes the engine's pages and the open collection (Close Collection), then `tbl` and `ftbl`
    // when still open, then `collections`, `rpts` and `tblWebLinks`.
    virtual void CloseTables() = 0;
    // Opens `collections`, `rpts` and `tblWebLinks` again. Every command ends with it once it
    // has closed the tables, also when it fails.
    virtual void ReopenSystemTables() = 0;
    // The table name `tbl` was last given (the item table of the last open collection); empty
    // when there was none.
    virtual std::string ItemTableName() const = 0;
    // Rebuilds the collections list after a restore.
    virtual void RefreshCollections() = 0;
    // Status panel 0's text; the window repaints and processes pending events before it
    // returns, so the text shows while the work goes on.
    virtual void ShowStatus(const std::string& text) = 0;
    // The status bar's gauge, 0 .. 100.
    virtual void SetGauge(int percent) = 0;
};

// Each command closes the open collection and leaves it to the user to open one again; what it
// says when it is done ends with this.
inline constexpr char kReopenCollectionNote[] =
    "No collection is open now: open one from the Collections list to go on.";

// The file dialogs of the commands; nothing means cancelled.
struct TBackupDialogs {
    // The archive to write, offering the proposed file name.
    std::function<std::optional<std::string>(const std::string& proposedName)> SaveArchive;
    // The archive to restore from.
    std::function<std::optional<std::string>()> OpenArchive;
};

// Everything the three commands work with.
struct TBackupSetting {
    // The program folder, holding the database folder `data` and the scratch folder `temp`.
    std::string ProgramFolder;
    // The database component's name, whose directory is ProgramFolder/data.
    std::string DatabaseName = "Koralind";
    IBackupHost* Host = nullptr;
    TBackupDialogs Dialogs;

    std::string DataFolder() const { return ProgramFolder + "/data"; }
    std::string TempFolder() const { return ProgramFolder + "/temp"; }
};

}  // namespace koralind::app::backup

/*
 * Restores in two phases: whatever can refuse the archive works on its entry names and a staging
 * folder first, and the data folder is changed only once that has passed. RunRestore keeps the
 * tables closed around the question, the dialog and the work and turns exceptions into messages,
 * while TRestore::Run checks, extracts and moves. The table pass and the final pass over the
 * entries share moved_, whose size is the result. A result of 0 stands for refused, cancelled and
 * stopped alike, and suppresses the closing message.
 */
#include "app/backup/database_restore.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/backup/cab_entry_names.h"
#include "app/backup/cab_file.h"
#include "app/backup/closed_tables.h"
#include "app/backup/restore_staging.h"
#include "collection/common/prompts.h"
#include "platform/text_compare.h"
#include "sql/table.h"

namespace koralind::app::backup {

namespace {

// The name of the file in the folder that equals name without regard to case; empty for none.
std::string SpellingIn(const std::string& folder, const std::string& name) {
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        const std::string candidate = item.path().filename().string();
        if (platform::SameText(candidate, name) && item.is_regular_file()) return candidate;
    }
    return {};
}

// Cuts at the last dot only: "reports.dat" gives "reports", "reports.old.dat" gives "reports.old",
// and a name without a dot comes back whole.
std::string StemOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The table files the archive replaces as whole tables: the last collection's item table and
// the system tables of collections, reports and web links.
std::vector<std::string> WholeTables(const IBackupHost& host) {
    std::vector<std::string> tables = {"collections.dat", "reports.dat", "weblinks.dat"};
    const std::string item = host.ItemTableName();
    // The item table's name may come with or without an extension: "items" and "items.dat" both
    // become "items.DAT", placed first so that this table is replaced first.
    if (!item.empty()) tables.insert(tables.begin(), StemOf(item) + ".DAT");
    return tables;
}

class TRestore {
public:
    TRestore(const TBackupSetting& setting, const std::string& archivePath)
        : setting_(setting), archivePath_(archivePath) {}

    // The number of files restored; 0 when the archive was refused.
    std::size_t Run() {
        TCABFile archive;
        archive.SetCABFile(archivePath_);
        if (!archive.ListContents()) return Refuse("is damaged or is no backup archive");
        const TCABFileContents& entries = archive.CABFileContents();
        if (entries.Count() == 0) return Refuse("holds no files");
        // Names are checked before extraction because they later become paths below the staging
        // and data folders; one bad name refuses the whole archive.
        for (const TCABFileEntry& entry : entries) {
            if (!IsSafeEntryName(entry.Name))
                return Refuse("holds the file \"" + entry.Name +
                              "\", which would land outside the data folder");
        }

        TStagingFolder staging(setting_.TempFolder());
        // A rename cannot cross file systems, so this is settled here instead of failing halfway
        // through the moves.
        if (!OnOneFileSystem(staging.Path(), setting_.DataFolder()))
            return Refuse(
                "cannot be restored: the temp folder and the data folder lie on "
                "different file systems");
        for (TCABFileEntry& entry : archive.CABFileContents()) entry.Selected = true;
        archive.SetTargetPath(staging.Path());
        archive.OnDecompressProgress = [&](platform::TObject*, const std::string& name,
                                           std::int64_t, std::int64_t written) {
            if (written == 0) setting_.Host->ShowStatus("Extracting " + name);
        };
        // The last point at which the archive can be refused with the data folder untouched; the
        // files are looked at only if the extraction itself reported success.
        if (!archive.ExtractSelected() || !staging.HoldsWhole(entries)) return Refuse("is damaged");

        for (const std::string& table : WholeTables(*setting_.Host)) {
            if (entries.HasEntry(table)) ReplaceTable(table, staging.Path(), entries);
        }
        // Entries already moved with their table come round again here and are turned away by
        // moved_; their staged files are gone after the rename, so a second move would fail.
        for (const TCABFileEntry& entry : entries) MoveIn(staging.Path(), entry.Name);
        return moved_.size();
    }

private:
    std::size_t Refuse(const std::string& reason) {
        collection::ShowMessage("The archive \"" + archivePath_ + "\" " + reason +
                                ". Nothing was restored.");
        return 0;
    }

    // Deletes the table through the engine, which refuses a table in use, and moves the
    // archive's files of that table in at once.
    void ReplaceTable(const std::string& table, const std::string& staging,
                      const TCABFileContents& entries) {
        // The engine is given the spelling found on disk, so "Collections.DAT" is deleted even
        // though the list says "collections.dat".
        const std::string current = SpellingIn(setting_.DataFolder(), table);
        if (!current.empty()) {
            sql::TOSTRELTable engineTable(nullptr);
            engineTable.SetDatabaseName(setting_.DatabaseName);
            engineTable.SetTableName(current);
            engineTable.SetExclusive(true);
            engineTable.DeleteTable();
        }
        // Matching stems bring a table's companion files along whatever their extension; an entry
        // in a subfolder keeps the folder in its stem and waits for the final pass.
        for (const TCABFileEntry& entry : entries) {
            if (platform::SameText(StemOf(entry.Name), StemOf(table))) MoveIn(staging, entry.Name);
        }
    }

    void MoveIn(const std::string& staging, const std::string& name) {
        const std::string relative = EntryRelativePath(name);
        // An archive may hold one name twice; its last copy came out over the first.
        if (!moved_.insert(relative).second) return;
        MoveFileInto(staging, relative, setting_.DataFolder());
    }

    const TBackupSetting& setting_;
    std::string archivePath_;
    std::set<std::string> moved_;
};

}  // namespace

void RunRestore(const TBackupSetting& setting) {
    IBackupHost& host = *setting.Host;
    std::string restoredFrom;
    std::size_t restored = 0;
    {
        // The inner block ends this object's life before RefreshCollections, so the list is
        // rebuilt with the tables open again.
        TClosedTables closed(host);
        // An exception leaves restored at 0, so no success is reported; files moved before it stay
        // in the data folder.
        try {
            if (collection::Confirm(kRestoreQuestion)) {
                if (const std::optional<std::string> archive = setting.Dialogs.OpenArchive()) {
                    restored = TRestore(setting, *archive).Run();
                    restoredFrom = *archive;
                }
            }
        } catch (const std::exception& error) {
            collection::ShowMessage("The restore stopped: " + std::string(error.what()));
        }
    }
    try {
        host.RefreshCollections();
    } catch (const std::exception& error) {
        collection::ShowMessage(error.what());
        return;
    }
    if (restored > 0) collection::ShowMessage(RestoreDoneMessage(restoredFrom, restored));
}

std::string RestoreDoneMessage(const std::string& archive, std::size_t files) {
    return "The database is restored from \"" + archive + "\" (" + std::to_string(files) +
           " files). " + kReopenCollectionNote;
}

}  // namespace koralind::app::backup

/*
 * Backs up the data folder into one cabinet chosen by the user. After both questions are answered
 * the tables are closed, the files copied to a temp folder and the copies compressed. Errors in
 * that stretch end in a message, and the closing report appears only if compression succeeded.
 */
#include "app/backup/database_backup.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/backup/cab_file.h"
#include "app/backup/closed_tables.h"
#include "collection/common/prompts.h"
#include "collection/toolbox/file_routines.h"
#include "platform/stream.h"

namespace koralind::app::backup {

namespace {

// The files of the folder, by name; folders and other non-files are no part of the database.
std::vector<std::string> FilesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        if (item.is_regular_file()) names.push_back(item.path().filename().string());
    }
    // Directory iteration has no fixed order; sorting gives the archive the same order each time.
    std::sort(names.begin(), names.end());
    return names;
}

// The archive dates its entries by the copies, so they keep the table files' dates.
bool KeepDate(const std::string& source, const std::string& copy) {
    std::error_code failure;
    const auto modifiedAt = std::filesystem::last_write_time(source, failure);
    // The second call resets the error code, so it runs only if reading the date worked and a
    // failure of either is returned.
    if (!failure) std::filesystem::last_write_time(copy, modifiedAt, failure);
    return !failure;
}

// Copies every file of the data folder into the temp folder and makes it an entry of the
// archive under its bare name.
void TakeCopies(const TBackupSetting& setting, TCABFileContents& contents) {
    IBackupHost& host = *setting.Host;
    const std::string temp = setting.TempFolder();
    std::filesystem::create_directories(temp);
    for (const std::string& name : FilesOf(setting.DataFolder())) {
        host.ShowStatus("Preparing " + name);
        const std::string source = setting.DataFolder() + "/" + name;
        const std::string copy = temp + "/" + name;
        // The date is set only after a successful copy, and the first failure ends the whole
        // backup.
        if (!collection::toolbox::Copyfile(source, copy, false) || !KeepDate(source, copy)) {
            throw platform::EStreamError("The backup was not made: the file \"" + name +
                                     "\" could not be copied to the folder \"" + temp +
                                     "\". The previous backup is unchanged.");
        }
        TCABFileEntry entry;
        entry.Name = copy;
        contents.Add(std::move(entry));
    }
}

}  // namespace

void RunBackup(const TBackupSetting& setting) {
    IBackupHost& host = *setting.Host;
    TCABFile archive;
    archive.SetCompressionType(TCompressionType::typMSZIP);
    archive.SetLZXMemory(TLZXMemory::lzxHighest);
    archive.OnCompressProgress = [&](platform::TObject*, std::int64_t done, std::int64_t total) {
        // Empty sources give a total of 0, which must not be divided by. Otherwise 2 of 3 bytes
        // shows as 67.
        if (total != 0)
            host.SetGauge(static_cast<int>(std::lround(static_cast<double>(done) * 100 / total)));
    };
    // Both prompts come before the tables are closed, so declining either leaves them untouched.
    if (!collection::Confirm(kBackupQuestion)) return;
    const std::optional<std::string> target = setting.Dialogs.SaveArchive(kProposedBackupName);
    if (!target) return;

    bool written = false;
    {
        // The inner block ends this object's life, so the tables are reopened before the closing
        // message appears.
        TClosedTables closed(host);
        try {
            TakeCopies(setting, archive.CABFileContents());
            archive.SetCABFile(*target);
            host.ShowStatus("Compressing backup..");
            archive.Compress();
            // Reached only when Compress has not thrown.
            written = true;
        } catch (const std::exception& error) {
            collection::ShowMessage(error.what());
        }
    }
    if (written)
        collection::ShowMessage(BackupDoneMessage(*target, archive.CABFileContents().Count()));
}

std::string BackupDoneMessage(const std::string& archive, std::size_t files) {
    return "The backup is complete: \"" + archive + "\" holds the " + std::to_string(files) +
           " files of the database. " + kReopenCollectionNote;
}

}  // namespace koralind::app::backup

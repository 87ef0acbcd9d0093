#pragma once

// The file-level part of upgrading a table written in an older format (old_table_format.h):
// its data file is rewritten with current descriptors and records, its index and BLOB headers
// are converted or stamped, and the old data and index files are kept as ".DUP" and ".IUP".
// The cursor's UpgradeTable runs these steps, checks the password in between, and ends with a
// full repair, which rebuilds every index and gives the BLOB chains the records' new ids.
//
// States and the calls that move between them:
//   created      --OpenDataFile-->  open: the data file held exclusively, its header read
//   open         --BeginUpgrade-->  closed again when the table is already current (false),
//                                   else started (true)
//   started      --ConvertFiles-->  done: every file converted and closed
// Everything is read and checked before the first file is written, so an old table that cannot
// be converted raises and stays as it was. A failure, like the destructor, closes what is still
// open and removes a half-written new file.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursor/data_cursor_events.h"
#include "engine/format/blob_format.h"
#include "engine/format/data_header.h"
#include "engine/format/index_header.h"
#include "engine/io/file_handler.h"
#include "engine/maint/old_table_format.h"
#include "platform/date_time.h"

namespace koralind::engine {

// One log line at a time.
using TUpgradeLogEvent = TLogEvent;

struct TUpgradeTarget {
    std::string DataFileName;  // the folder path, the table name and ".DAT"
    std::string TableName;     // the name the progress and log texts carry
    std::string PrivateDir;    // where the new files are built before they take the old names
    bool InMemory = false;
};

class TTableUpgrade {
public:
    TTableUpgrade(TUpgradeTarget target, TUpgradeProgressEvent progress, TUpgradeLogEvent log);
    virtual ~TTableUpgrade();
    TTableUpgrade(const TTableUpgrade&) = delete;
    TTableUpgrade& operator=(const TTableUpgrade&) = delete;

    // Opens the data file for exclusive use and reads its header: 8961 for a header cut short,
    // 12035 for a version byte above the current one (no format this engine knows).
    void OpenDataFile();
    std::uint8_t Version() const { return oldHeader_.Version; }
    bool Encrypted() const { return oldHeader_.Encrypted; }
    // The stored password, unscrambled, for the cursor's check against the session's list.
    const std::string& StoredPassword() const { return oldHeader_.Password; }

    // A current table: logs that it is already at the highest version, closes the data file and
    // answers false. An old one: logs the start of the upgrade and answers true.
    bool BeginUpgrade();
    // Converts the data, index and (with BLOB fields) BLOB files.
    void ConvertFiles();

protected:
    // Moves a closed file to a free name of the same kind. A rename that cannot cross file
    // systems copies the file and deletes the source instead.
    virtual void MoveFile(const std::string& from, const std::string& to);

private:
    void ReadOldFiles();
    void ReadOldDescriptors();
    void ReadOldIndexHeader();
    void ReadOldBlobHeader();
    void WriteNewDataFile();
    void WriteDescriptors(TFileHandler& file);
    void WriteRecords(TFileHandler& file);
    void UpgradeIndexFile();
    void UpgradeBlobFile();
    // Keeps the old file under the backup extension and moves the new one into its place; when
    // that move fails the old file gets its name back.
    void ReplaceFile(const std::string& tableFile, std::string_view backupExtension,
                     const std::string& newFile);
    // Creates a new file in the private directory under a free temporary name, kept in
    // tempFiles_ until it is moved into place.
    void NewTempFile(TFileHandler& file, std::string_view extension);

    void OpenExclusively(TFileHandler& file, const std::string& name);
    void ReadAt(TFileHandler& file, std::int64_t offset, std::span<std::uint8_t> bytes);
    void WriteAt(TFileHandler& file, std::int64_t offset, std::span<const std::uint8_t> bytes);
    [[noreturn]] void Raise(const TFileHandler& file, int negatedCode) const;
    void RaiseIfRefused(const TFileHandler& file, int result) const;
    void Progress(std::string_view step, std::int64_t done, std::int64_t total) const;
    void Log(const std::string& line) const;
    // Closes every file and removes the new ones not yet in place: after a failure nothing of
    // the upgrade stays held.
    void Abandon();

    TUpgradeTarget target_;
    TUpgradeProgressEvent progress_;
    TUpgradeLogEvent log_;

    TFileHandler dataFile_;
    TFileHandler indexFile_;
    TFileHandler blobFile_;
    // Temporary files written so far and not yet moved into place.
    std::vector<std::string> tempFiles_;

    std::array<std::uint8_t, kDataHeaderSize> oldHeaderImage_{};
    TDataHeader oldHeader_;
    TOldTableLayout layout_;
    std::array<std::uint8_t, kDataHeaderSize> newHeaderImage_{};
    // The index header page as it will be written: converted (versions 0..2) or stamped.
    TIndexHeader newIndexHeader_;
    std::array<std::uint8_t, kBlobHeaderSize> blobHeaderPage_{};
};

// The log lines that open and close an upgrade; the cursor writes the closing one after the
// repair.
std::string UpgradeStartedLine(std::string_view tableName, platform::TDateTime now);
std::string UpgradeCompletedLine(std::string_view tableName, platform::TDateTime now);

}  // namespace koralind::engine

/*
 * Brings a table's data, index and BLOB files from an older format version to the current one.
 * OpenDataFile must come first, as the header it decodes steers everything after it; BeginUpgrade
 * then decides whether there is work, and ConvertFiles does it. ConvertFiles reads and checks the
 * old headers before it changes a table file, then replaces the data file, and after it the index
 * and BLOB headers. New files are built under temporary names listed in tempFiles_, which Abandon
 * deletes when a step fails.
 */
#include "engine/maint/table_upgrade.h"

#include <algorithm>
#include <utility>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/base/path_helpers.h"
#include "engine/format/data_file_check.h"
#include "engine/format/field_descriptor.h"
#include "engine/format/record_layout.h"
#include "engine/io/table_file_routines.h"
#include "platform/date_time_text.h"

namespace koralind::engine {
namespace {

// Records are read and written in runs of about this many bytes.
constexpr std::int64_t kRunBytes = 65535;
// Creations of a temporary file tried before giving up: names taken between the choice of a
// free name and its creation.
constexpr int kTempNameAttempts = 8;

constexpr std::string_view kLatestVersion = " upgraded to latest table version ";

std::string CurrentVersionName() {
    return VersionName(kDataFileVersion);
}

// The caller's text ends in a space and the constant brings its own on both sides: "Field
// definitions of " with table orders gives "Field definitions of orders upgraded to latest table
// version " and the version name.
std::string UpgradedLine(std::string_view what, std::string_view tableName) {
    std::string line(what);
    line += tableName;
    line += kLatestVersion;
    line += CurrentVersionName();
    return line;
}

std::string UpgradeTimeLine(std::string_view tableName, std::string_view event,
                            platform::TDateTime now) {
    std::string line = "Upgrade of table ";
    line += tableName;
    line += " to version " + CurrentVersionName() + " ";
    line += event;
    line += " at " + platform::DateTimeToStr(now);
    return line;
}

// Removes a file whatever happens; used on the way out of a failure, where the first error is
// the one to report.
void DeleteQuietly(const std::string& name, bool inMemory) {
    // A missing file is no error here: the target of a failed copy, for one, may never have been
    // created.
    if (!FileExistsInList(name, inMemory)) return;
    TFileHandler file;
    file.SetInMemory(inMemory);
    file.SetFileName(name);
    try {
        file.Delete();
    } catch (const EOSTRELEngineError&) {
    }
}

}  // namespace

std::string UpgradeStartedLine(std::string_view tableName, platform::TDateTime now) {
    return UpgradeTimeLine(tableName, "started", now);
}

std::string UpgradeCompletedLine(std::string_view tableName, platform::TDateTime now) {
    return UpgradeTimeLine(tableName, "completed", now);
}

TTableUpgrade::TTableUpgrade(TUpgradeTarget target, TUpgradeProgressEvent progress,
                             TUpgradeLogEvent log)
    : target_(std::move(target)), progress_(std::move(progress)), log_(std::move(log)) {
    for (TFileHandler* file : {&dataFile_, &indexFile_, &blobFile_})
        file->SetInMemory(target_.InMemory);
}

// After a successful run tempFiles_ is empty, so this only closes the files.
TTableUpgrade::~TTableUpgrade() {
    Abandon();
}

// Runs on a failure and again from the destructor. The files are closed before the deletions, and
// clearing the list leaves the second call nothing to delete.
void TTableUpgrade::Abandon() {
    for (TFileHandler* file : {&dataFile_, &indexFile_, &blobFile_}) file->Close();
    for (const std::string& name : tempFiles_) DeleteQuietly(name, target_.InMemory);
    tempFiles_.clear();
}

// ---- opening ----------------------------------------------------------------------------------

void TTableUpgrade::OpenDataFile() {
    try {
        OpenExclusively(dataFile_, target_.DataFileName);
        // The raw image is kept beside the decoded header because ConvertOldHeaderImage later
        // builds the new header from it.
        ReadAt(dataFile_, 0, oldHeaderImage_);
        oldHeader_ = DecodeDataHeader(oldHeaderImage_);
        // Only a version newer than this engine's is refused here. One that is already current
        // passes, and BeginUpgrade turns it away without an error.
        if (oldHeader_.Version > kDataFileVersion) Raise(dataFile_, -errWrongVersion);
    } catch (...) {
        Abandon();
        throw;
    }
}

// True leaves the data file open for ConvertFiles, which goes on reading from it; false closes it
// and means there is nothing to convert.
bool TTableUpgrade::BeginUpgrade() {
    if (!IsOldFormatVersion(oldHeader_.Version)) {
        Log(target_.TableName + " is already at the highest table version of " +
            CurrentVersionName() + ", upgrade aborted");
        dataFile_.Close();
        return false;
    }
    Log(UpgradeStartedLine(target_.TableName, platform::Now()));
    return true;
}

void TTableUpgrade::ConvertFiles() {
    try {
        ReadOldFiles();
        WriteNewDataFile();
        dataFile_.Close();
        // tempFiles_.back() is the file WriteNewDataFile has just made. Its name is popped only
        // after the replacement succeeded, so that until then a failure still gets it deleted.
        ReplaceFile(target_.DataFileName, ".DUP", tempFiles_.back());
        tempFiles_.pop_back();
        UpgradeIndexFile();
        if (layout_.BlobFieldCount > 0) UpgradeBlobFile();
    } catch (...) {
        Abandon();
        throw;
    }
}

// ---- reading and checking the old files -------------------------------------------------------

void TTableUpgrade::ReadOldFiles() {
    // The descriptors come first: they fill layout_, whose BlobFieldCount decides here and in
    // ConvertFiles whether there is a BLOB file to open.
    ReadOldDescriptors();
    ReadOldIndexHeader();
    if (layout_.BlobFieldCount > 0) ReadOldBlobHeader();
}

void TTableUpgrade::ReadOldDescriptors() {
    const TDataHeader& old = oldHeader_;
    // The count is checked before the area size is worked out from it and a buffer of that size is
    // allocated.
    if (old.FieldCount < 1 || old.FieldCount > kMaxFieldCount) Raise(dataFile_, -errHeaderCorrupt);
    const std::uint64_t areaSize = OldDescriptorAreaSize(old.Version, old.FieldCount);
    // NextRecord is one past the last record: 101 means 100 records, which at a RecordSize of 50
    // need 5000 bytes after the descriptors. A value below 1 counts as no records. A longer file
    // is accepted, a shorter one is not.
    const std::int64_t records = std::max<std::int64_t>(old.NextRecord - 1, 0);
    const std::uint64_t needed = kDataHeaderSize + areaSize + old.RecordSize * records;
    if (static_cast<std::uint64_t>(dataFile_.GetFileSize()) < needed)
        Raise(dataFile_, -errHeaderCorrupt);

    std::vector<std::uint8_t> area(areaSize);
    ReadAt(dataFile_, kDataHeaderSize, area);
    if (old.Encrypted) UnscrambleDescriptorArea(area, old.EngineStamp);
    // This call fills layout_, which the header conversion after it and the later record
    // conversion depend on.
    RaiseIfRefused(dataFile_, ConvertOldDescriptors(area, old, layout_));
    RaiseIfRefused(dataFile_, ConvertOldHeaderImage(oldHeaderImage_, layout_, newHeaderImage_));
    // The new file must pass the check every opener runs, or the repair could not open it.
    const std::uint64_t newSize =
        DataFileSize(old.FieldCount, layout_.NewRecordSize, old.NextRecord);
    // The size is calculated, not measured, so a table that would fail is refused before any new
    // file is created.
    RaiseIfRefused(dataFile_,
                   CheckDataFile(DecodeDataHeader(newHeaderImage_), layout_.Fields, newSize));
}

// Either way newIndexHeader_ ends up holding the new header unscrambled. A version whose index
// header already has the current form is read straight into that image and only stamped; an older
// one is read into its own smaller or larger page and converted.
void TTableUpgrade::ReadOldIndexHeader() {
    OpenExclusively(indexFile_, ForceFileExt(target_.DataFileName, ".IDX"));
    if (HasCurrentIndexHeader(oldHeader_.Version)) {
        std::span<std::uint8_t> page = newIndexHeader_.Image();
        ReadAt(indexFile_, 0, page);
        if (oldHeader_.Encrypted) UnscrambleIndexHeaderPage(page);
        StampIndexHeaderVersion(page);
        return;
    }
    std::vector<std::uint8_t> page(kOldIndexHeaderSize);
    ReadAt(indexFile_, 0, page);
    if (oldHeader_.Encrypted) UnscrambleIndexHeaderPage(page);
    RaiseIfRefused(indexFile_, ConvertOldIndexHeader(page, newIndexHeader_));
}

// Only the version stamp of this header changes. The page waits unscrambled in blobHeaderPage_
// until UpgradeBlobFile writes it back.
void TTableUpgrade::ReadOldBlobHeader() {
    OpenExclusively(blobFile_, ForceFileExt(target_.DataFileName, ".BLB"));
    ReadAt(blobFile_, 0, blobHeaderPage_);
    if (oldHeader_.Encrypted) UnscrambleBlobHeader(blobHeaderPage_);
    StampBlobHeaderVersion(blobHeaderPage_);
}

// ---- the new data file ------------------------------------------------------------------------

void TTableUpgrade::WriteNewDataFile() {
    // The file is closed at the end so that ConvertFiles can move it; from NewTempFile on, its
    // name is in tempFiles_.
    TFileHandler file;
    NewTempFile(file, ".DAT");
    WriteAt(file, 0, newHeaderImage_);
    WriteDescriptors(file);
    WriteRecords(file);
    file.Close();
}

void TTableUpgrade::WriteDescriptors(TFileHandler& file) {
    const std::vector<TFieldDescriptor>& fields = layout_.Fields;
    // This loop only reports progress; the descriptors are encoded and written below in one piece.
    for (std::size_t i = 1; i <= fields.size(); ++i)
        Progress("Upgrading field definitions for ", static_cast<std::int64_t>(i),
                 static_cast<std::int64_t>(fields.size()));
    std::vector<std::uint8_t> area(DescriptorAreaSize(fields.size()));
    EncodeDescriptorArea(fields, area);
    // The new header carries the engine stamp, so the whole area is scrambled.
    if (oldHeader_.Encrypted) ScrambleDescriptorArea(area);
    WriteAt(file, kDataHeaderSize, area);
    Log(UpgradedLine("Field definitions of ", target_.TableName));
}

// Records are converted in runs sized by the old record: at 100 bytes a run is 65535 / 100 = 655
// records, and a record above 65535 bytes still gets a run of 1. With 1500 records the runs start
// at 1, 656 and 1311, and the last holds 1500 - 1311 + 1 = 190.
void TTableUpgrade::WriteRecords(TFileHandler& file) {
    const std::int32_t count = std::max(oldHeader_.NextRecord - 1, 0);
    const std::int64_t oldSize = layout_.OldRecordSize;
    const std::int64_t newSize = layout_.NewRecordSize;
    const std::int32_t run =
        static_cast<std::int32_t>(std::max<std::int64_t>(kRunBytes / oldSize, 1));
    std::vector<std::uint8_t> oldRecords(static_cast<std::size_t>(run * oldSize));
    std::vector<std::uint8_t> newRecords(static_cast<std::size_t>(run * newSize));
    const std::int64_t oldBase = static_cast<std::int64_t>(
        kDataHeaderSize + OldDescriptorAreaSize(oldHeader_.Version, oldHeader_.FieldCount));
    const std::int64_t newBase = static_cast<std::int64_t>(DataAreaOffset(oldHeader_.FieldCount));
    for (std::int32_t first = 1; first <= count; first += run) {
        const std::int32_t n = std::min(run, count - first + 1);
        const auto oldRun = std::span(oldRecords).first(static_cast<std::size_t>(n * oldSize));
        const auto newRun = std::span(newRecords).first(static_cast<std::size_t>(n * newSize));
        // Record numbers start at 1, so record 656 lies 655 sizes past the base: 65500 bytes at an
        // old size of 100, 78600 at a new size of 120. Each file has its own base, since the
        // descriptor areas are sized separately.
        ReadAt(dataFile_, oldBase + (first - 1) * oldSize, oldRun);
        for (std::int32_t i = 0; i < n; ++i) {
            const auto oldRecord = oldRun.subspan(static_cast<std::size_t>(i * oldSize),
                                                  static_cast<std::size_t>(oldSize));
            const auto newRecord = newRun.subspan(static_cast<std::size_t>(i * newSize),
                                                  static_cast<std::size_t>(newSize));
            // Conversion needs plain bytes, so the old image is unscrambled in the buffer, not in
            // the file, and the new one scrambled afterwards.
            if (oldHeader_.Encrypted) UnscrambleRecordImage(oldRecord);
            ConvertOldRecord(layout_, first + i, oldRecord, newRecord);
            if (oldHeader_.Encrypted) ScrambleRecordImage(newRecord);
            Progress("Upgrading records for ", first + i, count);
        }
        WriteAt(file, newBase + (first - 1) * newSize, newRun);
    }
    Log(std::to_string(count) + UpgradedLine(" records of ", target_.TableName));
}

// ---- index and BLOB files ---------------------------------------------------------------------

// The count is read before the page is scrambled in place.
void TTableUpgrade::UpgradeIndexFile() {
    const int secondary = newIndexHeader_.SecondaryCount();
    std::span<std::uint8_t> page = newIndexHeader_.Image();
    if (oldHeader_.Encrypted) ScrambleIndexHeaderPage(page);
    if (HasCurrentIndexHeader(oldHeader_.Version)) {
        // Here the header keeps its place and form, so it is written over the old one in the same
        // file and no backup is made.
        WriteAt(indexFile_, 0, page);
        indexFile_.Close();
        Log(UpgradedLine("Index header of ", target_.TableName));
        return;
    }
    for (int i = 1; i <= secondary; ++i) Progress("Upgrading index definitions for ", i, secondary);
    Log(UpgradedLine("Index definitions of ", target_.TableName));
    // An older index file is replaced by a new one that receives only the header image; nothing
    // else is copied from the old file, which is kept under the .IUP extension.
    TFileHandler file;
    NewTempFile(file, ".IDX");
    WriteAt(file, 0, page);
    file.Close();
    indexFile_.Close();
    ReplaceFile(indexFile_.FileName(), ".IUP", tempFiles_.back());
    tempFiles_.pop_back();
}

void TTableUpgrade::UpgradeBlobFile() {
    if (oldHeader_.Encrypted) ScrambleBlobHeader(blobHeaderPage_);
    // The header is overwritten in place and the rest of the BLOB file is not touched.
    WriteAt(blobFile_, 0, blobHeaderPage_);
    blobFile_.Close();
    Log(UpgradedLine("BLOB header of ", target_.TableName));
}

// ---- files ------------------------------------------------------------------------------------

void TTableUpgrade::ReplaceFile(const std::string& tableFile, std::string_view backupExtension,
                                const std::string& newFile) {
    // The old file is renamed to the table file's name with the backup extension, such as
    // orders.DUP for orders.DAT, and stays there after a successful upgrade.
    const std::string backup = ForceFileExt(tableFile, backupExtension);
    TFileHandler old;
    old.SetInMemory(target_.InMemory);
    // A backup left on disk by an earlier upgrade is deleted so that its name is free for the
    // rename.
    if (!target_.InMemory && FileExistsInList(backup, false)) {
        old.SetFileName(backup);
        old.Delete();
    }
    old.SetFileName(tableFile);
    old.Rename(backup);
    try {
        MoveFile(newFile, tableFile);
    } catch (const EOSTRELEngineError&) {
        try {
            // Gives the old file its name back. If that fails too, it remains under the backup
            // name and the error of the move is the one rethrown.
            old.Rename(tableFile);
        } catch (const EOSTRELEngineError&) {
        }
        throw;
    }
}

void TTableUpgrade::MoveFile(const std::string& from, const std::string& to) {
    TFileHandler file;
    file.SetInMemory(target_.InMemory);
    file.SetFileName(from);
    try {
        file.Rename(to);
        return;
    } catch (const EOSTRELEngineError& error) {
        // Only errTableMoved leads on to the copy. Other errors go back to ReplaceFile, which
        // restores the old file.
        if (error.ErrorCode() != errTableMoved) throw;
    }
    file.SetExclusive(true);
    file.Open();
    try {
        file.CopyToFile(to);
    } catch (const EOSTRELEngineError&) {
        file.Close();
        // A partial copy must not keep the table file's name, as ReplaceFile is about to rename
        // the old file back to it. The source is still in tempFiles_ and is left to Abandon.
        DeleteQuietly(to, target_.InMemory);
        throw;
    }
    file.Close();
    // The copy is in place; a source left behind only takes room in the private directory.
    DeleteQuietly(from, target_.InMemory);
}

// A disk file is created as a temporary one, which refuses a name taken in the meantime (or
// planted as a link) rather than open another's file; its entry leaves the file list at the
// close and the file stays for the move. An in-memory file lives only as long as its entry.
void TTableUpgrade::NewTempFile(TFileHandler& file, std::string_view extension) {
    file.SetInMemory(target_.InMemory);
    file.SetTemporary(!target_.InMemory);
    for (int attempt = 1;; ++attempt) {
        // Each attempt picks a fresh name. Any engine error is retried, whatever its cause, and
        // the eighth failure is passed on.
        file.SetFileName(MakeTempFileName(target_.PrivateDir, extension, target_.InMemory));
        try {
            file.CreateFile();
            break;
        } catch (const EOSTRELEngineError&) {
            if (attempt == kTempNameAttempts) throw;
        }
    }
    // The name is listed only once the file exists, so Abandon cannot delete a file this upgrade
    // did not create.
    tempFiles_.push_back(file.FileName());
}

void TTableUpgrade::OpenExclusively(TFileHandler& file, const std::string& name) {
    file.SetFileName(name);
    file.SetExclusive(true);
    file.Open();
}

// A header or record area that ends early is damage, not a failing device.
void TTableUpgrade::ReadAt(TFileHandler& file, std::int64_t offset, std::span<std::uint8_t> bytes) {
    const auto count = static_cast<std::int64_t>(bytes.size());
    // Held over the seek and the read together, because the read starts wherever the position then
    // stands.
    FileHandlerSection section(file);
    if (file.Seek(offset, 0) != offset) Raise(file, -errReadFailed);
    if (file.Read(bytes.data(), count, true) != count) Raise(file, -errHeaderCorrupt);
}

void TTableUpgrade::WriteAt(TFileHandler& file, std::int64_t offset,
                            std::span<const std::uint8_t> bytes) {
    FileHandlerSection section(file);
    if (file.Seek(offset, 0) != offset) Raise(file, -errWriteFailed);
    file.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// Takes the code negated, the form in which the format routines return a refusal, so that
// RaiseIfRefused can pass their result on unchanged; 0 means accepted.
void TTableUpgrade::Raise(const TFileHandler& file, int negatedCode) const {
    RaiseEngineError(static_cast<std::uint16_t>(-negatedCode), file.FileName());
}

void TTableUpgrade::RaiseIfRefused(const TFileHandler& file, int result) const {
    if (result != 0) Raise(file, result);
}

void TTableUpgrade::Progress(std::string_view step, std::int64_t done, std::int64_t total) const {
    // Without this test an empty total would divide by zero below.
    if (!progress_ || total <= 0) return;
    std::string text(step);
    text += target_.TableName;
    // Whole percent, rounded down: 655 of 1500 gives 65500 / 1500 = 43. The product is taken in 64
    // bits, since 30000000 records times 100 would already exceed 32.
    progress_(text, static_cast<std::int32_t>(done * 100 / total));
}

void TTableUpgrade::Log(const std::string& line) const {
    if (log_) log_(line);
}

}  // namespace koralind::engine

/*
 * Writes, lists and extracts cabinet archives through libgcab, holding its objects in owning
 * pointers. Compress gathers the sources into one folder of data, writes that to a temporary file
 * and renames it over the target; listing and extracting begin by loading an existing archive.
 * While libgcab works it calls back per file, and each callback finds its state in a run struct
 * handed over as the data pointer. Compress throws its own failures, whereas listing and
 * extraction report theirs through the return value; exceptions from event handlers pass out of
 * both kinds of run.
 */
#include "app/backup/cab_file.h"

#include <fcntl.h>
#include <libgcab.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/backup/cab_entry_names.h"
#include "app/backup/cab_file_error.h"
#include "platform/text_compare.h"

namespace koralind::app::backup {

namespace {

// Gives up one reference instead of destroying the object, so it fits only pointers whose
// reference the holder owns.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GDateTimeUnref {
    void operator()(GDateTime* value) const { g_date_time_unref(value); }
};
using GDateTimePtr = std::unique_ptr<GDateTime, GDateTimeUnref>;

GObjectPtr<GFile> FileOf(const std::string& path) {
    return GObjectPtr<GFile>(g_file_new_for_path(path.c_str()));
}

// A cabinet entry's date and time are local ones. libgcab hands them back as a UTC value whose
// fields are the stored ones, so the fields are read as they stand.
struct TEntryTime {
    int Year = 1980, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;

    // An entry without a usable date gets the member defaults, 1980-01-01 00:00:00.
    static TEntryTime Of(GCabFile* file) {
        GDateTimePtr stamp(gcab_file_get_date_time(file));
        if (!stamp) return {};
        return {g_date_time_get_year(stamp.get()),         g_date_time_get_month(stamp.get()),
                g_date_time_get_day_of_month(stamp.get()), g_date_time_get_hour(stamp.get()),
                g_date_time_get_minute(stamp.get()),       g_date_time_get_second(stamp.get())};
    }
    platform::TDateTime ToDateTime() const {
        platform::TDateTime date = 0;
        platform::TDateTime time = 0;
        // An invalid date yields 0, while a valid date with an invalid time still yields the date,
        // at midnight.
        if (!platform::TryEncodeDate(Year, Month, Day, date)) return 0;
        if (!platform::TryEncodeTime(Hour, Minute, Second, 0, time)) return date;
        return date + time;
    }
    std::time_t ToLocalTime() const {
        std::tm fields{};
        // std::tm counts years from 1900 and months from 0, so March 2024 becomes tm_year 124 and
        // tm_mon 2.
        fields.tm_year = Year - 1900;
        fields.tm_mon = Month - 1;
        fields.tm_mday = Day;
        fields.tm_hour = Hour;
        fields.tm_min = Minute;
        fields.tm_sec = Second;
        // Leaves it to mktime to work out whether daylight saving time applied on that date; a
        // fixed 0 would put summer times an hour off where it is observed.
        fields.tm_isdst = -1;
        return std::mktime(&fields);
    }
};

// An open archive's index: its one or more folders and their files, in archive order.
class TLoadedCabinet {
public:
    // Has to succeed before Cabinet or Files is used. The stream is kept as a member because the
    // entries' data is read from it later, during extraction.
    bool Load(const std::string& path) {
        if (!HasWholeHeader(path)) return false;
        GObjectPtr<GFile> file = FileOf(path);
        stream_.reset(G_INPUT_STREAM(g_file_read(file.get(), nullptr, nullptr)));
        if (!stream_) return false;
        cabinet_.reset(gcab_cabinet_new());
        return gcab_cabinet_load(cabinet_.get(), stream_.get(), nullptr, nullptr) != FALSE;
    }
    GCabCabinet* Cabinet() const { return cabinet_.get(); }

    // The pointers are borrowed from the cabinet and must not outlive this object.
    std::vector<GCabFile*> Files() const {
        std::vector<GCabFile*> files;
        GPtrArray* folders = gcab_cabinet_get_folders(cabinet_.get());
        for (guint i = 0; i < folders->len; ++i) {
            GSList* list = gcab_folder_get_files(GCAB_FOLDER(g_ptr_array_index(folders, i)));
            for (GSList* item = list; item != nullptr; item = item->next)
                files.push_back(GCAB_FILE(item->data));
            // Frees the list cells alone; the files they point to still belong to the folder.
            g_slist_free(list);
        }
        return files;
    }

private:
    // libgcab reads a header cut short as if it were whole, so the header is checked first: the
    // signature, format version 1, and a cabinet length the file holds.
    static bool HasWholeHeader(const std::string& path) {
        constexpr std::size_t kHeaderSize = 36;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        unsigned char header[kHeaderSize];
        struct stat status {};
        // A file shorter than 36 bytes makes pread return less than was asked for and fails here,
        // as does a folder or a device.
        const bool read = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                          ::pread(fd, header, kHeaderSize, 0) == static_cast<ssize_t>(kHeaderSize);
        ::close(fd);
        if (!read || std::memcmp(header, "MSCF", 4) != 0 || header[25] != 1) return false;
        // The length is stored low byte first: bytes 00 10 00 00 give 4096. The top byte is
        // widened before its shift because 0x80 or more would not fit a signed int.
        const std::uint32_t length = header[8] | header[9] << 8 | header[10] << 16 |
                                     static_cast<std::uint32_t>(header[11]) << 24;
        // Bytes after the cabinet are tolerated, but a stated length of 5000 in a file of 4000
        // bytes means that the end is missing.
        return length >= kHeaderSize && length <= static_cast<std::uint64_t>(status.st_size);
    }

    GObjectPtr<GInputStream> stream_;
    GObjectPtr<GCabCabinet> cabinet_;
};

// Runs an event handler from inside a libgcab callback, where no exception may pass: the first
// exception is kept for the caller to raise once libgcab has returned, and the work is cancelled.
class TGuardedEvents {
public:
    TGuardedEvents() : cancellable_(g_cancellable_new()) {}

    // True lets the work go on. After one handler has thrown, later ones are not run, so the
    // exception kept is the first.
    template <class Handler>
    bool Run(Handler handler) {
        if (error_) return false;
        try {
            handler();
            return true;
        } catch (...) {
            error_ = std::current_exception();
            // Returning false is not enough to stop an extraction, where it merely leaves out the
            // current entry; the cancellation ends the whole run.
            g_cancellable_cancel(cancellable_.get());
            return false;
        }
    }
    GCancellable* Cancellable() const { return cancellable_.get(); }
    bool Failed() const { return error_ != nullptr; }
    void RaiseFailure() const {
        if (error_) std::rethrow_exception(error_);
    }

private:
    GObjectPtr<GCancellable> cancellable_;
    std::exception_ptr error_;
};

// The archive under construction: a new file beside the target, readable by its owner alone,
// that takes the target's place when committed and is removed otherwise.
class TArchiveUnderConstruction {
public:
    explicit TArchiveUnderConstruction(const std::string& target) : target_(target) {
        const std::filesystem::path targetPath(target);
        // For "/b/my.cab" the pattern is "/b/.my.cab.XXXXXX". Staying in the target's folder keeps
        // both names on one file system, which rename needs to replace the target in a single
        // step.
        std::string pattern =
            (targetPath.parent_path() / ("." + targetPath.filename().string() + ".XXXXXX"))
                .string();
        // mkostemp writes the chosen name into the pattern itself, so the path is taken from it
        // afterwards.
        fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ < 0) throw ECABFileError(TCABErrorCode::CreateCabinet);
        path_ = pattern;
    }
    // Covers every way out without a finished Commit, including an exception thrown by Commit
    // before its rename.
    ~TArchiveUnderConstruction() {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlink(path_.c_str());
    }
    TArchiveUnderConstruction(const TArchiveUnderConstruction&) = delete;
    TArchiveUnderConstruction& operator=(const TArchiveUnderConstruction&) = delete;

    const std::string& Path() const { return path_; }

    // Flushes the written archive to disk and renames it over the target, then makes the
    // rename itself durable.
    void Commit() {
        // The data must reach the disk before the rename; otherwise a crash could leave the
        // target's name on an incomplete archive. Syncing through this descriptor also covers what
        // was written through another stream on the same file.
        if (::fsync(fd_) != 0) throw ECABFileError(TCABErrorCode::CreateCabinet);
        ::close(fd_);
        // Keeps the destructor from closing the number again, when it may already stand for
        // another file.
        fd_ = -1;
        if (::rename(path_.c_str(), target_.c_str()) != 0)
            throw ECABFileError(TCABErrorCode::CreateCabinet);
        committed_ = true;
        // A bare name such as "my.cab" has no parent part, so the current folder is synced.
        // Failures from here on are ignored, as the archive is already in place.
        const std::string folder = std::filesystem::path(target_).parent_path().string();
        const int folderFd =
            ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd >= 0) {
            ::fsync(folderFd);
            ::close(folderFd);
        }
    }

private:
    std::string target_;
    std::string path_;
    int fd_ = -1;
    bool committed_ = false;
};

// A source file as compression takes it in.
struct TSource {
    std::int64_t Size = 0;
    std::time_t ModifiedAt = 0;
};

// Opening the file shows that it can be read, which a plain stat would not. Size and time are
// those of this moment, and the descriptor is not kept.
TSource OpenSource(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ECABFileError(TCABErrorCode::OpenFile);
    struct stat status {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    ::close(fd);
    if (!regular) throw ECABFileError(TCABErrorCode::OpenFile);
    return {static_cast<std::int64_t>(status.st_size), status.st_mtime};
}

}  // namespace

std::uint16_t CompressionCode(TCompressionType type, TLZXMemory memory) {
    switch (type) {
        case TCompressionType::typNone:
            return 0;
        case TCompressionType::typMSZIP:
            return 1;
        case TCompressionType::typLZX:
            break;
    }
    // lzxMedium has the value 3, so its window is 18 and the code 3 + 256 * 18 = 4611, or 0x1203.
    // The enumerators must therefore stay in order without gaps.
    const int window = 15 + static_cast<int>(memory);
    return static_cast<std::uint16_t>(3 + 256 * window);
}

bool TCABFile::Compress() {
    // Thrown before any source or the target is touched.
    if (compressionType_ == TCompressionType::typLZX)
        throw ECABFileError(TCABErrorCode::UnknownCompressionType);

    GObjectPtr<GCabFolder> folder(
        gcab_folder_new(static_cast<gint>(CompressionCode(compressionType_, lzxMemory_))));
    // Lets the progress callback find a file's size by its pointer. The folder holds its own
    // reference to each added file, so the keys stay valid after the loop's pointers are released.
    std::map<GCabFile*, std::int64_t> sizes;
    std::int64_t total = 0;
    for (const TCABFileEntry& entry : contents_) {
        // Made absolute first, so that the file name for the archive and the file to read come
        // from the same full path.
        const std::string source = std::filesystem::absolute(entry.Name).string();
        const TSource opened = OpenSource(source);
        const std::string stored =
            StoredName(entry.RelPath, std::filesystem::path(source).filename().string());
        GObjectPtr<GFile> sourceFile = FileOf(source);
        GObjectPtr<GCabFile> file(gcab_file_new_with_file(stored.c_str(), sourceFile.get()));
        if (!gcab_folder_add_file(folder.get(), file.get(), FALSE, nullptr, nullptr))
            throw ECABFileError(TCABErrorCode::OpenFile);
        GDateTimePtr modifiedAt(g_date_time_new_from_unix_local(opened.ModifiedAt));
        gcab_file_set_date_time(file.get(), modifiedAt.get());
        sizes[file.get()] = opened.Size;
        total += opened.Size;
    }
    // One folder of compressed data counts its blocks of 32 KiB in 16 bits; libgcab writes one
    // folder only, and more would wrap around into an archive that lists but cannot be restored.
    constexpr std::int64_t kMostBytes = std::int64_t{65535} * 32768;
    // The limit is 2147450880 bytes, and a total of exactly that passes. The test comes before the
    // temporary file is created.
    if (total > kMostBytes) throw ECABFileError(TCABErrorCode::CompressData);
    GObjectPtr<GCabCabinet> cabinet(gcab_cabinet_new());
    if (!gcab_cabinet_add_folder(cabinet.get(), folder.get(), nullptr))
        throw ECABFileError(TCABErrorCode::CompressData);

    // Declared ahead of the stream so that, when an exception unwinds, the stream is released
    // first and the temporary file is removed after it.
    TArchiveUnderConstruction archive(cabFile_);
    GObjectPtr<GFile> archiveFile = FileOf(archive.Path());
    GObjectPtr<GFileIOStream> archiveStream(
        g_file_open_readwrite(archiveFile.get(), nullptr, nullptr));
    if (!archiveStream) throw ECABFileError(TCABErrorCode::CreateCabinet);

    // The callback must be a plain function pointer and cannot capture, so its state travels
    // through here. Done sums the files already finished; Pending is the size of the one being
    // taken in.
    struct TRun {
        TCABFile* Self;
        std::map<GCabFile*, std::int64_t>* Sizes;
        std::int64_t Total;
        std::int64_t Done = 0;
        std::int64_t Pending = 0;
        TGuardedEvents Events;
    } run{this, &sizes, total, 0, 0, {}};
    const GCabFileCallback fileTaken = [](GCabFile* file, gpointer data) -> gboolean {
        auto& run = *static_cast<TRun*>(data);
        // A call marks the start of a file and thereby the end of the one before. With sizes 100
        // and 300 the handler sees 0 of 400, then 100 of 400; the closing 400 of 400 is sent after
        // Commit.
        run.Done += run.Pending;
        run.Pending = (*run.Sizes)[file];
        return run.Events.Run([&] {
            if (run.Self->OnCompressProgress)
                run.Self->OnCompressProgress(run.Self, run.Done, run.Total);
        });
    };
    GError* failure = nullptr;
    const bool written =
        gcab_cabinet_write_simple(cabinet.get(),
                                  g_io_stream_get_output_stream(G_IO_STREAM(archiveStream.get())),
                                  fileTaken, &run, run.Events.Cancellable(), &failure) != FALSE;
    GErrorPtr error(failure);
    // Must precede the test of the result: a handler's exception cancels the run, which would
    // otherwise be reported as UserAbort.
    run.Events.RaiseFailure();
    if (!written) {
        const bool aborted =
            error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
        throw ECABFileError(aborted ? TCABErrorCode::UserAbort : TCABErrorCode::CompressData);
    }
    // Closing can still report a write error, and that has to be known before Commit replaces the
    // target.
    if (!g_io_stream_close(G_IO_STREAM(archiveStream.get()), nullptr, nullptr))
        throw ECABFileError(TCABErrorCode::CompressData);
    archive.Commit();
    // The new archive is already in place, so an exception from this last call leaves Compress
    // without undoing it.
    if (OnCompressProgress) OnCompressProgress(this, total, total);
    return true;
}

bool TCABFile::ListContents() {
    // Cleared before loading, so a failed load leaves the list empty rather than showing an
    // earlier archive.
    contents_.Clear();
    TLoadedCabinet cabinet;
    if (!cabinet.Load(cabFile_)) return false;
    for (GCabFile* file : cabinet.Files()) {
        // Selected stays false, so ExtractSelected takes nothing from a fresh listing until
        // entries are marked.
        TCABFileEntry entry;
        entry.Name = gcab_file_get_name(file);
        entry.FileSize = gcab_file_get_size(file);
        entry.FileDate = TEntryTime::Of(file).ToDateTime();
        contents_.Add(std::move(entry));
    }
    return true;
}

// Every entry matching the name is extracted. The result is also false when a handler declines to
// overwrite the existing file, because nothing is then written.
bool TCABFile::ExtractFile(const std::string& name) {
    const std::optional<std::size_t> written =
        Extract([&](const std::string& entryName) { return platform::SameText(entryName, name); });
    return written.value_or(0) > 0;
}

// Succeeds even when no entry was selected or written; only an empty optional counts as failure.
bool TCABFile::ExtractSelected() {
    return Extract([&](const std::string& entryName) { return contents_.IsSelected(entryName); })
        .has_value();
}

// Checks the wanted names in a first pass, extracts in a second, then sets the files' dates. Zero
// written is a valid result and differs from nullopt.
std::optional<std::size_t> TCABFile::Extract(
    const std::function<bool(const std::string&)>& wanted) {
    TLoadedCabinet cabinet;
    if (!cabinet.Load(cabFile_)) return std::nullopt;
    // Refused before anything is written: one entry that leads outside the target refuses all.
    for (GCabFile* file : cabinet.Files()) {
        const std::string name = gcab_file_get_name(file);
        if (wanted(name) && !IsSafeEntryName(name)) return std::nullopt;
    }

    struct TWritten {
        std::string Name;
        std::string Path;
        std::int64_t Size;
        TEntryTime Time;
    };
    struct TRun {
        TCABFile* Self;
        const std::function<bool(const std::string&)>* Wanted;
        std::string Target;
        std::vector<TWritten> Written;
        bool Refused = false;
        TGuardedEvents Events;
    } run{
        this, &wanted, targetPath_.empty() ? std::filesystem::current_path().string() : targetPath_,
        {},   false,   {}};
    // Returning FALSE skips this entry and lets the run continue with the next.
    const GCabFileCallback fileReached = [](GCabFile* file, gpointer data) -> gboolean {
        auto& run = *static_cast<TRun*>(data);
        const std::string name = gcab_file_get_name(file);
        if (!(*run.Wanted)(name)) return FALSE;
        const std::string relative = EntryRelativePath(name);
        // Has to name the same file that libgcab writes from the target folder and the extract
        // name set below, since this path is used to test, remove and date it.
        const std::string path = run.Target + "/" + relative;
        const auto size = static_cast<std::int64_t>(gcab_file_get_size(file));
        TCABFile& self = *run.Self;
        struct stat status {};
        // lstat looks at the link itself, so a link whose target is gone still counts as an
        // existing file.
        if (::lstat(path.c_str(), &status) == 0) {
            bool overwrite = true;
            if (!run.Events.Run([&] {
                    if (self.OnOverWriteFile) self.OnOverWriteFile(&self, name, overwrite);
                }))
                return FALSE;
            if (!overwrite) return FALSE;
            // The old file goes first, so that a link in its place is never written through.
            if (::unlink(path.c_str()) != 0) {
                // The remaining entries are still extracted, but the whole call then ends in
                // nullopt.
                run.Refused = true;
                return FALSE;
            }
        }
        // The end of an entry shows only when the next accepted one begins. For a of 10 bytes and
        // b of 20 the handler gets a 0, a 10, b 0, and b 20 after the run. The overwrite question
        // for b comes before the report that a is done.
        if (!run.Written.empty()) {
            const TWritten& previous = run.Written.back();
            if (!run.Events.Run([&] {
                    if (self.OnDecompressProgress)
                        self.OnDecompressProgress(&self, previous.Name, previous.Size,
                                                  previous.Size);
                }))
                return FALSE;
        }
        gcab_file_set_extract_name(file, relative.c_str());
        // Recorded before the data is written, so the list is relied on as files written only once
        // the run has succeeded.
        run.Written.push_back({name, path, size, TEntryTime::Of(file)});
        return run.Events.Run([&] {
            if (self.OnDecompressProgress) self.OnDecompressProgress(&self, name, size, 0);
        });
    };
    GObjectPtr<GFile> target = FileOf(run.Target);
    GError* failure = nullptr;
    const bool extracted =
        gcab_cabinet_extract_simple(cabinet.Cabinet(), target.get(), fileReached, &run,
                                    run.Events.Cancellable(), &failure) != FALSE;
    GErrorPtr error(failure);
    // Raised ahead of the result test, so a handler's exception reaches the caller instead of
    // turning into nullopt.
    run.Events.RaiseFailure();
    if (!extracted || run.Refused) return std::nullopt;
    // Dates are set once all data is written, as writing would change them again. A date that
    // cannot be set does not fail the extraction.
    for (const TWritten& written : run.Written) {
        const std::time_t modifiedAt = written.Time.ToLocalTime();
        const timespec times[2] = {{modifiedAt, 0}, {modifiedAt, 0}};
        ::utimensat(AT_FDCWD, written.Path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    if (!run.Written.empty() && OnDecompressProgress) {
        const TWritten& last = run.Written.back();
        OnDecompressProgress(this, last.Name, last.Size, last.Size);
    }
    return run.Written.size();
}

}  // namespace koralind::app::backup

#include "engine/io/rollback_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/base/engine_heap.h"
#include "engine/io/file_list.h"
#include "engine/io/journal_bytes.h"
#include "engine/io/journal_names.h"
#include "engine/io/super_journal.h"
#include "platform/utf8.h"

namespace koralind::engine {

namespace {

// Layout. The start: magic, file count, the super-journal's name (16-bit length, bytes), per
// file its name and old size, then a checksum of the start. Then one record per saved region:
// tag 'I', file, offset, length, bytes. Then the seal: tag 'S', the region count and a checksum
// of everything before it. The start is written before any file grows, so a journal cut short
// anywhere after it still tells the old sizes. Names are plain names in the journal's folder
// (journal_names.h); a journal of the legacy magic holds its writer's paths instead.
//
// A write-back that need not be durable, or one whose transaction goes on (an intermediate
// commit, soon followed by the next), keeps the journal file for the next one: its commit point
// overwrites the magic's first byte with a zero (an invalidated journal, never hot) instead of
// removing the file, which spares two directory changes per write-back, and with them the
// creation's look for the name in any letter case; a write of one byte is never found half
// made. A durable commit point that keeps the file syncs that zero: once the sync returns, a
// crash finds the journal invalidated, and before it a crash finds it sealed and whole, which
// puts the table back as it was before the write-back: either way a state a commit left, the
// one before it or its own. Any other durable commit point stays the removal, synced with its
// folder; so does that of a journal larger than its buffer, not to leave its size behind. The
// folder is synced when the file is created, before the journal's start is written: a kept
// journal that a later durable write-back writes over then has a name a crash cannot take
// away, so its seal needs a sync of the file alone. (A creator that dies
// before that sync leaves a journal that is empty or not invalidated, hot: the next writer
// removes it rather than write over it.) A new journal is written over a kept one from its
// start, so the old one's bytes may still follow it; its first image is therefore an empty one
// whose offset is a salt drawn for this journal, which makes its checksum chain its own: a seal
// left from an earlier journal in the file never passes for this one's. Readers of the earlier
// layout take the salt for an image of no bytes, which puts nothing back.
constexpr std::array<char, 8> kMagic = {'K', 'O', 'R', 'J', 'R', 'N', 'L', '3'};
constexpr std::array<char, 8> kLegacyMagic = {'K', 'O', 'R', 'J', 'R', 'N', 'L', '2'};
constexpr std::uint8_t kImageTag = 'I';
constexpr std::uint8_t kSealTag = 'S';
constexpr std::size_t kBufferLimit = 1 << 20;
constexpr std::int64_t kBufferGranularity = 4096;
constexpr char kInvalidated = '\0';
// The longest file name, in bytes, the file systems of Linux take.
constexpr std::size_t kLongestFileName = 255;
constexpr std::string_view kJournalSuffix = "-journal";
constexpr std::string_view kShortenedJournalSuffix = ".journal";
constexpr std::string_view kSpillSuffix = "-spill";
using journal_bytes::Fnv1a;
using journal_bytes::kChecksumStart;
using journal_bytes::Put;

void PutText(std::vector<std::uint8_t>& out, const std::string& text) {
    Put(out, static_cast<std::uint16_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// A file descriptor closed on every way out: the table files are put back through their own
// descriptors, since this process's handlers may hold them exclusively.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }

private:
    int fd_;
};

bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t count, std::int64_t offset) {
    while (count > 0) {
        const ssize_t written = ::pwrite(fd, bytes, count, offset);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<std::size_t>(written);
        offset += written;
    }
    return true;
}

// Reads a journal from its start, through the file list, keeping a checksum of what it gave.
class JournalReader {
public:
    explicit JournalReader(const std::string& path) : path_(path) {
        file_.SetFileName(path);
        file_.Open();
        size_ = file_.GetFileSize();
    }

    const std::string& Path() const { return path_; }

    // False at the end of the journal (or where it was cut short).
    bool Get(void* out, std::size_t count) {
        auto* bytes = static_cast<std::uint8_t*>(out);
        while (count > 0) {
            if (position_ == buffer_.size() && !Fill()) return false;
            const std::size_t part = std::min(count, buffer_.size() - position_);
            std::memcpy(bytes, buffer_.data() + position_, part);
            checksum_ = Fnv1a(checksum_, bytes, part);
            position_ += part;
            bytes += part;
            count -= part;
        }
        return true;
    }
    template <class T>
    bool Get(T& value) {
        return Get(&value, sizeof(T));
    }
    bool GetText(std::string& text) {
        std::uint16_t length = 0;
        if (!Get(length)) return false;
        text.resize(length);
        return Get(text.data(), length);
    }
    std::uint64_t Checksum() const { return checksum_; }
    // The bytes left to read: a length read from a kept file's stale bytes may be anything.
    std::int64_t Remaining() const {
        return size_ - offset_ + static_cast<std::int64_t>(buffer_.size() - position_);
    }

private:
    bool Fill() {
        buffer_.resize(kBufferLimit);
        const std::int64_t got =
            file_.ReadAt(offset_, buffer_.data(), static_cast<std::int64_t>(buffer_.size()), true);
        buffer_.resize(static_cast<std::size_t>(got));
        offset_ += got;
        position_ = 0;
        return got > 0;
    }

    std::string path_;
    TFileHandler file_;
    std::vector<std::uint8_t> buffer_;
    std::size_t position_ = 0;
    std::int64_t offset_ = 0;
    std::int64_t size_ = 0;
    std::uint64_t checksum_ = kChecksumStart;
};

// The paths of the files and of the super-journal (empty: none), found in the journal's folder.
struct JournalStart {
    std::string superJournal;
    std::vector<std::string> files;
    std::vector<std::int64_t> oldSizes;
};

// False for a journal whose start was never written whole: no file was touched after it. A
// whole start naming a file outside the journal's folder raises 8961 (see PathOfJournalEntry).
bool ReadStart(JournalReader& reader, JournalStart& start) {
    std::array<char, 8> magic{};
    std::uint32_t fileCount = 0;
    std::string superJournal;
    if (!reader.Get(magic.data(), magic.size()) || (magic != kMagic && magic != kLegacyMagic) ||
        !reader.Get(fileCount) || !reader.GetText(superJournal))
        return false;
    std::vector<std::string> files;
    for (std::uint32_t n = 0; n < fileCount; ++n) {
        std::string file;
        std::int64_t oldSize = 0;
        if (!reader.GetText(file) || !reader.Get(oldSize)) return false;
        files.push_back(std::move(file));
        start.oldSizes.push_back(oldSize);
    }
    const std::uint64_t expected = reader.Checksum();
    std::uint64_t checksum = 0;
    if (!reader.Get(checksum) || checksum != expected) return false;
    const bool legacy = magic == kLegacyMagic;
    if (!superJournal.empty())
        start.superJournal = PathOfJournalEntry(reader.Path(), superJournal, legacy);
    for (const std::string& file : files)
        start.files.push_back(PathOfJournalEntry(reader.Path(), file, legacy));
    return true;
}

struct Image {
    std::uint16_t file = 0;
    std::int64_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

// The next saved region; false at the seal (sealed then tells whether it is whole) or where
// the journal was cut short.
bool ReadImage(JournalReader& reader, std::size_t fileCount, std::uint32_t& count, Image& image,
               bool& sealed) {
    sealed = false;
    std::uint8_t tag = 0;
    if (!reader.Get(tag)) return false;
    if (tag == kSealTag) {
        std::uint32_t sealedCount = 0;
        if (!reader.Get(sealedCount)) return false;
        const std::uint64_t expected = reader.Checksum();
        std::uint64_t checksum = 0;
        sealed = reader.Get(checksum) && checksum == expected && sealedCount == count;
        return false;
    }
    std::uint32_t length = 0;
    if (tag != kImageTag || !reader.Get(image.file) || !reader.Get(image.offset) ||
        !reader.Get(length) || image.file >= fileCount || length > reader.Remaining())
        return false;
    image.bytes.resize(length);
    if (!reader.Get(image.bytes.data(), length)) return false;
    ++count;
    return true;
}

// Whether the journal file begins with the zero of an invalidated journal. One that cannot be
// read, or is empty, is not: it is dealt with as a journal torn in its start.
bool BeginsInvalidated(const FileDescriptor& fd) {
    char first = 'K';
    return ::pread(fd.Get(), &first, 1, 0) == 1 && first == kInvalidated;
}

bool IsInvalidated(const std::string& journalPath) {
    const FileDescriptor fd(::open(journalPath.c_str(), O_RDONLY | O_CLOEXEC));
    return fd.Valid() && BeginsInvalidated(fd);
}

std::uint64_t NextSalt() {
    static std::atomic<std::uint64_t> next{std::random_device{}() * 0x9e3779b97f4a7c15ull};
    return next.fetch_add(0x9e3779b97f4a7c15ull, std::memory_order_relaxed);
}

bool IsSealed(const std::string& journalPath, std::size_t fileCount) {
    JournalReader reader(journalPath);
    JournalStart start;
    if (!ReadStart(reader, start)) return false;
    std::uint32_t count = 0;
    Image image;
    bool sealed = false;
    while (ReadImage(reader, fileCount, count, image, sealed)) {
    }
    return sealed;
}

std::vector<FileDescriptor> OpenFiles(const std::vector<std::string>& files) {
    std::vector<FileDescriptor> fds;
    for (const std::string& file : files) {
        fds.emplace_back(::open(file.c_str(), O_RDWR | O_CLOEXEC));
        if (!fds.back().Valid()) RaiseEngineError(errWriteFailed, file);
    }
    return fds;
}

// Images of one region taken in one write-back are all alike, so their order does not matter;
// the sizes go last, cutting what the write-back appended.
void PutBack(const std::string& journalPath, const JournalStart& start, bool sealed) {
    std::vector<FileDescriptor> fds = OpenFiles(start.files);
    if (sealed) {
        JournalReader reader(journalPath);
        JournalStart again;
        ReadStart(reader, again);
        std::uint32_t count = 0;
        Image image;
        bool ended = false;
        while (ReadImage(reader, start.files.size(), count, image, ended)) {
            if (!WriteAll(fds[image.file].Get(), image.bytes.data(), image.bytes.size(),
                          image.offset))
                RaiseEngineError(errWriteFailed, start.files[image.file]);
        }
    }
    for (std::size_t n = 0; n < fds.size(); ++n) {
        if (::ftruncate(fds[n].Get(), start.oldSizes[n]) != 0 || ::fsync(fds[n].Get()) != 0)
            RaiseEngineError(errWriteFailed, start.files[n]);
    }
}

// The super-journal goes with the last of its table journals: while one of them is hot, it
// must stay, or that journal would pass for one of a completed commit. When that cannot be
// told (a journal of that name is being written by a live writer, say), it stays: left
// behind, a super-journal no journal names changes nothing.
void DropSuperJournalIfDone(const std::string& superJournal) noexcept {
    try {
        std::vector<std::string> children;
        if (!ReadSuperJournal(superJournal, children)) {
            if (FileIsOnDisk(superJournal)) RemoveJournalFile(superJournal, true);
            return;
        }
        for (const std::string& child : children) {
            if (!FileIsOnDisk(child)) continue;
            JournalReader reader(child);
            JournalStart start;
            if (ReadStart(reader, start) && !start.superJournal.empty() &&
                std::filesystem::path(start.superJournal).filename() ==
                    std::filesystem::path(superJournal).filename())
                return;
        }
        RemoveJournalFile(superJournal, true);
    } catch (...) {
    }
}

// The spill file only ever stood in for memory; one that cannot go now is emptied by the next
// write-back that spills.
void RemoveLeftSpill(const std::string& spill) noexcept {
    try {
        if (FileIsOnDisk(spill)) RemoveJournalFile(spill, false);
    } catch (...) {
    }
}

}  // namespace

bool FileIsOnDisk(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

void SyncFolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (fd.Valid()) ::fsync(fd.Get());
}

void RemoveJournalFile(const std::string& path, bool durable) {
    const int result = ProcessFileList().DeleteFile(path, false);
    if (result < 0 && FileIsOnDisk(path)) RaiseEngineError(errWriteFailed, path);
    if (durable) SyncFolderOf(path);
}

TRollbackJournal::TRollbackJournal(std::string journalPath, std::vector<std::string> files,
                                   std::vector<std::int64_t> oldSizes, std::string superJournal)
    : journalPath_(std::move(journalPath)), oldSizes_(std::move(oldSizes)) {
    std::vector<std::uint8_t> start(kMagic.begin(), kMagic.end());
    Put(start, static_cast<std::uint32_t>(files.size()));
    PutText(start,
            superJournal.empty() ? superJournal : JournalEntryFor(journalPath_, superJournal));
    for (std::size_t n = 0; n < files.size(); ++n) {
        PutText(start, JournalEntryFor(journalPath_, files[n]));
        Put(start, oldSizes_[n]);
    }
    Put(start, Fnv1a(kChecksumStart, start.data(), start.size()));
    // The salt goes down with the start, in one write: a start found without it could be
    // followed by the bytes of an earlier journal that fit it.
    start.push_back(kImageTag);
    Put(start, static_cast<std::uint16_t>(0));
    Put(start, static_cast<std::int64_t>(NextSalt()));
    Put(start, static_cast<std::uint32_t>(0));
    images_ = 1;
    checksum_ = Fnv1a(kChecksumStart, start.data(), start.size());
    file_.SetFileName(journalPath_);
    file_.SetExclusive(true);
    if (FileIsOnDisk(journalPath_)) {
        file_.Open();
    } else {
        file_.CreateFile();
        SyncFolderOf(journalPath_);
    }
    live_ = true;
    // The start reaches the file before anything the journal covers does, its first byte last:
    // written over an invalidated journal, a start cut short would otherwise make the earlier
    // journal whole again.
    file_.WriteAt(1, start.data() + 1, static_cast<std::int64_t>(start.size()) - 1);
    file_.WriteAt(0, start.data(), 1);
    written_ = static_cast<std::int64_t>(start.size());
}

TRollbackJournal::~TRollbackJournal() {
    ReleaseIoBuffer(buffer_, bufferAllocated_);
}

void TRollbackJournal::Append(const void* bytes, std::size_t count) {
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    checksum_ = Fnv1a(checksum_, data, count);
    if (buffered_ + count > kBufferLimit) WriteBuffered();
    if (count >= kBufferLimit) {
        file_.WriteAt(written_, data, static_cast<std::int64_t>(count));
        written_ += static_cast<std::int64_t>(count);
        return;
    }
    Buffer(data, count);
}

// The buffer doubles as it fills, up to its limit, so that a journal of many small images copies
// each byte a bounded number of times.
void TRollbackJournal::Buffer(const std::uint8_t* data, std::size_t count) {
    const std::size_t needed = buffered_ + count;
    if (needed > bufferAllocated_) {
        GrowIoBuffer(static_cast<std::int64_t>(
                         std::max(needed, std::min(2 * bufferAllocated_, kBufferLimit))),
                     kBufferGranularity, buffer_, bufferAllocated_,
                     static_cast<std::int64_t>(kBufferLimit));
    }
    std::memcpy(buffer_ + buffered_, data, count);
    buffered_ = needed;
}

void TRollbackJournal::WriteBuffered() {
    if (buffered_ == 0) return;
    file_.WriteAt(written_, buffer_, static_cast<std::int64_t>(buffered_));
    written_ += static_cast<std::int64_t>(buffered_);
    buffered_ = 0;
}

void TRollbackJournal::SaveImage(std::size_t file, std::int64_t offset,
                                 std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    std::array<std::uint8_t, kImageHeadSize> head{};
    const auto fileIndex = static_cast<std::uint16_t>(file);
    const auto length = static_cast<std::uint32_t>(bytes.size());
    head[0] = kImageTag;
    std::memcpy(head.data() + 1, &fileIndex, sizeof fileIndex);
    std::memcpy(head.data() + 3, &offset, sizeof offset);
    std::memcpy(head.data() + 11, &length, sizeof length);
    Append(head.data(), head.size());
    Append(bytes.data(), bytes.size());
    ++images_;
}

void TRollbackJournal::Seal(bool durable) {
    std::vector<std::uint8_t> seal;
    seal.push_back(kSealTag);
    Put(seal, images_);
    Append(seal.data(), seal.size());
    seal.clear();
    Put(seal, checksum_);
    Buffer(seal.data(), seal.size());
    WriteBuffered();
    if (durable) file_.Flush();
}

void TRollbackJournal::Sync() {
    WriteBuffered();
    file_.Flush();
}

// The magic's zero is the commit point; a journal grown past the buffer is cut to them
// afterwards, so that one large write-back does not leave its size behind for good.
void TRollbackJournal::Remove(bool durable) {
    if (!live_) return;
    file_.Close();
    RemoveJournalFile(journalPath_, durable);
    live_ = false;
}

void TRollbackJournal::Invalidate(bool durable, bool keep) {
    if (!live_) return;
    if ((durable && !keep) || written_ > static_cast<std::int64_t>(kBufferLimit)) {
        Remove(durable);
        return;
    }
    file_.WriteAt(0, &kInvalidated, 1);
    if (durable) {
        try {
            file_.Flush();
        } catch (...) {
            RevokeInvalidation();
            throw;
        }
    }
    file_.Close();
    live_ = false;
}

// After a failed sync nobody can tell whether the zero reached the disk: the magic's first byte
// goes back, through a descriptor of its own (as the files are put back), so that the journal
// is hot again and the caller's rollback undoes the write-back, as after any failure before
// the commit point.
void TRollbackJournal::RevokeInvalidation() noexcept {
    const FileDescriptor fd(::open(journalPath_.c_str(), O_WRONLY | O_CLOEXEC));
    if (fd.Valid()) {
        WriteAll(fd.Get(), reinterpret_cast<const std::uint8_t*>(kMagic.data()), 1, 0);
    }
}

void TRollbackJournal::RollBack() {
    if (!live_) return;
    file_.Close();
    live_ = false;
    RollBackHot(journalPath_);
}

bool TRollbackJournal::RollBackHot(const std::string& journalPath) {
    if (!IsHot(journalPath)) return false;
    RemoveLeftSpill(SpillPathFor(journalPath));
    JournalStart start;
    bool whole = false;
    {
        JournalReader reader(journalPath);
        whole = ReadStart(reader, start);
    }
    if (!whole) {
        RemoveJournalFile(journalPath, true);
        return true;
    }
    const bool sealed = IsSealed(journalPath, start.files.size());
    const bool committed =
        sealed && !start.superJournal.empty() && !FileIsOnDisk(start.superJournal);
    if (!committed) PutBack(journalPath, start, sealed);
    RemoveJournalFile(journalPath, true);
    if (!committed && !start.superJournal.empty()) DropSuperJournalIfDone(start.superJournal);
    return true;
}

void TRollbackJournal::DropIfInvalidated(const std::string& journalPath) noexcept {
    if (IsInvalidated(journalPath)) ::unlink(journalPath.c_str());
}

// Asked before every write-back: the open itself tells whether there is a journal. One that is
// there but cannot be opened counts as hot, so that its rollback reports why.
bool TRollbackJournal::IsHot(const std::string& journalPath) {
    const FileDescriptor fd(::open(journalPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) return errno != ENOENT && FileIsOnDisk(journalPath);
    return !BeginsInvalidated(fd);
}

std::string TRollbackJournal::SpillPathFor(const std::string& journalPath) {
    return journalPath + std::string(kSpillSuffix);
}

// A table's name may take every byte of a file name but the extension's, which leaves no room
// for the journal's dot and suffix, nor the spill file's: the journal of a name too long to
// carry them is named by as much of the name as fits, "~", a hash of the whole name and
// ".journal". Every other journal's name ends in "-journal", so the two kinds never meet.
std::string TRollbackJournal::PathFor(const std::string& dataFilePath) {
    const std::filesystem::path path(dataFilePath);
    const std::string name = path.filename().string();
    std::string journal = "." + name + std::string(kJournalSuffix);
    if (journal.size() + kSpillSuffix.size() > kLongestFileName) {
        char hash[17];
        std::snprintf(
            hash, sizeof hash, "%016llx",
            static_cast<unsigned long long>(Fnv1a(
                kChecksumStart, reinterpret_cast<const std::uint8_t*>(name.data()), name.size())));
        const std::size_t room = kLongestFileName - kSpillSuffix.size() -
                                 kShortenedJournalSuffix.size() - std::strlen(".~") -
                                 std::strlen(hash);
        journal = "." + platform::Utf8Prefix(name, room) + "~" + hash +
                  std::string(kShortenedJournalSuffix);
    }
    return (path.parent_path() / journal).string();
}

}  // namespace koralind::engine

#include "engine/io/rollback_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <span>
#include <string_view>
#include <utility>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"

namespace koralind::engine {

namespace {

// Layout: a fixed header (magic, file count, region count, body length, body checksum), then the
// body: per file its path and old size, per region its file, offset, length and bytes. The whole
// journal is one write, so that a journal cut short by a crash fails its checksum.
constexpr std::array<char, 8> kMagic = {'K', 'O', 'R', 'J', 'R', 'N', 'L', '1'};
constexpr std::size_t kHeaderSize = 8 + 4 + 4 + 8 + 8;

std::uint64_t Checksum(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

class Writer {
public:
    template <class T>
    void Put(T value) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
        data_.insert(data_.end(), bytes, bytes + sizeof(T));
    }
    void PutBytes(const void* source, std::size_t count) {
        const auto* bytes = static_cast<const std::uint8_t*>(source);
        data_.insert(data_.end(), bytes, bytes + count);
    }
    std::vector<std::uint8_t>& Data() { return data_; }

private:
    std::vector<std::uint8_t> data_;
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    template <class T>
    bool Get(T& value) {
        if (bytes_.size() - position_ < sizeof(T)) return false;
        std::memcpy(&value, bytes_.data() + position_, sizeof(T));
        position_ += sizeof(T);
        return true;
    }
    bool GetBytes(std::size_t count, std::span<const std::uint8_t>& out) {
        if (bytes_.size() - position_ < count) return false;
        out = bytes_.subspan(position_, count);
        position_ += count;
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// A file descriptor closed on every way out.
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

bool ReadAll(int fd, std::uint8_t* bytes, std::size_t count, std::int64_t offset) {
    while (count > 0) {
        const ssize_t got = ::pread(fd, bytes, count, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        count -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

std::int64_t FileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
}

// A created or removed name is durable only once its folder is synced.
void SyncFolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (fd.Valid()) ::fsync(fd.Get());
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path, bool& found) {
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    found = fd.Valid();
    std::vector<std::uint8_t> bytes;
    if (!found) return bytes;
    bytes.resize(static_cast<std::size_t>(FileSize(path)));
    if (!ReadAll(fd.Get(), bytes.data(), bytes.size(), 0)) RaiseEngineError(errReadFailed, path);
    return bytes;
}

struct JournalContent {
    std::vector<std::string> Files;
    std::vector<std::int64_t> OldSizes;
    struct Image {
        std::uint16_t File;
        std::int64_t Offset;
        std::span<const std::uint8_t> Bytes;
    };
    std::vector<Image> Images;
};

// False for a journal that was never sealed whole: its files were not touched.
bool ParseJournal(std::span<const std::uint8_t> bytes, JournalContent& content) {
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0)
        return false;
    Reader header(bytes.subspan(kMagic.size(), kHeaderSize - kMagic.size()));
    std::uint32_t fileCount = 0;
    std::uint32_t regionCount = 0;
    std::uint64_t bodyLength = 0;
    std::uint64_t checksum = 0;
    header.Get(fileCount);
    header.Get(regionCount);
    header.Get(bodyLength);
    header.Get(checksum);
    const std::span<const std::uint8_t> body = bytes.subspan(kHeaderSize);
    if (body.size() != bodyLength || Checksum(body.data(), body.size()) != checksum) return false;
    Reader reader(body);
    for (std::uint32_t n = 0; n < fileCount; ++n) {
        std::uint16_t length = 0;
        std::span<const std::uint8_t> path;
        std::int64_t oldSize = 0;
        if (!reader.Get(length) || !reader.GetBytes(length, path) || !reader.Get(oldSize))
            return false;
        content.Files.emplace_back(reinterpret_cast<const char*>(path.data()), path.size());
        content.OldSizes.push_back(oldSize);
    }
    for (std::uint32_t n = 0; n < regionCount; ++n) {
        JournalContent::Image image{};
        std::uint32_t length = 0;
        if (!reader.Get(image.File) || !reader.Get(image.Offset) || !reader.Get(length) ||
            !reader.GetBytes(length, image.Bytes) || image.File >= fileCount)
            return false;
        content.Images.push_back(image);
    }
    return true;
}

void RemoveJournal(const std::string& path, bool durable) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) RaiseEngineError(errWriteFailed, path);
    if (durable) SyncFolderOf(path);
}

}  // namespace

TRollbackJournal::TRollbackJournal(std::string journalPath, std::vector<std::string> files)
    : journalPath_(std::move(journalPath)), files_(std::move(files)) {
    for (const std::string& file : files_) oldSizes_.push_back(FileSize(file));
    readers_.assign(files_.size(), -1);
}

TRollbackJournal::~TRollbackJournal() {
    for (const int fd : readers_) {
        if (fd >= 0) ::close(fd);
    }
}

void TRollbackJournal::SaveRegion(std::size_t file, std::int64_t offset, std::int64_t length) {
    const std::int64_t end = std::min(offset + length, oldSizes_[file]);
    if (offset < 0 || end <= offset) return;
    Region region;
    region.File = static_cast<std::uint16_t>(file);
    region.Offset = offset;
    region.Bytes.resize(static_cast<std::size_t>(end - offset));
    if (readers_[file] < 0) readers_[file] = ::open(files_[file].c_str(), O_RDONLY | O_CLOEXEC);
    if (readers_[file] < 0 ||
        !ReadAll(readers_[file], region.Bytes.data(), region.Bytes.size(), offset))
        RaiseEngineError(errReadFailed, files_[file]);
    regions_.push_back(std::move(region));
}

void TRollbackJournal::Seal(bool durable) {
    Writer body;
    for (std::size_t n = 0; n < files_.size(); ++n) {
        body.Put(static_cast<std::uint16_t>(files_[n].size()));
        body.PutBytes(files_[n].data(), files_[n].size());
        body.Put(oldSizes_[n]);
    }
    for (const Region& region : regions_) {
        body.Put(region.File);
        body.Put(region.Offset);
        body.Put(static_cast<std::uint32_t>(region.Bytes.size()));
        body.PutBytes(region.Bytes.data(), region.Bytes.size());
    }
    Writer journal;
    journal.PutBytes(kMagic.data(), kMagic.size());
    journal.Put(static_cast<std::uint32_t>(files_.size()));
    journal.Put(static_cast<std::uint32_t>(regions_.size()));
    journal.Put(static_cast<std::uint64_t>(body.Data().size()));
    journal.Put(Checksum(body.Data().data(), body.Data().size()));
    journal.PutBytes(body.Data().data(), body.Data().size());

    const FileDescriptor fd(
        ::open(journalPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    const bool written = fd.Valid() &&
                         WriteAll(fd.Get(), journal.Data().data(), journal.Data().size(), 0) &&
                         (!durable || ::fdatasync(fd.Get()) == 0);
    if (!written) {
        ::unlink(journalPath_.c_str());
        RaiseEngineError(errWriteFailed, journalPath_);
    }
    if (durable) SyncFolderOf(journalPath_);
    sealed_ = true;
}

void TRollbackJournal::Invalidate(bool durable) {
    if (!sealed_) return;
    RemoveJournal(journalPath_, durable);
    sealed_ = false;
}

bool TRollbackJournal::RollBackHot(const std::string& journalPath) {
    bool found = false;
    const std::vector<std::uint8_t> bytes = ReadWholeFile(journalPath, found);
    if (!found) return false;
    JournalContent content;
    if (ParseJournal(bytes, content)) {
        std::vector<FileDescriptor> fds;
        for (const std::string& file : content.Files) {
            fds.emplace_back(::open(file.c_str(), O_RDWR | O_CLOEXEC));
            if (!fds.back().Valid()) RaiseEngineError(errWriteFailed, file);
        }
        // Later images of a region were taken before the same write-back as earlier ones, so
        // their order does not matter; the sizes go last, cutting what the write-back appended.
        for (const JournalContent::Image& image : content.Images) {
            if (!WriteAll(fds[image.File].Get(), image.Bytes.data(), image.Bytes.size(),
                          image.Offset))
                RaiseEngineError(errWriteFailed, content.Files[image.File]);
        }
        for (std::size_t n = 0; n < fds.size(); ++n) {
            if (::ftruncate(fds[n].Get(), content.OldSizes[n]) != 0 || ::fsync(fds[n].Get()) != 0)
                RaiseEngineError(errWriteFailed, content.Files[n]);
        }
    }
    RemoveJournal(journalPath, true);
    return true;
}

std::string TRollbackJournal::PathFor(const std::string& dataFilePath) {
    const std::filesystem::path path(dataFilePath);
    return (path.parent_path() / ("." + path.filename().string() + "-journal")).string();
}

}  // namespace koralind::engine

/*
 * Copies, moves and deletes files directly through POSIX calls. Both copy routines share one
 * helper, which opens the two files, rules out copying a file onto itself, empties the target and
 * then carries the content over block by block. A move also flushes the target to disk before the
 * source is unlinked. Deletion lists a folder and unlinks the matching names one by one.
 */
#include "collection/toolbox/file_routines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "collection/toolbox/file_mask.h"
#include "platform/directory_search.h"

namespace koralind::collection::toolbox {
namespace {

constexpr std::size_t kCopyBlockSize = 8192;

// Owns one descriptor and closes it on every way out of a scope. Copying is barred, since two
// owners would close the same descriptor twice.
class TDescriptor {
public:
    explicit TDescriptor(int fd) : fd_(fd) {}
    ~TDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        // An interrupted call wrote nothing, so the same piece is tried again. A short write is no
        // failure either: the loop goes on with the rest.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool CopyBlocks(int from, int to) {
    char block[kCopyBlockSize];
    for (;;) {
        const ssize_t got = ::read(from, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (!WriteAll(to, block, static_cast<std::size_t>(got))) return false;
    }
}

bool IsOrdinaryFile(int fd) {
    // Asks the open descriptor, not the name, so the answer holds for the very file that is read.
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

bool SameFile(int a, int b) {
    struct stat first {};
    struct stat second {};
    // Device and inode number together identify a file, so a hard or symbolic link to the source
    // is recognised too.
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// The target is opened without truncating, so that a target that is the source itself is
// recognised before a byte of it is lost.
bool CopyWholeFile(const std::string& source, const std::string& target, bool durable) {
    TDescriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!from.IsOpen() || !IsOrdinaryFile(from.Get())) return false;
    TDescriptor to(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!to.IsOpen() || SameFile(from.Get(), to.Get())) return false;
    // From here on the target's old content is gone, which is why the checks on both files come
    // first.
    if (::ftruncate(to.Get(), 0) != 0) return false;
    if (!CopyBlocks(from.Get(), to.Get())) return false;
    return !durable || ::fsync(to.Get()) == 0;
}

}  // namespace

bool Copyfile(const std::string& source, const std::string& target, bool move) {
    if (target.empty()) return false;
    // A move deletes the only other copy, so the new one must be on disk first.
    if (!CopyWholeFile(source, target, move)) return false;
    if (move) ::unlink(source.c_str());
    return true;
}

bool FileCopy(const std::string& source, const std::string& target) {
    return CopyWholeFile(source, target, false);
}

void deletefiles(const std::string& folder, const std::string& mask) {
    if (mask.find_first_of("/\\") != std::string::npos) return;
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const std::string& name : platform::ListRegularFiles(folder)) {
        if (name.front() == '.') continue;
        // An empty mask needs its own case: MatchesFileMask would match it with an empty name
        // only.
        const bool matches =
            mask.empty() ? name.find('.') == std::string::npos : MatchesFileMask(name, mask);
        if (matches) ::unlink((base + name).c_str());
    }
}

}  // namespace koralind::collection::toolbox

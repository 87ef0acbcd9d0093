/*
 * Gives a restore its staging folder and moves the extracted files out of it by rename.
 * MoveFileInto walks to the parent folder on both sides through descriptors, each part opened
 * relative to the folder before it, then syncs the file, clears other spellings and renames.
 * TStagingFolder owns the source side, and its HoldsWhole and OnOneFileSystem are the checks to
 * make before the first move. Failures of the moves surface as std::system_error carrying errno.
 */
#include "app/backup/restore_staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/backup/cab_entry_names.h"
#include "platform/text_compare.h"

namespace koralind::app::backup {

namespace {

// The error code comes from errno, so a failure found without a system call must set errno first,
// as MoveFileInto does for an empty path.
[[noreturn]] void RaiseFor(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// A folder opened by descriptor, closed when it goes.
class TFolderHandle {
public:
    // Takes ownership of the descriptor. A negative one is accepted and never closed, so a failed
    // open can be wrapped first and tested through Fd() afterwards.
    explicit TFolderHandle(int fd) : fd_(fd) {}
    ~TFolderHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    TFolderHandle(TFolderHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    // The swap hands the old descriptor to other, which closes it when destroyed; in
    // OpenParentFolder that is how each parent is closed at the end of a loop turn.
    TFolderHandle& operator=(TFolderHandle&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int Fd() const { return fd_; }

private:
    int fd_;
};

// Empty parts are dropped: "/a//b.dat" gives "a" and "b.dat", so a leading slash does not make the
// path absolute. An empty path gives no parts.
std::vector<std::string> PartsOf(const std::string& relativePath) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : relativePath) {
        if (c != '/') {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(std::move(part));
            part.clear();
        }
    }
    if (!part.empty()) parts.push_back(std::move(part));
    return parts;
}

// Opens the folder of the path's parts but the last below root, each part with O_NOFOLLOW, so a
// link standing for a folder stops the walk; with create, missing folders are made.
TFolderHandle OpenParentFolder(const std::string& root, const std::vector<std::string>& parts,
                               bool create, const std::string& fileName) {
    // The root itself may be a link, since it is opened without O_NOFOLLOW; only the parts below
    // it are held to the stricter rule.
    TFolderHandle folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Fd() < 0) RaiseFor("Cannot open the folder \"" + root + "\"");
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        // An existing name counts as success here; whether it is a real folder is decided by the
        // openat that follows.
        if (create && ::mkdirat(folder.Fd(), parts[i].c_str(), 0777) != 0 && errno != EEXIST)
            RaiseFor("Cannot create the folder for \"" + fileName + "\"");
        TFolderHandle next(::openat(folder.Fd(), parts[i].c_str(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.Fd() < 0) RaiseFor("Cannot open the folder for \"" + fileName + "\"");
        folder = std::move(next);
    }
    return folder;
}

// Removes the names in the folder that equal name without regard to case but are spelt
// otherwise; folders among them stay.
void RemoveOtherSpellings(int folderFd, const std::string& name, const std::string& fileName) {
    // closedir also closes the descriptor given to fdopendir, so the listing gets one of its own
    // and folderFd stays usable for the removals and the caller's rename.
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) RaiseFor("Cannot read the folder of \"" + fileName + "\"");
    DIR* listing = ::fdopendir(listFd);
    if (listing == nullptr) {
        ::close(listFd);
        RaiseFor("Cannot read the folder of \"" + fileName + "\"");
    }
    std::vector<std::string> others;
    while (const dirent* item = ::readdir(listing)) {
        const std::string other = item->d_name;
        if (other != name && platform::SameText(other, name)) others.push_back(other);
    }
    ::closedir(listing);
    // Removal waits until the listing is finished, because what readdir returns while entries
    // vanish is unspecified. The exact spelling is not in the list: renameat replaces it.
    for (const std::string& other : others) {
        struct stat status {};
        if (::fstatat(folderFd, other.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISDIR(status.st_mode) && ::unlinkat(folderFd, other.c_str(), 0) != 0)
            RaiseFor("Cannot replace \"" + other + "\"");
    }
}

}  // namespace

TStagingFolder::TStagingFolder(const std::string& parent) {
    std::filesystem::create_directories(parent);
    // mkdtemp writes the unique name over the six X characters in place, so the pattern must be a
    // modifiable string.
    std::string pattern = parent + "/restore-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        RaiseFor("Cannot create a folder in \"" + parent + "\"");
    path_ = pattern;
}

TStagingFolder::~TStagingFolder() {
    // The error_code overload keeps a failed clean-up from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

bool TStagingFolder::HoldsWhole(const TCABFileContents& entries) const {
    for (const TCABFileEntry& entry : entries) {
        struct stat status {};
        const std::string path = path_ + "/" + EntryRelativePath(entry.Name);
        if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_size != entry.FileSize)
            return false;
    }
    return true;
}

bool OnOneFileSystem(const std::string& folder, const std::string& other) {
    struct stat first {
    }, second{};
    // A folder that cannot be examined gives false, the same answer as a different file system.
    return ::stat(folder.c_str(), &first) == 0 && ::stat(other.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev;
}

void MoveFileInto(const std::string& fromFolder, const std::string& relativePath,
                  const std::string& toFolder) {
    const std::vector<std::string> parts = PartsOf(relativePath);
    if (parts.empty()) {
        errno = EINVAL;
        RaiseFor("Cannot restore \"" + relativePath + "\"");
    }
    const std::string& name = parts.back();
    const TFolderHandle from = OpenParentFolder(fromFolder, parts, false, relativePath);
    const TFolderHandle to = OpenParentFolder(toFolder, parts, true, relativePath);
    // The file's bytes reach the disk before its name does, so a crash never leaves a
    // restored name over a file still empty.
    const int file = ::openat(from.Fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0 || ::fsync(file) != 0) {
        if (file >= 0) ::close(file);
        RaiseFor("Cannot restore \"" + relativePath + "\"");
    }
    ::close(file);
    // Old spellings go only after the new file has been synced, so a failure up to that point
    // leaves the present file in place.
    RemoveOtherSpellings(to.Fd(), name, relativePath);
    if (::renameat(from.Fd(), name.c_str(), to.Fd(), name.c_str()) != 0)
        RaiseFor("Cannot restore \"" + relativePath + "\"");
    ::fsync(to.Fd());
}

}  // namespace koralind::app::backup

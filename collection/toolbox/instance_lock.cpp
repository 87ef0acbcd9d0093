#include "collection/toolbox/instance_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "collection/common/ini_file.h"

namespace koralind::collection::toolbox {
namespace {

constexpr const char* kLockFileName = "Koralind.lock";

}  // namespace

std::string InstanceLockFile() {
    std::filesystem::path folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
        folder = runtime;
    } else {
        folder = ConfigFolder();
    }
    return (folder / kLockFileName).string();
}

bool getPrevInst() {
    const std::string file = InstanceLockFile();
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Without a lock file nothing tells of another instance.
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        ::close(fd);
        return true;
    }
    // The descriptor stays open, and the lock held, for the life of the process.
    return false;
}

}  // namespace koralind::collection::toolbox

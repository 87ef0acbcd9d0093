/*
 * Gives a benchmark a uniquely named folder on disk that lasts as long as the object.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace koralind::bench {

// A new folder under the system's temporary folder, removed with everything in it.
class TScratchFolder {
public:
    TScratchFolder() {
        const std::string base = std::filesystem::temp_directory_path() / "koralind-bench-XXXXXX";
        std::vector<char> name(base.begin(), base.end());
        name.push_back('\0');
        // mkdtemp writes the unique name over the six X's in place, hence the writable,
        // null-terminated copy.
        if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = name.data();
    }
    ~TScratchFolder() {
        std::error_code ignored;
        // The error_code overload reports failure without throwing a filesystem error out of the
        // destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the folder while the other object still uses it.
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    // A subfolder, created.
    std::string Sub(const std::string& name) const {
        const std::string path = path_ + "/" + name;
        std::filesystem::create_directories(path);
        return path;
    }

private:
    std::string path_;
};

}  // namespace koralind::bench

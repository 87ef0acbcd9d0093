#pragma once

#include <string>

namespace koralind::bench {

// A new folder under the system's temporary folder, removed with everything in it.
class TScratchFolder {
public:
    TScratchFolder();
    ~TScratchFolder();
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;
    const std::string& Path() const { return path_; }
    // A subfolder, created.
    std::string Sub(const std::string& name) const;

private:
    std::string path_;
};

}  // namespace koralind::bench

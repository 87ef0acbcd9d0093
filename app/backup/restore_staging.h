#pragma once

#include <string>

#include "app/backup/cab_file_contents.h"

namespace koralind::app::backup {

// A new folder, private to its owner, that a restore extracts into before anything in the data
// folder changes; removed with its contents when this object goes.
class TStagingFolder {
public:
    // Creates it under parent (created when missing); raises std::system_error on failure.
    explicit TStagingFolder(const std::string& parent);
    ~TStagingFolder();
    TStagingFolder(const TStagingFolder&) = delete;
    TStagingFolder& operator=(const TStagingFolder&) = delete;

    const std::string& Path() const { return path_; }

    // Whether every entry came out whole: a plain file (no link) at its relative path with the
    // size the archive gives.
    bool HoldsWhole(const TCABFileContents& entries) const;

private:
    std::string path_;
};

// Whether both folders lie on one file system, so that a file moves between them by a rename.
bool OnOneFileSystem(const std::string& folder, const std::string& other);

// Moves the file at relativePath under fromFolder to the same relative path under toFolder,
// replacing a file of that name and removing the file's other spellings there (a table's files
// are found without regard to case, so "Collections.DAT" and "collections.dat" never stand side
// by side). Missing subfolders are created. No link is followed below either folder: a link in
// the way is replaced, never written through. Raises std::system_error naming the file.
void MoveFileInto(const std::string& fromFolder, const std::string& relativePath,
                  const std::string& toFolder);

}  // namespace koralind::app::backup

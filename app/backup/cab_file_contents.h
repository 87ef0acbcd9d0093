#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/date_time.h"

namespace koralind::app::backup {

// One file of a cabinet archive: a source file to compress, or an entry listed from an archive.
struct TCABFileEntry {
    // The source path when compressing; the stored name (folders separated by "\") when listed.
    std::string Name;
    // The folder prefix a compressed file is stored under; empty for none.
    std::string RelPath;
    std::int64_t FileSize = 0;
    // Local date and time of the file's last change.
    platform::TDateTime FileDate = 0;
    bool Selected = false;
};

// The entries of an archive, in archive order. Names compare without regard to case.
class TCABFileContents {
public:
    TCABFileEntry& Add(TCABFileEntry entry);
    void Clear() { entries_.clear(); }

    std::size_t Count() const { return entries_.size(); }
    TCABFileEntry& Items(std::size_t index) { return entries_.at(index); }
    const TCABFileEntry& Items(std::size_t index) const { return entries_.at(index); }
    std::vector<TCABFileEntry>::iterator begin() { return entries_.begin(); }
    std::vector<TCABFileEntry>::iterator end() { return entries_.end(); }
    std::vector<TCABFileEntry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<TCABFileEntry>::const_iterator end() const { return entries_.end(); }

    bool HasEntry(const std::string& name) const { return Find(name) != nullptr; }
    // The Selected flag of the entry of that name; false when there is none.
    bool IsSelected(const std::string& name) const;
    // The first entry of that name, or nullptr.
    const TCABFileEntry* Find(const std::string& name) const;

private:
    std::vector<TCABFileEntry> entries_;
};

}  // namespace koralind::app::backup

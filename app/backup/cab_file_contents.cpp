/*
 * Keeps entries in the order added and finds them by a linear scan, so with equal names the first
 * one decides.
 */
#include "app/backup/cab_file_contents.h"

#include <utility>

#include "platform/text_compare.h"

namespace koralind::app::backup {

// The returned reference holds until a later Add makes the vector reallocate.
TCABFileEntry& TCABFileContents::Add(TCABFileEntry entry) {
    return entries_.emplace_back(std::move(entry));
}

bool TCABFileContents::IsSelected(const std::string& name) const {
    const TCABFileEntry* entry = Find(name);
    return entry != nullptr && entry->Selected;
}

const TCABFileEntry* TCABFileContents::Find(const std::string& name) const {
    for (const TCABFileEntry& entry : entries_)
        if (platform::SameText(entry.Name, name)) return &entry;
    return nullptr;
}

}  // namespace koralind::app::backup

/*
 * Keeps filter results by key in a list ordered from most to least recently used, each valid only
 * for the table stamp it was stored with.
 */
#include "engine/table/filter_result_cache.h"

#include <algorithm>

namespace koralind::engine {

const TFilterResult* TFilterResultCache::Find(const TFilterResultKey& key,
                                              const TTableStamp& stamp) {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& entry) { return entry.Key == key; });
    if (found == entries_.end()) return nullptr;
    if (found->Stamp != stamp) {
        entries_.erase(found);
        return nullptr;
    }
    // Relinks the node without copying the result; the pointer returned holds until that entry is
    // dropped.
    entries_.splice(entries_.begin(), entries_, found);
    return &entries_.front().Result;
}

void TFilterResultCache::Store(const TFilterResultKey& key, const TTableStamp& stamp,
                               const TRecordsBitmap& passing,
                               const std::vector<TFilterKeyBound>& bounds) {
    // Goes before the size check: replacing a key in a full list then evicts no other entry.
    std::erase_if(entries_, [&](const Entry& entry) { return entry.Key == key; });
    if (entries_.size() >= kMaxEntries) entries_.pop_back();
    Entry& entry = entries_.emplace_front();
    entry.Key = key;
    entry.Stamp = stamp;
    entry.Result.Passing.Assign(passing);
    entry.Result.Bounds = bounds;
}

}  // namespace koralind::engine

/*
 * Lookups and stores share one list ordered by last use: a hit or a store puts its entry in front
 * and eviction takes from the back, while textBytes_ follows each insertion and drop.
 */
#include "engine/table/prepared_filter_cache.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "engine/expr/expression_tree.h"

namespace koralind::engine {

ExpressionPtr TPreparedFilterCache::Find(const TPreparedFilterKey& key) {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& entry) { return entry.Key == key; });
    if (found == entries_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, found);
    ++reuses_;
    return CopyExpression(entries_.front().Tree.get());
}

void TPreparedFilterCache::Store(TPreparedFilterKey key, const TExpToken& tree) {
    // Copied before the old entry goes, so a copy that throws leaves the cache unchanged.
    ExpressionPtr copy = CopyExpression(&tree);
    const auto same = std::find_if(entries_.begin(), entries_.end(),
                                   [&](const Entry& entry) { return entry.Key == key; });
    if (same != entries_.end()) Drop(same);
    entries_.push_front(Entry{std::move(key), std::move(copy)});
    textBytes_ += entries_.front().Key.Filter.Text.size();
    // A lone 2 MiB text stays because the size test stops the loop; the next key stored pushes it
    // out.
    while (entries_.size() > kMaxEntries || (textBytes_ > kMaxTextBytes && entries_.size() > 1))
        Drop(std::prev(entries_.end()));
}

void TPreparedFilterCache::Drop(std::list<Entry>::iterator entry) {
    // Subtracted first, since erasing destroys the key.
    textBytes_ -= entry->Key.Filter.Text.size();
    entries_.erase(entry);
}

}  // namespace koralind::engine

#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "engine/base/records_bitmap.h"
#include "engine/table/filter_key_bound.h"

namespace koralind::engine {

// What makes two filter resolutions give the same records: the condition's text with the
// options it was parsed with, and the language it compares in.
struct TFilterResultKey {
    std::string Text;
    bool CaseInsensitive = false;
    bool NoPartialCompare = false;
    std::uint16_t Language = 0;
    std::uint16_t Sort = 0;

    bool operator==(const TFilterResultKey&) const = default;
};

// The state of a table's files a resolution was made in: their change counters and the number
// of physical records.
struct TTableStamp {
    std::int32_t DataCounter = 0;
    std::int32_t IndexCounter = 0;
    std::int32_t BlobCounter = 0;
    std::int32_t Records = 0;

    bool operator==(const TTableStamp&) const = default;
};

// What a resolution found: the records that pass, and the key ranges that bound them, which a
// cursor walks instead of the whole index.
struct TFilterResult {
    TRecordsBitmap Passing;
    std::vector<TFilterKeyBound> Bounds;
};

// The records that passed recent filter scans of one table, so that the cursors of a session
// that filter the same table alike (a window's table, the grid's reader, the thumbnails' table)
// scan it once. Every change to the table's records, buffers or files forgets them all (Forget);
// an entry is used only in the stamp it was stored in.
class TFilterResultCache {
public:
    static constexpr std::size_t kMaxEntries = 8;

    // The result stored for key in stamp, or nullptr.
    const TFilterResult* Find(const TFilterResultKey& key, const TTableStamp& stamp);
    void Store(const TFilterResultKey& key, const TTableStamp& stamp, const TRecordsBitmap& passing,
               const std::vector<TFilterKeyBound>& bounds);
    void Forget() { entries_.clear(); }
    std::size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        TFilterResultKey Key;
        TTableStamp Stamp;
        TFilterResult Result;
    };
    std::list<Entry> entries_;  // the most recently used first
};

}  // namespace koralind::engine

#include "engine/cursor/in_list_keys.h"

#include <algorithm>

#include "engine/base/records_bitmap.h"
#include "engine/index/index_file.h"

namespace koralind::engine {

bool TInListKeys::Add(const std::uint8_t* key, int compared) {
    if (compared_ == -1) compared_ = compared;
    if (compared != compared_) return false;
    starts_.push_back(keys_.size());
    keys_.insert(keys_.end(), key, key + compared_);
    return true;
}

// A search's list comes in the order of the table, which is most often the index's own: a
// check in one pass then spares the sort.
void TInListKeys::SortByStart() {
    const auto before = [this](std::size_t a, std::size_t b) {
        return walker_.Compare(keys_.data() + a, keys_.data() + b, compared_) < 0;
    };
    if (!std::is_sorted(starts_.begin(), starts_.end(), before))
        std::sort(starts_.begin(), starts_.end(), before);
}

// Keys only grow along the walk, so a range that ends below the key is done with; the current
// range starts no later than any range after it, so a key below its start is in none of them.
TWalk TInListKeys::Mark(TIndexFile& file, TRecordsBitmap& bits) {
    bits.ClearAll();
    SortByStart();
    HeldPage leaf(file);
    TEntryRef at;
    std::size_t range = 0;
    while (range < starts_.size()) {
        TWalk walk = walker_.FirstNotBelow(Start(range), compared_, leaf, at);
        while (walk == TWalk::Found) {
            const std::uint8_t* key = leaf->KeyAt(at.Position);
            while (range < starts_.size() && walker_.Compare(key, End(range), compared_) > 0)
                ++range;
            if (range == starts_.size() || walker_.Compare(key, Start(range), compared_) < 0) break;
            const std::int32_t record = leaf->PointerAt(at.Position);
            if (record >= 1 && record <= bits.Size()) bits.Include(record);
            walk = walker_.Step(true, leaf, at);
        }
        if (walk == TWalk::Changed) return walk;
        if (walk != TWalk::Found) break;  // past the last key
    }
    return TWalk::Found;
}

}  // namespace koralind::engine

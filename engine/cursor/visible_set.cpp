// The visible records of a cursor: the sets, their computation and their upkeep after a change.

#include "engine/cursor/visible_set.h"

#include "engine/format/index_format.h"
#include "engine/format/record_layout.h"

namespace koralind::engine {

// Switching on computes nothing; the sets wait for the next computation. Switching off leaves
// owed_ as it was, unlike Clear.
void TVisibleSet::SetOn(bool on) {
    if (!on && on_) {
        visible_.SetSize(0);
        inRange_.SetSize(0);
        active_.SetSize(0);
        count_ = 0;
    }
    on_ = on;
}

void TVisibleSet::Clear() {
    on_ = false;
    visible_.SetSize(0);
    inRange_.SetSize(0);
    active_.SetSize(0);
    count_ = 0;
    owed_ = false;
}

bool TVisibleSet::Resize(std::int32_t size) {
    // Only the visible set is sized here when there are records; Mark sizes the other two.
    visible_.SetSize(size);
    if (size > 0) return true;
    inRange_.SetSize(0);
    active_.SetSize(0);
    visible_.ClearAll();
    count_ = 0;
    return false;
}

// Deleted records are the "Sys Deleted" keys with status 1.
TWalk TVisibleSet::Mark(std::int32_t size, TIndexWalker* rangeWalker, const TCursorRange& range,
                        int keyLength, TIndexWalker& deleted, TCursorFilters& filters) {
    // Size 0 is the sign for "no range" that Combine, CombineFor and Ranged go by.
    inRange_.SetSize(rangeWalker != nullptr ? size : 0);
    if (rangeWalker != nullptr) {
        inRange_.ClearAll();
        const TWalk walk = range.MarkRecords(*rangeWalker, keyLength, inRange_);
        // A Changed return leaves the sets partly built, with visible_ and count_ still those of
        // the last combine.
        if (walk == TWalk::Changed) return walk;
    }
    active_.SetSize(size);
    active_.ClearAll();
    // The four bytes after the status run from all 00 to all FF, so the bounds take in every key
    // of that status.
    std::uint8_t low[kSysDeletedKeyLength] = {kRecordDeleted, 0, 0, 0, 0};
    std::uint8_t high[kSysDeletedKeyLength] = {kRecordDeleted, 0xFF, 0xFF, 0xFF, 0xFF};
    const TWalk walk = deleted.MarkRange(low, high, kSysDeletedKeyLength, active_);
    if (walk == TWalk::Changed) return walk;
    // The walk marked deleted records; inverting makes them the active ones, which Resolve needs
    // to be given.
    active_.Invert();
    return filters.Resolve(active_, inRange_);
}

void TVisibleSet::Combine(const TCursorFilters& filters) {
    if (visible_.Size() <= 0) {
        count_ = 0;
        return;
    }
    // Starts from the active set and only narrows it: active {1, 2, 4}, range {2, 3, 4} and a
    // filter passing {4} leave {4}, count 1.
    visible_.Assign(active_);
    if (inRange_.Size() > 0) visible_.AndWith(inRange_);
    filters.Intersect(visible_);
    count_ = visible_.CountSet();
}

// Combining every set again after each write would make a run of inserts quadratic in the
// table size; only the changed record's bit can differ from the last combine.
void TVisibleSet::CombineFor(std::int32_t recordNumber, const TCursorFilters& filters) {
    if (recordNumber > visible_.Size()) return;
    const auto covers = [recordNumber](const TRecordsBitmap& bits) {
        // A number beyond a set's size counts as not in it, and its bit is never asked for.
        return recordNumber <= bits.Size() && bits.IsSet(recordNumber);
    };
    const bool visible = covers(active_) && (inRange_.Size() <= 0 || covers(inRange_)) &&
                         filters.AllPass(recordNumber);
    // Leaving on an unchanged bit keeps count_ right when the same record is combined twice.
    if (visible == visible_.IsSet(recordNumber)) return;
    if (visible) {
        visible_.Include(recordNumber);
        ++count_;
    } else {
        visible_.Exclude(recordNumber);
        --count_;
    }
}

void TVisibleSet::NoteWritten(std::int32_t recordNumber, std::int32_t size, bool insideRange) {
    // The sets are resized first because the record may be a new one past their old end. Its
    // visible bit is left to CombineFor, which adjusts the count with it.
    visible_.SetSize(size);
    active_.SetSize(size);
    if (inRange_.Size() > 0) {
        inRange_.SetSize(size);
        if (insideRange) {
            inRange_.Include(recordNumber);
        } else {
            inRange_.Exclude(recordNumber);
        }
    }
    active_.Include(recordNumber);
}

void TVisibleSet::NoteDeleted(std::int32_t recordNumber) {
    // The visible set is left alone on purpose: CombineFor must still find the old bit there to
    // lower count_.
    for (TRecordsBitmap* bits : {&inRange_, &active_})
        if (recordNumber <= bits->Size()) bits->Exclude(recordNumber);
}

}  // namespace koralind::engine

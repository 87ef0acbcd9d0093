#pragma once

#include <cstdint>

#include "engine/base/records_bitmap.h"
#include "engine/cursor/cursor_filters.h"
#include "engine/cursor/cursor_range.h"
#include "engine/index/index_walker.h"
#include "platform/scoped_value.h"

namespace koralind::engine {

// The records a cursor shows, as sets of physical record numbers, while it reads through them:
// always in physical order, and in index order while a filter is active (On). Three sets: the
// active records (not deleted), the records whose key lies inside the range (empty without a
// range), and the visible ones, which are active, inside the range and pass every active filter,
// with their count.
//
// The sets and the range's ranks are computed together (Recompute), never from inside a
// computation, not while a maintenance step has suspended it (Suspended), and again at the next
// operation when a failure cut one short (Owed). Between computations a record change of the
// cursor moves that record's bits alone (NoteWritten, NoteDeleted, CombineFor).
class TVisibleSet {
public:
    bool On() const { return on_; }
    // Switching off frees the sets.
    void SetOn(bool on);
    // Off, the sets freed and nothing owed (a closed cursor).
    void Clear();

    std::int32_t Count() const { return count_; }
    const TRecordsBitmap& Records() const { return visible_; }
    // Whether a record shows: every record does while the sets are off.
    bool Shows(std::int32_t recordNumber) const {
        if (!on_) return true;
        return recordNumber >= 1 && recordNumber <= visible_.Size() && visible_.IsSet(recordNumber);
    }

    // ---- computation ----
    bool& Suspended() { return suspended_; }
    bool Recomputing() const { return recomputing_; }
    bool CanRecompute() const { return !suspended_ && !recomputing_; }
    bool Owed() const { return owed_; }
    // Runs compute (the ranks, then the sets) unless a computation is under way or suspended; one
    // that fails leaves the computation owed.
    template <class Compute>
    void Recompute(Compute compute) {
        if (!CanRecompute()) return;
        platform::TScopedValue<bool> guard(recomputing_, true);
        owed_ = true;
        compute();
        owed_ = false;
    }
    // Sizes the visible set to a table of size records; without records (false) every set is
    // emptied and the count is 0.
    bool Resize(std::int32_t size);
    // One attempt at the active and range sets of a table of size (> 0) records and the filters'
    // resolution over them: the range through rangeWalker (nullptr: no range), the deleted
    // records through the "Sys Deleted" walker. Changed when a page read found the table
    // changed.
    TWalk Mark(std::int32_t size, TIndexWalker* rangeWalker, const TCursorRange& range,
               int keyLength, TIndexWalker& deleted, TCursorFilters& filters);
    // Visible = active, inside the range, passing the filters; counted again.
    void Combine(const TCursorFilters& filters);
    // Only this record's visible bit and the count follow the other sets.
    void CombineFor(std::int32_t recordNumber, const TCursorFilters& filters);

    // ---- record changes of the cursor ----
    // Whether the range set is in use (a range in index order).
    bool Ranged() const { return inRange_.Size() > 0; }
    // A record written (active) in a table of size records, inside or outside the range.
    void NoteWritten(std::int32_t recordNumber, std::int32_t size, bool insideRange);
    void NoteDeleted(std::int32_t recordNumber);

private:
    TRecordsBitmap visible_;
    TRecordsBitmap inRange_;
    TRecordsBitmap active_;
    bool on_ = false;
    std::int32_t count_ = 0;
    bool suspended_ = false;
    bool recomputing_ = false;
    bool owed_ = false;
};

}  // namespace koralind::engine

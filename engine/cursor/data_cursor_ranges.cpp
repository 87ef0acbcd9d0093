// Ranges, index selection and the visible records.

#include <algorithm>
#include <cstring>

#include "engine/base/engine_error.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/index_header.h"
#include "engine/format/record_layout.h"
#include "engine/table/data_table.h"

namespace koralind::engine {

// Turns the selected index and a pair of key bounds into the records the cursor can reach.
// Selecting an index drops what was derived from the previous one, while setting or cancelling a
// range replaces the bounds; both then run RecomputeVisibleState and Resync, in that order. The
// visible set mode must be settled before recomputing, because the set is built only while it is
// on. Physical order has no keys, so range calls return early there.
bool TDataCursor::PhysicalOrder() const {
    return currentIndex_ == kPhysicalOrder ||
           (currentIndex_ == kPrimaryIndex && (table_ == nullptr || !table_->HasPrimaryIndex()));
}

// Built on first use and kept until SelectIndex resets it, so a walker never outlives the index it
// was made for.
TIndexWalker& TDataCursor::Walker() {
    if (!walker_) walker_.emplace(table_->IndexFile(), this, CurrentIndexKey());
    return *walker_;
}

void TDataCursor::SelectIndex(int index) {
    currentIndex_ = index;
    walker_.reset();
    // Keys of another index: the next combination of the filters bounds the walks afresh.
    filterBounds_.clear();
    // Must go before CurrentIndexKey is called below, which would otherwise hand back the cached
    // key of the previous index.
    currentKey_.reset();
    indexDesc_ = TIndexDescriptor{};
    keyLength_ = 0;
    keyFieldCount_ = 0;
    // Also taken for the primary index number when the table has no primary index; descriptor and
    // key lengths then stay empty.
    if (PhysicalOrder()) return;
    const TIndexKey& key = CurrentIndexKey();
    indexDesc_ = key.Descriptor();
    keyLength_ = key.Length();
    keyFieldCount_ = key.FieldCount();
}

// A descriptor no key can be made of raises here, and again at every later use instead of
// leaving the cursor without a key.
const TIndexKey& TDataCursor::CurrentIndexKey() const {
    if (!currentKey_) currentKey_ = indexKeys_.Get(currentIndex_);
    return *currentKey_;
}

void TDataCursor::ResetRange() {
    range_.Reset();
}

void TDataCursor::ComputeRangeRanks() {
    range_.SetRanks(1, table_->IndexFile().RecordCount());
    if (PhysicalOrder() || !range_.Active()) return;
    // Crossed bounds hold no record: ranks 0 to 0 stand for the empty range, where a full one runs
    // from 1 to the record count.
    if (range_.Crossed(Walker(), keyLength_)) {
        range_.SetRanks(0, 0);
        return;
    }
    TIndexWalker& walker = Walker();
    Retry([&] { return range_.FindRanks(walker, table_->IndexFile(), keyLength_); });
}

// On while the cursor reads in physical order; the filters switch it on in index order too.
void TDataCursor::UpdateVisibleSetMode() {
    const bool mode = PhysicalOrder() || filters_.AnyActive();
    // Bounds are dropped only on the change from on to off, while On still tells the old mode.
    if (!mode && visible_.On()) filterBounds_.clear();
    visible_.SetOn(mode);
}

void TDataCursor::RecomputeVisibleState() {
    visible_.Recompute([this] {
        ComputeRangeRanks();
        if (visible_.On()) ComputeVisibleSet();
    });
}

// Visible = active records, within the range when there is one (and passing every active
// filter).
void TDataCursor::ComputeVisibleSet() {
    const std::int32_t size = table_->DataFile().RecordCount();
    if (!visible_.Resize(size)) return;
    Retry([&] {
        // In physical order a range is left out of the marking, and a null walker is passed
        // instead.
        const bool ranged = range_.Active() && !PhysicalOrder();
        TIndexWalker deleted(table_->IndexFile(), this, kSysDeletedIndex);
        return visible_.Mark(size, ranged ? &Walker() : nullptr, range_, keyLength_, deleted,
                             filters_);
    });
    CombineFilters();
}

// ---- public range and index operations -----------------------------------------------------

bool TDataCursor::MakeBound(bool raw, const std::uint8_t* keyOrRecord, int fieldCount,
                            bool fillHigh, TKey& bound) const {
    // A null pointer means no bound on this side, and SetRange passes that on as null.
    if (keyOrRecord == nullptr) return false;
    bound.fill(0);
    if (raw) {
        // Raw input must hold at least keyLength_ bytes.
        std::memcpy(bound.data(), keyOrRecord, static_cast<std::size_t>(keyLength_));
    } else {
        BuildKey(keyOrRecord, bound.data());
    }
    // With three key fields, a count of 2 is partial, while 0, 3 or more means the whole key.
    // CloneCursor relies on this when it passes finished bounds with a count of 0. A whole key is
    // still padded unless the index is unique.
    const bool partial = fieldCount >= 1 && fieldCount < keyFieldCount_;
    if (partial || !indexDesc_.Unique) {
        const int counted = partial ? fieldCount : keyFieldCount_;
        const TIndexKey& key = CurrentIndexKey();
        key.Pad(bound.data(), key.ComparedLength(counted, 0), fillHigh);
    }
    return true;
}

void TDataCursor::SetRange(bool raw, const std::uint8_t* start, int startFieldCount,
                           const std::uint8_t* end, int endFieldCount) {
    RequireOpen();
    if (PhysicalOrder()) return;
    TCursorOperation operation(*this);
    const bool descending = indexDesc_.Descending;
    TKey startKey{};
    TKey endKey{};
    // Ascending, the start is filled low and the end high; a descending index swaps the two.
    const bool hasStart = MakeBound(raw, start, startFieldCount, descending, startKey);
    const bool hasEnd = MakeBound(raw, end, endFieldCount, !descending, endKey);
    range_.Set(hasStart ? startKey.data() : nullptr, hasEnd ? endKey.data() : nullptr);
    RecomputeVisibleState();
    Resync();
    operation.End();
}

void TDataCursor::CancelRange() {
    RequireOpen();
    if (PhysicalOrder()) return;
    TCursorOperation operation(*this);
    ResetRange();
    RecomputeVisibleState();
    Resync();
    operation.End();
}

void TDataCursor::SetIndexNumber(int index) {
    RequireOpen();
    if (index == currentIndex_) return;
    // The count itself is a valid number: with a count of 2, the numbers 0, 1 and 2 pass.
    const bool known = (index >= 0 && index <= GetIndexCount()) || index == kSysDeletedIndex ||
                       index == kPhysicalOrder;
    if (!known) Raise(errInvalidIndexName, std::to_string(index));
    TCursorOperation operation(*this, true);
    // The bounds are keys of the old index, so a caller sets its range after choosing the index,
    // as CloneCursor does.
    ResetRange();
    SelectIndex(index);
    UpdateVisibleSetMode();
    RecomputeVisibleState();
    Resync();
    operation.End();
}

void TDataCursor::SetIndexName(std::string_view name) {
    RequireOpen();
    const std::string wanted = TIndexHeader::IndexNameKey(name);
    if (wanted == TIndexHeader::IndexNameKey(indexDesc_.Name)) return;
    TCursorOperation operation(*this, true);
    for (int index = 0; index <= GetIndexCount(); ++index) {
        if (TIndexHeader::IndexNameKey(table_->IndexFile().Descriptor(index).Name) != wanted)
            continue;
        // Runs nested in the operation begun above, so its own begin and end only move the depth
        // count.
        SetIndexNumber(index);
        return operation.End();
    }
    RaiseEngineError(errInvalidIndexName, tableName_, {}, name);
}

}  // namespace koralind::engine

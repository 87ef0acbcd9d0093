// Ranges, index selection and the visible records.

#include <algorithm>
#include <cstring>

#include "engine/base/engine_error.h"
#include "engine/base/scoped_value.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/index_header.h"
#include "engine/format/record_layout.h"
#include "engine/table/data_table.h"

namespace koralind::engine {

bool TDataCursor::PhysicalOrder() const {
    return currentIndex_ == kPhysicalOrder ||
           (currentIndex_ == kPrimaryIndex && (table_ == nullptr || !table_->HasPrimaryIndex()));
}

TIndexWalker& TDataCursor::Walker() {
    if (!walker_) walker_.emplace(table_->IndexFile(), this, CurrentIndexKey());
    return *walker_;
}

void TDataCursor::SelectIndex(int index) {
    currentIndex_ = index;
    walker_.reset();
    // Keys of another index: the next combination of the filters bounds the walks afresh.
    filterBounds_.clear();
    currentKey_.reset();
    indexDesc_ = TIndexDescriptor{};
    keyLength_ = 0;
    keyFieldCount_ = 0;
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
    rangeActive_ = rangeHasStart_ = rangeHasEnd_ = false;
    rangeStart_.fill(0x00);
    rangeEnd_.fill(0xFF);
}

bool TDataCursor::BelowRangeStart(const std::uint8_t* key) const {
    return rangeActive_ && rangeHasStart_ &&
           walker_->Compare(key, rangeStart_.data(), keyLength_) < 0;
}

bool TDataCursor::AboveRangeEnd(const std::uint8_t* key) const {
    return rangeActive_ && rangeHasEnd_ && walker_->Compare(key, rangeEnd_.data(), keyLength_) > 0;
}

bool TDataCursor::InsideRange(const std::uint8_t* key) const {
    return !BelowRangeStart(key) && !AboveRangeEnd(key);
}

void TDataCursor::ComputeRangeRanks() {
    rangeStartRank_ = 1;
    rangeEndRank_ = table_->IndexFile().RecordCount();
    if (PhysicalOrder() || !rangeActive_) return;
    if (rangeHasStart_ && rangeHasEnd_ &&
        Walker().Compare(rangeStart_.data(), rangeEnd_.data(), keyLength_) > 0) {
        rangeStartRank_ = rangeEndRank_ = 0;
        return;
    }
    TIndexWalker& walker = Walker();
    Retry([&] {
        HeldPage leaf(table_->IndexFile());
        TEntryRef at;
        TWalk walk = rangeHasStart_ ? walker.FirstNotBelow(rangeStart_.data(), keyLength_, leaf, at)
                                    : walker.First(leaf, at);
        if (walk == TWalk::Changed) return walk;
        rangeStartRank_ = walk == TWalk::Found && !AboveRangeEnd(leaf->KeyAt(at.Position))
                              ? static_cast<std::int32_t>(at.Rank)
                              : 0;
        walk = rangeHasEnd_ ? walker.LastNotAbove(rangeEnd_.data(), keyLength_, leaf, at)
                            : walker.Last(leaf, at);
        if (walk == TWalk::Changed) return walk;
        rangeEndRank_ = walk == TWalk::Found && !BelowRangeStart(leaf->KeyAt(at.Position))
                            ? static_cast<std::int32_t>(at.Rank)
                            : 0;
        return TWalk::Found;
    });
    if (rangeStartRank_ == 0 || rangeEndRank_ == 0) rangeStartRank_ = rangeEndRank_ = 0;
}

// On while the cursor reads in physical order; the filters switch it on in index order too.
void TDataCursor::UpdateVisibleSetMode() {
    const bool mode = PhysicalOrder() || filters_.AnyActive();
    if (!mode && visibleSetMode_) {
        visibleRecords_.SetSize(0);
        rangeRecords_.SetSize(0);
        activeRecords_.SetSize(0);
        visibleCount_ = 0;
        filterBounds_.clear();
    }
    visibleSetMode_ = mode;
}

void TDataCursor::RecomputeVisibleState() {
    if (recomputeSuspended_ || recomputing_) return;
    TScopedValue<bool> guard(recomputing_, true);
    recomputeOwed_ = true;
    ComputeRangeRanks();
    if (visibleSetMode_) ComputeVisibleSet();
    recomputeOwed_ = false;
}

// Visible = active records, within the range when there is one (and passing every active
// filter). Deleted records are the "Sys Deleted" keys with status 1.
void TDataCursor::ComputeVisibleSet() {
    const std::int32_t size = table_->DataFile().RecordCount();
    visibleRecords_.SetSize(size);
    if (size <= 0) {
        rangeRecords_.SetSize(0);
        activeRecords_.SetSize(0);
        visibleRecords_.ClearAll();
        visibleCount_ = 0;
        return;
    }
    Retry([&] {
        const bool ranged = rangeActive_ && !PhysicalOrder();
        rangeRecords_.SetSize(ranged ? size : 0);
        if (ranged) {
            rangeRecords_.ClearAll();
            const TWalk walk = Walker().MarkRange(rangeHasStart_ ? rangeStart_.data() : nullptr,
                                                  rangeHasEnd_ ? rangeEnd_.data() : nullptr,
                                                  keyLength_, rangeRecords_);
            if (walk == TWalk::Changed) return walk;
        }
        activeRecords_.SetSize(size);
        activeRecords_.ClearAll();
        TIndexWalker deleted(table_->IndexFile(), this, kSysDeletedIndex);
        std::uint8_t low[kSysDeletedKeyLength] = {kRecordDeleted, 0, 0, 0, 0};
        std::uint8_t high[kSysDeletedKeyLength] = {kRecordDeleted, 0xFF, 0xFF, 0xFF, 0xFF};
        const TWalk walk = deleted.MarkRange(low, high, kSysDeletedKeyLength, activeRecords_);
        if (walk == TWalk::Changed) return walk;
        activeRecords_.Invert();
        return filters_.Resolve(activeRecords_, rangeRecords_);
    });
    CombineFilters();
}

// ---- public range and index operations -----------------------------------------------------

bool TDataCursor::MakeBound(bool raw, const std::uint8_t* keyOrRecord, int fieldCount,
                            bool fillHigh, TKey& bound) const {
    if (keyOrRecord == nullptr) return false;
    bound.fill(0);
    if (raw) {
        std::memcpy(bound.data(), keyOrRecord, static_cast<std::size_t>(keyLength_));
    } else {
        BuildKey(keyOrRecord, bound.data());
    }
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
    rangeHasStart_ = MakeBound(raw, start, startFieldCount, descending, rangeStart_);
    rangeHasEnd_ = MakeBound(raw, end, endFieldCount, !descending, rangeEnd_);
    rangeActive_ = true;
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
    const bool known = (index >= 0 && index <= GetIndexCount()) || index == kSysDeletedIndex ||
                       index == kPhysicalOrder;
    if (!known) Raise(errInvalidIndexName, std::to_string(index));
    TCursorOperation operation(*this, true);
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
        SetIndexNumber(index);
        return operation.End();
    }
    RaiseEngineError(errInvalidIndexName, tableName_, {}, name);
}

}  // namespace koralind::engine

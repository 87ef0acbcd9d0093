// The cursor's filter operations over its list of filters (cursor_filters.h): activating and
// dropping filters, the visible records they make, and their upkeep after this cursor's own
// changes. Levels and resolution are in filter_resolver.cpp.

#include <algorithm>

#include "engine/cursor/cursor_filters.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/filter_resolver.h"
#include "engine/expr/expression_types.h"
#include "engine/format/record_layout.h"
#include "engine/table/data_table.h"
#include "platform/scoped_value.h"

namespace koralind::engine {

// ---- adding ---------------------------------------------------------------------------------

TFilter* TDataCursor::AddFilter(const TFilterOptions& options) {
    return filters_.Add(options);
}

std::uint8_t TDataCursor::GetOptimizeLevel(std::uint8_t parentOperator, TExpToken* tree,
                                           bool countKeys, TNodeLevels* levels) {
    RequireOpen();
    if (tree == nullptr) return foNone;
    // Counting keys reads index pages, and a page read opens the table's read bracket, which
    // only the end of an operation closes: left open, it would hold off this process's own
    // writer until the write lock gives up.
    TCursorOperation operation(*this);
    TFilterResolver resolver(*this, nullptr);
    return operation.Finish(resolver.Level(parentOperator, *tree, countKeys, levels));
}

std::uint8_t TDataCursor::GetFilterOptimizeLevel() const {
    return filters_.OptimizeLevel();
}

int TDataCursor::FilterCount() const {
    return filters_.Count();
}

TFilter* TDataCursor::FilterAt(int position) const {
    return filters_.At(position);
}

std::int64_t TDataCursor::FilterRecordReads() const {
    return filters_.RecordReads();
}

// ---- activation -----------------------------------------------------------------------------

// A filter computed from restricted candidates knows nothing of the records the filters before
// it hid: once those may show again, every set is computed afresh.
void TDataCursor::AfterFilterChange(bool recompute) {
    const bool wasOn = visible_.On();
    UpdateVisibleSetMode();
    if (visible_.On() && (recompute || !wasOn)) {
        RecomputeVisibleState();
    } else if (visible_.On() && visible_.CanRecompute()) {
        CombineFilters();
    }
    Resync();
}

void TDataCursor::ActivateFilter(TFilter* filter) {
    RequireOpen();
    TCursorOperation operation(*this);
    if (filter == nullptr) {
        filters_.SetAllActive(true);
        AfterFilterChange(true);
        return operation.End();
    }
    filters_.Require(filter);
    filter->SetActive();
    const bool combineAll = !visible_.On();
    try {
        if (combineAll) {
            AfterFilterChange(true);
        } else {
            platform::TScopedValue<TFilter*> only(filters_.Only(), filter);
            RecomputeVisibleState();
        }
    } catch (...) {
        AbandonFilter(*filter);
        throw;
    }
    if (!combineAll) Resync();
    operation.End();
}

// A condition that fails on some record (a CAST of a text that is no number) leaves its filter
// inactive and the view to the other filters.
void TDataCursor::AbandonFilter(TFilter& filter) {
    filter.ClearActive();
    UpdateVisibleSetMode();
    if (visible_.On()) CombineFilters();
}

void TDataCursor::DeactivateFilter(TFilter* filter) {
    RequireOpen();
    TCursorOperation operation(*this);
    if (filter == nullptr) {
        filters_.SetAllActive(false);
    } else {
        filters_.Require(filter);
        filter->ClearActive();
    }
    AfterFilterChange(filters_.AnyRestricted(nullptr));
    operation.End();
}

void TDataCursor::DropFilter(TFilter* filter) {
    RequireOpen();
    TCursorOperation operation(*this);
    filters_.Drop(filter);
    AfterFilterChange(filters_.AnyRestricted(nullptr));
    operation.End();
}

void TDataCursor::SetFilterExpression(TExpToken* preparedTree, TFilter* filter) {
    if (preparedTree == nullptr) return;
    RequireOpen();
    TCursorOperation operation(*this);
    filters_.Require(filter);
    if (!filter->Active()) Raise(errInvalidFilterHandle);
    filter->ReplaceTree(preparedTree);
    filter->SetOptimizeLevel(GetOptimizeLevel(opNone, preparedTree, false, &filter->NodeLevels()));
    // A new condition may pass records that an evaluate-last filter after it never saw.
    TFilter* only = filters_.AnyRestricted(filter) ? nullptr : filter;
    try {
        platform::TScopedValue<TFilter*> scope(filters_.Only(), only);
        RecomputeVisibleState();
    } catch (...) {
        AbandonFilter(*filter);
        throw;
    }
    Resync();
    operation.End();
}

// ---- the visible records ----------------------------------------------------------------------

void TDataCursor::CombineFilters() {
    ComputeFilterBounds();
    visible_.Combine(filters_);
}

void TDataCursor::CombineFiltersFor(std::int32_t recordNumber) {
    ComputeFilterBounds();
    visible_.CombineFor(recordNumber, filters_);
}

// A filter whose condition the current index answers passes only records whose keys lie in
// that condition's key range, so the walks over the view need not look beyond it: a view of
// names starting "Ab" in name order reads the leaves of those names, not the whole index. The
// ranges are those the filters' resolutions marked.
void TDataCursor::ComputeFilterBounds() {
    filterBounds_.clear();
    if (!visible_.On() || PhysicalOrder()) return;
    filters_.CollectBounds(currentIndex_, filterBounds_);
}

void TDataCursor::KeepVisibleAfterWrite(std::int32_t recordNumber, const std::uint8_t* record,
                                        const std::uint8_t* before) {
    if (!open_ || !visible_.On() || recordNumber < 1) return;
    const std::int32_t size = std::max(table_->DataFile().RecordCount(), recordNumber);
    bool insideRange = false;
    if (visible_.Ranged()) {
        TKey key{};
        BuildKey(record, key.data());
        insideRange = range_.Contains(Walker(), key.data(), keyLength_);
    }
    visible_.NoteWritten(recordNumber, size, insideRange);
    filters_.Retest(recordNumber, record, size, before);
    CombineFiltersFor(recordNumber);
}

void TDataCursor::KeepVisibleAfterDelete(std::int32_t recordNumber) {
    if (!open_ || !visible_.On() || recordNumber < 1) return;
    visible_.NoteDeleted(recordNumber);
    filters_.Remove(recordNumber);
    CombineFiltersFor(recordNumber);
}

void TDataCursor::KeepVisibleAfterChange(std::int32_t recordNumber, const std::uint8_t* before) {
    TDataFile& file = table_->DataFile();
    if (!visible_.On() || recordNumber < 1 || recordNumber > file.RecordCount()) return;
    TRecord* record = nullptr;
    if (!file.GetRecord(nullptr, recordNumber, record, true, false, false)) {
        RecomputeVisibleState();
        return;
    }
    const TRecordImage stored(record->Buffer(), static_cast<std::size_t>(file.RecordSize()));
    file.ReleaseRecord(record);
    if (stored[kRecordStatusOffset] == kRecordActive) {
        KeepVisibleAfterWrite(recordNumber, stored.data(), before);
    } else {
        KeepVisibleAfterDelete(recordNumber);
    }
}

}  // namespace koralind::engine

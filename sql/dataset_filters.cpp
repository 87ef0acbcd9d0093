// The dataset's filters are engine filters of its cursor: one made from Filter and
// FilterOptions, one that asks OnFilterRecord. Both belong to the cursor; the dataset keeps
// their handles, activates the expression filter first and deactivates in reverse.

#include <cstring>

#include "engine/cursor/data_cursor.h"
#include "sql/dataset.h"

namespace koralind::sql {
namespace {

using namespace platform::db;

}  // namespace

// The engine hands over its own record: the handler sees a copy, so that a field it writes
// cannot change what the engine holds.
bool TOSTRELDataSet::FilterRecordCallback(void* context, const std::uint8_t* record, std::int32_t) {
    auto& dataSet = *static_cast<TOSTRELDataSet*>(context);
    std::vector<std::uint8_t>& copy = dataSet.filterRecord_;
    std::memcpy(copy.data(), record, dataSet.recordSize_);
    return dataSet.RecordPassesFilter(copy.data());
}

engine::TFilter* TOSTRELDataSet::MakeExpressionFilter(const std::string& text,
                                                      TFilterOptions options) {
    if (text.empty()) return nullptr;
    // A filter most of the table passes ("cid=5" on a table of one collection) marks the few
    // keys outside its range instead of every key in it.
    return Cursor().AddFilter({.Text = text,
                               .NoPartialCompare = options.Contains(foNoPartialCompare),
                               .CaseInsensitive = options.Contains(foCaseInsensitive),
                               .AllowComplement = true});
}

engine::TFilter* TOSTRELDataSet::MakeCallbackFilter() {
    if (!OnFilterRecord()) return nullptr;
    return Cursor().AddFilter({.Callback = &FilterRecordCallback, .Context = this});
}

void TOSTRELDataSet::ActivateFilters() {
    if (expressionFilter_ != nullptr) Cursor().ActivateFilter(expressionFilter_);
    if (callbackFilter_ != nullptr) Cursor().ActivateFilter(callbackFilter_);
}

void TOSTRELDataSet::DeactivateFilters() {
    if (callbackFilter_ != nullptr) Cursor().DeactivateFilter(callbackFilter_);
    if (expressionFilter_ != nullptr) Cursor().DeactivateFilter(expressionFilter_);
}

void TOSTRELDataSet::OpenFilters() {
    filterRecord_.assign(recordSize_, 0);
    expressionFilter_ = MakeExpressionFilter(Filter(), FilterOptions());
    callbackFilter_ = MakeCallbackFilter();
    if (Filtered()) ActivateFilters();
}

void TOSTRELDataSet::ForgetFilters() {
    expressionFilter_ = nullptr;
    callbackFilter_ = nullptr;
    filterRecord_.clear();
}

void TOSTRELDataSet::ReplaceFilter(engine::TFilter*& current, engine::TFilter* replacement) {
    engine::TDataCursor& cursor = Cursor();
    if (Filtered()) {
        CursorPosChanged();
        DestroyLookupCursor();
    }
    if (current != nullptr) cursor.DropFilter(current);
    current = replacement;
    if (Filtered() && current != nullptr) cursor.ActivateFilter(current);
}

void TOSTRELDataSet::SetFilterData(const std::string& text, TFilterOptions options) {
    if (Active()) {
        CheckBrowseMode();
        if (text != Filter() || options != FilterOptions()) {
            ReplaceFilter(expressionFilter_, MakeExpressionFilter(text, options));
        }
    }
    TDataSet::SetFilterText(text);
    TDataSet::SetFilterOptions(options);
    if (Active() && Filtered()) First();
}

void TOSTRELDataSet::SetFilterText(const std::string& text) {
    SetFilterData(text, FilterOptions());
}

void TOSTRELDataSet::SetFilterOptions(TFilterOptions options) {
    SetFilterData(Filter(), options);
}

void TOSTRELDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
    if (!Active()) {
        TDataSet::SetOnFilterRecord(std::move(handler));
        return;
    }
    CheckBrowseMode();
    TDataSet::SetOnFilterRecord(std::move(handler));
    ReplaceFilter(callbackFilter_, MakeCallbackFilter());
    if (Filtered()) First();
}

void TOSTRELDataSet::SetFiltered(bool filtered) {
    if (!Active()) {
        TDataSet::SetFiltered(filtered);
        return;
    }
    CheckBrowseMode();
    if (filtered != Filtered()) {
        DestroyLookupCursor();
        if (filtered) {
            ActivateFilters();
        } else {
            DeactivateFilters();
        }
        TDataSet::SetFiltered(filtered);
    }
    First();
}

std::uint8_t TOSTRELDataSet::FilterOptimizeLevel() const {
    CheckActive();
    return Cursor().GetFilterOptimizeLevel();
}

// The filters serve the search even while Filtered is false: they are active for its length
// only.
bool TOSTRELDataSet::FindRecord(bool restart, bool goForward) {
    CheckBrowseMode();
    DoBeforeScroll();
    SetFound(false);
    UpdateCursorPos();
    CursorPosChanged();
    engine::TDataCursor& cursor = Cursor();
    const bool searchOnly = !Filtered();
    if (searchOnly) ActivateFilters();
    int result = 0;
    try {
        if (goForward) {
            if (restart) cursor.First();
            result = cursor.Next(TempBuffer());
        } else {
            if (restart) cursor.Last();
            result = cursor.Prior(TempBuffer());
        }
    } catch (...) {
        if (searchOnly) DeactivateFilters();
        throw;
    }
    if (searchOnly) DeactivateFilters();
    if (result != 0) return false;
    Resync({rmExact, rmCenter});
    SetFound(true);
    DoAfterScroll();
    return true;
}

}  // namespace koralind::sql

// A cursor's filters: adding and activating them, the visible records they make, and their
// upkeep after this cursor's own changes. Levels and resolution are in filter_resolver.cpp.

#include <algorithm>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/filter_columns.h"
#include "engine/cursor/filter_resolver.h"
#include "engine/cursor/scoped_value.h"
#include "engine/expr/expression_checker.h"
#include "engine/expr/expression_evaluator.h"
#include "engine/expr/expression_parser.h"
#include "engine/expr/expression_prepare.h"
#include "engine/expr/expression_tree.h"
#include "engine/expr/expression_types.h"
#include "engine/format/field_types.h"
#include "engine/format/record_layout.h"
#include "engine/lang/format_settings_lock.h"
#include "engine/table/data_session.h"
#include "engine/table/data_table.h"

namespace koralind::engine {
namespace {

std::uint8_t MirroredOperator(std::uint8_t op) {
    switch (op) {
        case opGreater:
            return opLess;
        case opLess:
            return opGreater;
        case opGreaterEqual:
            return opLessEqual;
        case opLessEqual:
            return opGreaterEqual;
        default:
            return op;
    }
}

// "5 < Qty" becomes "Qty > 5", so that the column stands where an index looks for it. Only the
// condition itself is turned, seen through unary operators; comparisons below AND and OR stay.
void NormalizeComparison(TExpToken* node) {
    while (node != nullptr && node->Kind == ekUnary) node = node->First;
    if (node == nullptr || node->Kind != ekBinary || !IsComparisonOperator(node->Operator)) return;
    if (HasColumnReference(node->First) || !HasColumnReference(node->Second)) return;
    std::swap(node->First, node->Second);
    node->Operator = MirroredOperator(node->Operator);
}

// Whether an active filter other than except holds a set computed from restricted candidates.
bool AnyRestricted(const std::vector<std::unique_ptr<TFilter>>& filters, const TFilter* except) {
    return std::any_of(filters.begin(), filters.end(), [except](const auto& filter) {
        return filter.get() != except && filter->Active() && filter->Restricted;
    });
}

}  // namespace

// ---- adding ---------------------------------------------------------------------------------

ExpressionPtr TDataCursor::ParseFilterText(std::string_view text, bool noPartialCompare,
                                           bool caseInsensitive) {
    LanguageFormatScope formats(Session().LanguageID, Session().SortID);
    TExpressionParser parser;
    parser.ErrorCode = errFilter;
    parser.TableName = tableName_;
    parser.SourceName = std::string(kFilterSourceName);
    parser.SetExpression(text);
    parser.NextToken();
    if (parser.TokenKindIs(tkEnd))
        RaiseExpressionError(errFilter, tableName_, "filter expression is empty");
    ExpressionPtr tree = parser.ParseExpression(kFilterParseFlags);
    if (tree == nullptr) RaiseExpressionError(errFilter, tableName_, "filter expression is empty");
    // Text the grammar stopped before would otherwise be dropped without a word.
    if (!parser.TokenKindIs(tkEnd))
        parser.Fail("Unknown or unexpected symbol '" + parser.TokenText() + "' found in ");
    TFilterColumns columns(*this, *table_);
    CheckExpression(errFilter, tableName_, kFilterSourceName, true, &columns, nullptr, *tree);
    if (tree->Type != fldBoolean)
        RaiseExpressionError(errFilter, tableName_,
                             "filter expression must be a boolean expression");
    NormalizeComparison(tree.get());
    return PrepareExpression(*tree, &columns, languageId_, sortId_, caseInsensitive,
                             noPartialCompare);
}

TFilter* TDataCursor::AddFilter(const TFilterOptions& options) {
    ExpressionPtr ownedTree(options.OwnsTree ? options.PreparedTree : nullptr);
    RequireOpen();
    if (filters_.size() >= kMaxFilters) Raise(errTooManyFilters);
    std::unique_ptr<TFilter> filter;
    if (options.Text) {
        ExpressionPtr tree =
            ParseFilterText(*options.Text, options.NoPartialCompare, options.CaseInsensitive);
        filter = std::make_unique<TFilter>(*this, tree.release(), true);
    } else if (options.PreparedTree != nullptr) {
        ownedTree.release();
        filter = std::make_unique<TFilter>(*this, options.PreparedTree, options.OwnsTree);
    } else if (options.Callback != nullptr) {
        filter = std::make_unique<TFilter>(*this, options.Context, options.Callback);
    } else {
        RaiseExpressionError(errFilter, tableName_, "filter expression is empty");
    }
    filter->EvaluateLast = options.EvaluateLast;
    filter->AllowComplement = options.AllowComplement;
    if (filter->Tree() != nullptr)
        filter->SetOptimizeLevel(
            GetOptimizeLevel(opNone, filter->Tree(), false, &filter->NodeLevels()));
    auto at = filters_.end();
    if (!options.EvaluateLast)
        at = std::find_if(filters_.begin(), filters_.end(),
                          [](const std::unique_ptr<TFilter>& f) { return f->EvaluateLast; });
    return filters_.insert(at, std::move(filter))->get();
}

std::uint8_t TDataCursor::GetOptimizeLevel(std::uint8_t parentOperator, TExpToken* tree,
                                           bool countKeys, TNodeLevels* levels) {
    RequireOpen();
    if (tree == nullptr) return foNone;
    TFilterResolver resolver(*this, nullptr);
    return resolver.Level(parentOperator, *tree, countKeys, levels);
}

std::uint8_t TDataCursor::GetFilterOptimizeLevel() const {
    const auto levelIs = [this](std::uint8_t level) {
        return std::all_of(filters_.begin(), filters_.end(), [level](const auto& filter) {
            return filter->OptimizeLevel() == level;
        });
    };
    if (levelIs(foNone)) return foNone;
    return levelIs(foFull) ? foFull : foPartial;
}

// ---- activation -----------------------------------------------------------------------------

std::vector<std::unique_ptr<TFilter>>::iterator TDataCursor::FindFilter(TFilter* filter) {
    const auto found =
        std::find_if(filters_.begin(), filters_.end(),
                     [filter](const std::unique_ptr<TFilter>& f) { return f.get() == filter; });
    if (found == filters_.end()) Raise(errInvalidFilterHandle);
    return found;
}

bool TDataCursor::AnyFilterActive() const {
    return std::any_of(filters_.begin(), filters_.end(),
                       [](const std::unique_ptr<TFilter>& f) { return f->Active(); });
}

// A filter computed from restricted candidates knows nothing of the records the filters before
// it hid: once those may show again, every set is computed afresh.
void TDataCursor::AfterFilterChange(bool recompute) {
    const bool wasOn = visibleSetMode_;
    UpdateVisibleSetMode();
    if (visibleSetMode_ && (recompute || !wasOn)) {
        RecomputeVisibleState();
    } else if (visibleSetMode_ && !recomputeSuspended_ && !recomputing_) {
        CombineFilters();
    }
    Resync();
}

void TDataCursor::ActivateFilter(TFilter* filter) {
    RequireOpen();
    TCursorOperation operation(*this);
    if (filter == nullptr) {
        for (const auto& each : filters_) each->SetActive();
        AfterFilterChange(true);
        return;
    }
    FindFilter(filter);
    filter->SetActive();
    try {
        if (!visibleSetMode_) {
            AfterFilterChange(true);
            return;
        }
        TScopedValue<TFilter*> only(onlyFilter_, filter);
        RecomputeVisibleState();
    } catch (...) {
        AbandonFilter(*filter);
        throw;
    }
    Resync();
}

// A condition that fails on some record (a CAST of a text that is no number) leaves its filter
// inactive and the view to the other filters.
void TDataCursor::AbandonFilter(TFilter& filter) {
    filter.ClearActive();
    UpdateVisibleSetMode();
    if (visibleSetMode_) CombineFilters();
}

void TDataCursor::DeactivateFilter(TFilter* filter) {
    RequireOpen();
    TCursorOperation operation(*this);
    if (filter == nullptr) {
        for (const auto& each : filters_) each->ClearActive();
    } else {
        FindFilter(filter);
        filter->ClearActive();
    }
    AfterFilterChange(AnyRestricted(filters_, nullptr));
}

void TDataCursor::DropFilter(TFilter* filter) {
    RequireOpen();
    TCursorOperation operation(*this);
    if (filter == nullptr) {
        filters_.clear();
    } else {
        filters_.erase(FindFilter(filter));
    }
    AfterFilterChange(AnyRestricted(filters_, nullptr));
}

void TDataCursor::SetFilterExpression(TExpToken* preparedTree, TFilter* filter) {
    if (preparedTree == nullptr) return;
    RequireOpen();
    TCursorOperation operation(*this);
    FindFilter(filter);
    if (!filter->Active()) Raise(errInvalidFilterHandle);
    filter->ReplaceTree(preparedTree);
    filter->SetOptimizeLevel(GetOptimizeLevel(opNone, preparedTree, false, &filter->NodeLevels()));
    // A new condition may pass records that an evaluate-last filter after it never saw.
    TFilter* only = AnyRestricted(filters_, filter) ? nullptr : filter;
    try {
        TScopedValue<TFilter*> scope(onlyFilter_, only);
        RecomputeVisibleState();
    } catch (...) {
        AbandonFilter(*filter);
        throw;
    }
    Resync();
}

// ---- the visible records ----------------------------------------------------------------------

// An evaluate-last filter resolved alone reads only the records the active filters before it
// passed (unless its index answers it outright).
TWalk TDataCursor::ResolveActiveFilters() {
    for (const auto& owned : filters_) {
        TFilter& filter = *owned;
        if (!filter.Active() || (onlyFilter_ != nullptr && &filter != onlyFilter_)) continue;
        TRecordsBitmap& bits = filter.Passing();
        bits.Assign(activeRecords_);
        if (rangeRecords_.Size() > 0) bits.AndWith(rangeRecords_);
        filter.Restricted =
            onlyFilter_ != nullptr && filter.EvaluateLast && filter.OptimizeLevel() != foFull;
        for (const auto& earlier : filters_) {
            if (!filter.Restricted || earlier.get() == &filter) break;
            if (earlier->Active()) bits.AndWith(earlier->Passing());
        }
        TFilterResolver resolver(*this, &filter);
        if (resolver.Resolve(bits) == TWalk::Changed) {
            // The table changed under the other filters' sets too.
            onlyFilter_ = nullptr;
            return TWalk::Changed;
        }
    }
    return TWalk::Found;
}

void TDataCursor::CombineFilters() {
    ComputeFilterBounds();
    if (visibleRecords_.Size() <= 0) {
        visibleCount_ = 0;
        return;
    }
    visibleRecords_.Assign(activeRecords_);
    if (rangeRecords_.Size() > 0) visibleRecords_.AndWith(rangeRecords_);
    for (const auto& filter : filters_)
        if (filter->Active()) visibleRecords_.AndWith(filter->Passing());
    visibleCount_ = visibleRecords_.CountSet();
}

// A filter whose condition the current index answers passes only records whose keys lie in
// that condition's key range, so the walks over the view need not look beyond it: a view of
// names starting "Ab" in name order reads the leaves of those names, not the whole index. The
// ranges are those the filters' resolutions marked.
void TDataCursor::ComputeFilterBounds() {
    filterBounds_.clear();
    if (!visibleSetMode_ || PhysicalOrder()) return;
    for (const auto& filter : filters_) {
        if (!filter->Active() || filter->Tree() == nullptr) continue;
        for (const TFilterKeyBound& bound : filter->KeyBounds())
            if (bound.Index == currentIndex_) filterBounds_.push_back(bound.Range);
    }
}

void TDataCursor::KeepVisibleAfterWrite(std::int32_t recordNumber, const std::uint8_t* record) {
    if (!open_ || !visibleSetMode_ || recordNumber < 1) return;
    const std::int32_t size = std::max(table_->DataFile().RecordCount(), recordNumber);
    visibleRecords_.SetSize(size);
    activeRecords_.SetSize(size);
    if (rangeRecords_.Size() > 0) {
        rangeRecords_.SetSize(size);
        TKey key{};
        BuildKey(record, key.data());
        Walker();
        if (InsideRange(key.data())) {
            rangeRecords_.Include(recordNumber);
        } else {
            rangeRecords_.Exclude(recordNumber);
        }
    }
    activeRecords_.Include(recordNumber);
    for (const auto& filter : filters_) {
        if (!filter->Active()) continue;
        filter->Passing().SetSize(std::max(filter->Passing().Size(), size));
        filter->AddRecord(recordNumber);
        TFilterResolver resolver(*this, filter.get());
        if (!resolver.Passes(record, recordNumber)) filter->RemoveRecord(recordNumber);
    }
    CombineFilters();
}

void TDataCursor::KeepVisibleAfterDelete(std::int32_t recordNumber) {
    if (!open_ || !visibleSetMode_ || recordNumber < 1) return;
    for (TRecordsBitmap* bits : {&rangeRecords_, &activeRecords_})
        if (recordNumber <= bits->Size()) bits->Exclude(recordNumber);
    for (const auto& filter : filters_)
        if (filter->Active()) filter->RemoveRecord(recordNumber);
    CombineFilters();
}

void TDataCursor::KeepVisibleAfterChange(std::int32_t recordNumber) {
    TDataFile& file = table_->DataFile();
    if (!visibleSetMode_ || recordNumber < 1 || recordNumber > file.RecordCount()) return;
    std::vector<std::uint8_t> stored;
    TRecord* record = nullptr;
    if (!file.GetRecord(nullptr, recordNumber, record, true, false, false)) {
        RecomputeVisibleState();
        return;
    }
    stored.assign(record->Buffer(), record->Buffer() + file.RecordSize());
    file.ReleaseRecord(record);
    if (stored[kRecordStatusOffset] == kRecordActive) {
        KeepVisibleAfterWrite(recordNumber, stored.data());
    } else {
        KeepVisibleAfterDelete(recordNumber);
    }
}

// ---- clones ---------------------------------------------------------------------------------

void TDataCursor::CloneFiltersInto(TDataCursor& clone) const {
    for (const auto& owned : filters_) {
        const TFilter& filter = *owned;
        TFilterOptions options;
        options.Context = filter.Context();
        options.AllowComplement = filter.AllowComplement;
        options.EvaluateLast = filter.EvaluateLast;
        if (filter.Tree() != nullptr) {
            options.PreparedTree = CopyExpression(filter.Tree()).release();
            options.OwnsTree = true;
        } else {
            options.Callback = filter.Callback();
        }
        TFilter* copy = clone.AddFilter(options);
        if (filter.Active()) clone.ActivateFilter(copy);
    }
}

}  // namespace koralind::engine

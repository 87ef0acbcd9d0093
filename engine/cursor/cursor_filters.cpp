// A cursor's list of filters, their resolution and what the visible records take from them.

#include "engine/cursor/cursor_filters.h"

#include <algorithm>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/filter_columns.h"
#include "engine/cursor/filter_resolver.h"
#include "engine/expr/expression_checker.h"
#include "engine/expr/expression_parser.h"
#include "engine/expr/expression_prepare.h"
#include "engine/expr/expression_tree.h"
#include "engine/expr/expression_types.h"
#include "engine/format/field_types.h"
#include "engine/lang/language_support.h"
#include "engine/table/data_session.h"
#include "engine/table/data_table.h"

namespace koralind::engine {
namespace {

// "5 < Qty" becomes "Qty > 5", so that the column stands where an index looks for it. Only the
// condition itself is turned, seen through unary operators; comparisons below AND and OR stay.
void NormalizeComparison(TExpToken* node) {
    while (node != nullptr && node->Kind == ekUnary) node = node->First;
    if (node == nullptr || node->Kind != ekBinary || !IsComparisonOperator(node->Operator)) return;
    // Turned only when the left side has no column and the right side has one; with columns on
    // both sides, or on neither, the comparison stays as written.
    if (HasColumnReference(node->First) || !HasColumnReference(node->Second)) return;
    std::swap(node->First, node->Second);
    // Swapping operands alone would change the meaning, so the operator is mirrored with them: "5
    // < Qty" has to end as "Qty > 5", not "Qty < 5".
    node->Operator = MirroredOperator(node->Operator);
}

// Whether the prepared condition holds a string equality of the kind the case and
// partial-compare options turn into (a sub-select counts as one: it is not looked into). A
// condition without one was prepared as it would be under any options.
bool HasStringComparison(const TExpToken* node) {
    if (node == nullptr) return false;
    if (node->Kind == ekStringComparison || node->Kind == ekSubSelect) return true;
    return HasStringComparison(node->First) || HasStringComparison(node->Second) ||
           HasStringComparison(node->Third);
}

}  // namespace

TCursorFilters::TCursorFilters(TDataCursor& cursor) : cursor_(cursor) {}

TCursorFilters::~TCursorFilters() = default;

// ---- the list -------------------------------------------------------------------------------

ExpressionPtr TCursorFilters::PrepareText(std::string_view text, bool noPartialCompare,
                                          bool caseInsensitive) {
    // The cache key below says nothing about the cursor's own fields, so with fieldsDefined_ set
    // the text is parsed afresh and the result is neither looked up nor stored.
    if (cursor_.fieldsDefined_) return ParseText(text, noPartialCompare, caseInsensitive);
    const TDataSession& session = cursor_.Session();
    // Both language pairs belong in the key: ParseText checks the expression with the session's
    // settings but prepares it with the cursor's languageId_ and sortId_, so a difference in
    // either may give another tree.
    TPreparedFilterKey key{.Filter = {.Text = std::string(text),
                                      .CaseInsensitive = caseInsensitive,
                                      .NoPartialCompare = noPartialCompare,
                                      .Language = cursor_.languageId_,
                                      .Sort = cursor_.sortId_},
                           .SessionLanguage = session.LanguageID,
                           .SessionSort = session.SortID};
    TPreparedFilterCache& prepared = cursor_.Table()->PreparedFilters();
    if (ExpressionPtr tree = prepared.Find(key)) return tree;
    ExpressionPtr tree = ParseText(text, noPartialCompare, caseInsensitive);
    prepared.Store(std::move(key), *tree);
    return tree;
}

// Turns text into a prepared boolean tree, or raises errFilter. The steps depend on each other:
// the whole text must be consumed, the columns and types checked, the result found to be boolean,
// and only then is the tree normalized and prepared.
ExpressionPtr TCursorFilters::ParseText(std::string_view text, bool noPartialCompare,
                                        bool caseInsensitive) {
    const std::string& tableName = cursor_.TableName();
    const TLanguageSettings& settings =
        LanguageSettings(cursor_.Session().LanguageID, cursor_.Session().SortID);
    TExpressionParser parser;
    parser.ErrorCode = errFilter;
    parser.TableName = tableName;
    parser.SourceName = std::string(kFilterSourceName);
    parser.SetExpression(text);
    // Loads the first token, so that text without any token shows up as tkEnd before
    // ParseExpression is called.
    parser.NextToken();
    if (parser.TokenKindIs(tkEnd))
        RaiseExpressionError(errFilter, tableName, "filter expression is empty");
    ExpressionPtr tree = parser.ParseExpression(kFilterParseFlags);
    if (tree == nullptr) RaiseExpressionError(errFilter, tableName, "filter expression is empty");
    // Text the grammar stopped before would otherwise be dropped without a word.
    if (!parser.TokenKindIs(tkEnd))
        parser.Fail("Unknown or unexpected symbol '" + parser.TokenText() + "' found in ");
    TFilterColumns columns(cursor_, *cursor_.Table());
    CheckExpression(errFilter, tableName, kFilterSourceName, true, &columns, nullptr, *tree,
                    settings);
    if (tree->Type != fldBoolean)
        RaiseExpressionError(errFilter, tableName,
                             "filter expression must be a boolean expression");
    // Must come before PrepareExpression: NormalizeComparison only turns ekBinary nodes, and a
    // string equality may leave preparation as ekStringComparison, which it would pass over.
    NormalizeComparison(tree.get());
    return PrepareExpression(*tree, &columns, cursor_.languageId_, cursor_.sortId_, caseInsensitive,
                             noPartialCompare);
}

TFilter* TCursorFilters::Add(const TFilterOptions& options) {
    // Takes charge of an owned prepared tree before anything can raise, so that a closed cursor or
    // a full list still frees it. It also frees the tree when Text is given too, since Text wins
    // over PreparedTree, and PreparedTree over Callback.
    ExpressionPtr ownedTree(options.OwnsTree ? options.PreparedTree : nullptr);
    cursor_.RequireOpen();
    if (filters_.size() >= kMaxFilters) cursor_.Raise(errTooManyFilters);
    std::unique_ptr<TFilter> filter;
    if (options.Text) {
        ExpressionPtr tree =
            PrepareText(*options.Text, options.NoPartialCompare, options.CaseInsensitive);
        filter = std::make_unique<TFilter>(cursor_, tree.release(), true);
    } else if (options.PreparedTree != nullptr) {
        // The filter is handed the same tree along with OwnsTree, so ownedTree has to let go or
        // the tree would have two owners. When OwnsTree is false it holds nothing and this does
        // nothing.
        ownedTree.release();
        filter = std::make_unique<TFilter>(cursor_, options.PreparedTree, options.OwnsTree);
    } else if (options.Callback != nullptr) {
        filter = std::make_unique<TFilter>(cursor_, options.Context, options.Callback);
    } else {
        RaiseExpressionError(errFilter, cursor_.TableName(), "filter expression is empty");
    }
    // Only a filter made from text gets a SharedKey. One made from a prepared tree or a callback
    // has no text to be recognized by, so Shareable turns it down and its set is computed for this
    // cursor alone.
    if (options.Text) {
        // The options shape only the string equalities; without one, a condition passes the
        // same records whatever they are, and its scan serves every cursor alike.
        const bool optionsMatter = HasStringComparison(filter->Tree());
        filter->SharedKey = TFilterResultKey{
            std::string(*options.Text), optionsMatter && options.CaseInsensitive,
            optionsMatter && options.NoPartialCompare, cursor_.languageId_, cursor_.sortId_};
    }
    filter->EvaluateLast = options.EvaluateLast;
    filter->AllowComplement = options.AllowComplement;
    if (filter->Tree() != nullptr)
        filter->SetOptimizeLevel(
            cursor_.GetOptimizeLevel(opNone, filter->Tree(), false, &filter->NodeLevels()));
    // Keeps the ordinary filters ahead of the evaluate-last ones, each group in the order added.
    // With A and the evaluate-last B in the list, adding an ordinary C gives A, C, B. Resolve
    // relies on this: a restricted filter starts from the sets of the filters before it.
    auto at = filters_.end();
    if (!options.EvaluateLast)
        at = std::find_if(filters_.begin(), filters_.end(),
                          [](const std::unique_ptr<TFilter>& f) { return f->EvaluateLast; });
    return filters_.insert(at, std::move(filter))->get();
}

std::vector<std::unique_ptr<TFilter>>::const_iterator TCursorFilters::Find(TFilter* filter) const {
    // Compares addresses without dereferencing the handle, so a handle whose filter is already
    // gone can still be looked up. A handle not in the list, null included, raises
    // errInvalidFilterHandle.
    const auto found =
        std::find_if(filters_.begin(), filters_.end(),
                     [filter](const std::unique_ptr<TFilter>& f) { return f.get() == filter; });
    if (found == filters_.end()) cursor_.Raise(errInvalidFilterHandle);
    return found;
}

void TCursorFilters::Require(TFilter* filter) const {
    Find(filter);
}

void TCursorFilters::Drop(TFilter* filter) {
    // Null means all filters here, unlike in Require, where it is an invalid handle.
    if (filter == nullptr) {
        filters_.clear();
    } else {
        filters_.erase(Find(filter));
    }
}

void TCursorFilters::SetAllActive(bool active) {
    for (const auto& filter : filters_) {
        if (active) {
            filter->SetActive();
        } else {
            filter->ClearActive();
        }
    }
}

void TCursorFilters::Clear() {
    filters_.clear();
    // Resolve skips every filter other than only_, so a pointer left from the emptied list would
    // keep filters added later from being resolved.
    only_ = nullptr;
}

bool TCursorFilters::AnyActive() const {
    return std::any_of(filters_.begin(), filters_.end(),
                       [](const std::unique_ptr<TFilter>& f) { return f->Active(); });
}

bool TCursorFilters::AnyRestricted(const TFilter* except) const {
    return std::any_of(filters_.begin(), filters_.end(), [except](const auto& filter) {
        return filter.get() != except && filter->Active() && filter->Restricted;
    });
}

std::uint8_t TCursorFilters::OptimizeLevel() const {
    const auto levelIs = [this](std::uint8_t level) {
        return std::all_of(filters_.begin(), filters_.end(), [level](const auto& filter) {
            return filter->OptimizeLevel() == level;
        });
    };
    // An empty list satisfies every level test, and asking for foNone first makes it foNone.
    // Inactive filters count as well: one foFull and one foNone filter together give foPartial.
    if (levelIs(foNone)) return foNone;
    return levelIs(foFull) ? foFull : foPartial;
}

// ---- resolution and the visible records -------------------------------------------------------

TWalk TCursorFilters::Resolve(const TRecordsBitmap& active, const TRecordsBitmap& range) {
    // Each filter resolved starts from the active records, cut down to the range, and the resolver
    // then leaves those that pass. Inactive filters are skipped, and with only_ set so is every
    // other filter; the skipped ones keep the sets they have.
    for (const auto& owned : filters_) {
        TFilter& filter = *owned;
        if (!filter.Active() || (only_ != nullptr && &filter != only_)) continue;
        TRecordsBitmap& bits = filter.Passing();
        bits.Assign(active);
        // A range bitmap of size 0 means that no range applies, not that no record lies in it.
        if (range.Size() > 0) bits.AndWith(range);
        // Recomputed on every resolution. When all filters are resolved (only_ is null) none is
        // restricted, so each set stays independent of the others.
        filter.Restricted =
            only_ != nullptr && filter.EvaluateLast && filter.OptimizeLevel() != foFull;
        // A restricted filter reads only what the active filters before it let through: with
        // records 1 to 4 active and an earlier filter passing 1 and 3, it tests just 1 and 3. An
        // unrestricted filter leaves the loop at once.
        for (const auto& earlier : filters_) {
            if (!filter.Restricted || earlier.get() == &filter) break;
            if (earlier->Active()) bits.AndWith(earlier->Passing());
        }
        const bool shared = Shareable(filter, range);
        if (shared) {
            // Three outcomes: Changed ends the resolution, Found means bits is already final and
            // the scan is skipped, and no value means nothing could be reused, so the filter is
            // scanned below.
            const std::optional<TWalk> reused = ReuseSharedResult(filter, bits);
            if (reused == TWalk::Changed) {
                // With only_ cleared, the caller's next Resolve covers every active filter instead
                // of the single one.
                only_ = nullptr;
                return TWalk::Changed;
            }
            if (reused) continue;
        }
        TDataTable& table = *cursor_.Table();
        // Taken before the scan and compared after it: a set is stored only if the table kept the
        // same stamp throughout, as otherwise it could mix records from two states. It is stored
        // under this stamp, which ReuseSharedResult matches against the current one.
        const TTableStamp before = table.Stamp();
        TFilterResolver resolver(cursor_, &filter);
        if (resolver.Resolve(bits) == TWalk::Changed) {
            // The table changed under the other filters' sets too.
            only_ = nullptr;
            return TWalk::Changed;
        }
        if (shared && table.Stamp() == before)
            table.FilterResults().Store(*filter.SharedKey, before, bits, filter.KeyBounds());
    }
    return TWalk::Found;
}

// Only a set made from every active record is the same for every cursor: a range or the
// filters before an evaluate-last one narrow what a resolution reads. A result table's cursor
// answers without its indexes, and a callback filter is the caller's own.
bool TCursorFilters::Shareable(const TFilter& filter, const TRecordsBitmap& range) const {
    return filter.SharedKey && !filter.Restricted && range.Size() == 0 &&
           !cursor_.resultTable_;
}

// The set another cursor of the session made for the same filter, when the table is still as
// it was then. The change check of a scan's first cache miss comes first: it tells of other
// processes' changes since the set was made (then Changed: start over).
std::optional<TWalk> TCursorFilters::ReuseSharedResult(TFilter& filter, TRecordsBitmap& bits) {
    TDataTable& table = *cursor_.Table();
    // With nothing stored there is nothing to reuse, so the change check is not spent here.
    if (table.FilterResults().Size() == 0) return std::nullopt;
    if (table.TableChanged(&cursor_)) return TWalk::Changed;
    const TFilterResult* result = table.FilterResults().Find(*filter.SharedKey, table.Stamp());
    // The stored set must cover exactly as many records as this cursor's set; otherwise the filter
    // is scanned as usual.
    if (result == nullptr || result->Passing.Size() != bits.Size()) return std::nullopt;
    // Key bounds belong to the set they were found with, so those of an earlier resolution are
    // dropped before the stored ones are added.
    filter.ClearKeyBounds();
    for (const TFilterKeyBound& bound : result->Bounds)
        filter.AddKeyBound(bound.Index, bound.Range);
    bits.AndWith(result->Passing);
    return TWalk::Found;
}

// Uses the sets as they stand, so the active filters must have been resolved first. With no active
// filter, visible is unchanged.
void TCursorFilters::Intersect(TRecordsBitmap& visible) const {
    for (const auto& filter : filters_)
        if (filter->Active()) visible.AndWith(filter->Passing());
}

bool TCursorFilters::AllPass(std::int32_t recordNumber) const {
    for (const auto& filter : filters_) {
        if (!filter->Active()) continue;
        const TRecordsBitmap& passing = filter->Passing();
        // The size is tested first, so IsSet is never asked beyond the set: with a set of 100
        // records, record 101 does not pass.
        if (recordNumber > passing.Size() || !passing.IsSet(recordNumber)) return false;
    }
    return true;
}

// Appends to bounds without clearing it, so bounds from several filters gather in one list.
// Callback filters have no tree and add nothing.
void TCursorFilters::CollectBounds(int index, std::vector<TFilterKeyRange>& bounds) const {
    for (const auto& filter : filters_) {
        if (!filter->Active() || filter->Tree() == nullptr) continue;
        for (const TFilterKeyBound& bound : filter->KeyBounds())
            if (bound.Index == index) bounds.push_back(bound.Range);
    }
}

void TCursorFilters::Retest(std::int32_t recordNumber, const std::uint8_t* record,
                            std::int32_t size, const std::uint8_t* before) {
    for (const auto& filter : filters_) {
        if (!filter->Active()) continue;
        // Grows the set to the table's size but never shrinks it. This comes before the shortcut
        // below, so the set covers the new size even when the verdict is kept.
        filter->Passing().SetSize(std::max(filter->Passing().Size(), size));
        // With an earlier image whose relevant bytes are unchanged, the record's bit already holds
        // the right answer and stays. Without one (before is null) the condition is always tested.
        if (before != nullptr && filter->KeepsVerdict(before, record)) continue;
        // The record is counted as passing first and taken out again if the test fails, so its old
        // bit does not matter.
        filter->AddRecord(recordNumber);
        TFilterResolver resolver(cursor_, filter.get());
        if (!resolver.Passes(record, recordNumber)) filter->RemoveRecord(recordNumber);
    }
}

// Sets of inactive filters are left as they are, just as Resolve and Retest leave them.
void TCursorFilters::Remove(std::int32_t recordNumber) {
    for (const auto& filter : filters_)
        if (filter->Active()) filter->RemoveRecord(recordNumber);
}

void TCursorFilters::CloneInto(TDataCursor& clone) const {
    for (const auto& owned : filters_) {
        const TFilter& filter = *owned;
        TFilterOptions options;
        options.Context = filter.Context();
        options.AllowComplement = filter.AllowComplement;
        options.EvaluateLast = filter.EvaluateLast;
        if (filter.Tree() != nullptr) {
            // The clone gets its own copy of the prepared tree and owns it, so either cursor can
            // drop its filter without affecting the other. Text stays unset, so nothing is parsed
            // again.
            options.PreparedTree = CopyExpression(filter.Tree()).release();
            options.OwnsTree = true;
        } else {
            // A callback filter is cloned with the same callback and the same Context value, so
            // both cursors call into the same caller state.
            options.Callback = filter.Callback();
        }
        TFilter* copy = clone.AddFilter(options);
        if (filter.Active()) clone.ActivateFilter(copy);
    }
}

}  // namespace koralind::engine

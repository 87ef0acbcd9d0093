#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/cursor/filter.h"
#include "engine/cursor/filter_keys.h"
#include "engine/expr/exp_token_stack.h"
#include "engine/index/index_walker.h"

namespace koralind::engine {

class TDataCursor;
class TRecordsBitmap;

// A cursor's list of filters: adding, finding and dropping them, their resolution into the sets
// of records that pass, and what the cursor's visible records take from those sets (their
// intersection and the key ranges that bound them). The cursor decides when to resolve and
// keeps its public filter operations as calls of this list.
class TCursorFilters {
public:
    static constexpr std::size_t kMaxFilters = 64;

    explicit TCursorFilters(TDataCursor& cursor);
    ~TCursorFilters();
    TCursorFilters(const TCursorFilters&) = delete;
    TCursorFilters& operator=(const TCursorFilters&) = delete;

    // A new, inactive filter at the end of the list, or before the first evaluate-last filter
    // when it has not that flag itself. 9482 beyond 64 filters; 10051 for a text that does not
    // parse or check as a boolean condition.
    TFilter* Add(const TFilterOptions& options);
    // 10050 for a filter that is not in the list.
    void Require(TFilter* filter) const;
    // nullptr means every filter.
    void Drop(TFilter* filter);
    void SetAllActive(bool active);
    void Clear();

    int Count() const { return static_cast<int>(filters_.size()); }
    TFilter* At(int position) const { return filters_.at(std::size_t(position)).get(); }
    bool AnyActive() const;
    // Whether an active filter other than except holds a set computed from restricted
    // candidates.
    bool AnyRestricted(const TFilter* except) const;
    // Over every filter of the list: 2 when all are 2, 0 when all are 0 (or none), else 1.
    std::uint8_t OptimizeLevel() const;

    // While set, a resolution resolves only this filter; the others keep their sets.
    TFilter*& Only() { return only_; }
    // Resolves the active filters (or Only()) from candidates: the active records within the
    // range (range empty: no range). An evaluate-last filter resolved alone reads only the
    // records the active filters before it passed (unless its index answers it outright).
    TWalk Resolve(const TRecordsBitmap& active, const TRecordsBitmap& range);
    // visible narrowed to the records every active filter passes.
    void Intersect(TRecordsBitmap& visible) const;
    // Whether every active filter passes the record.
    bool AllPass(std::int32_t recordNumber) const;
    // The key ranges of the index that hold every record the active filters pass.
    void CollectBounds(int index, std::vector<TFilterKeyRange>& bounds) const;
    // The record alone tested again by every active filter (record: its stored contents), or
    // taken out of their sets. A filter whose verdict cannot differ from the one it holds for
    // the record as it was (before, when given) keeps it.
    void Retest(std::int32_t recordNumber, const std::uint8_t* record, std::int32_t size,
                const std::uint8_t* before);
    void Remove(std::int32_t recordNumber);
    // The same filters, active or not, on the clone.
    void CloneInto(TDataCursor& clone) const;

    // Records read while resolving filters since the cursor was created (tests watch it).
    std::int64_t RecordReads() const { return recordReads_; }
    void CountRecordRead() { ++recordReads_; }

private:
    bool Shareable(const TFilter& filter, const TRecordsBitmap& range) const;
    // Found: bits narrowed to the shared set; nullopt: there is none to use.
    std::optional<TWalk> ReuseSharedResult(TFilter& filter, TRecordsBitmap& bits);
    // The text's tree as the table's cursors prepared it last, else parsed anew (and kept, for a
    // cursor whose records are laid out as the table's).
    ExpressionPtr PrepareText(std::string_view text, bool noPartialCompare, bool caseInsensitive);
    ExpressionPtr ParseText(std::string_view text, bool noPartialCompare, bool caseInsensitive);
    std::vector<std::unique_ptr<TFilter>>::const_iterator Find(TFilter* filter) const;

    TDataCursor& cursor_;
    std::vector<std::unique_ptr<TFilter>> filters_;
    TFilter* only_ = nullptr;
    std::int64_t recordReads_ = 0;
};

}  // namespace koralind::engine

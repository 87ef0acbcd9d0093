#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/records_bitmap.h"
#include "engine/cursor/condition_fields.h"
#include "engine/cursor/filter_keys.h"
#include "engine/expr/exp_token.h"
#include "engine/expr/exp_token_stack.h"
#include "engine/table/filter_result_cache.h"

namespace koralind::engine {

class TDataCursor;

// A callback filter's routine: context is the caller's own, record the record buffer (layout in
// record_layout.h) and recordNumber its physical number. True lets the record pass.
using TFilterCallback = bool (*)(void* context, const std::uint8_t* record,
                                 std::int32_t recordNumber);

// What TDataCursor::AddFilter makes: an expression filter of Text, or of PreparedTree, else a
// callback filter of Callback.
struct TFilterOptions {
    std::optional<std::string_view> Text{};
    // Text only: compare strings whole, not by the constant's length; compare ignoring case.
    bool NoPartialCompare = false;
    bool CaseInsensitive = false;
    TExpToken* PreparedTree = nullptr;
    // The prepared tree is freed with the filter (and by AddFilter should it refuse).
    bool OwnsTree = false;
    TFilterCallback Callback = nullptr;
    void* Context = nullptr;  // the callback's
    // A range holding most of the table may be marked through the keys outside it.
    bool AllowComplement = false;
    // Resolved after the other filters, reading only the records they passed.
    bool EvaluateLast = false;
};

// How far a condition can be answered through indexes.
enum TFilterOptimizeLevel : std::uint8_t {
    foNone = 0,     // every record is read and evaluated
    foPartial = 1,  // an AND whose better operand narrows the records the other one reads
    foFull = 2,     // index leaves only, no record is read
};

// The level of every node of a condition tree, as GetOptimizeLevel found it.
using TNodeLevels = std::unordered_map<const TExpToken*, std::uint8_t>;


// One filter of a cursor: an expression condition or a callback, and the physical records that
// pass it. The passing set is valid while the filter is active; the cursor intersects the sets
// of its active filters into its visible records.
//
// Restricted: the set was computed from candidates that already passed the active filters
// before it (evaluate last), so it says nothing about the records those filters hid.
class TFilter {
public:
    TFilter(TDataCursor& cursor, TExpToken* tree, bool ownsTree);
    TFilter(TDataCursor& cursor, void* context, TFilterCallback callback);
    ~TFilter();
    TFilter(const TFilter&) = delete;
    TFilter& operator=(const TFilter&) = delete;

    static void* operator new(std::size_t bytes);
    static void operator delete(void* block);

    TDataCursor& Cursor() const { return cursor_; }
    bool IsCallbackFilter() const { return callback_ != nullptr; }
    TExpToken* Tree() const { return tree_; }
    bool OwnsTree() const { return ownsTree_; }
    void* Context() const { return context_; }
    TFilterCallback Callback() const { return callback_; }

    bool Active() const { return active_; }
    void SetActive() { active_ = true; }
    void ClearActive() { active_ = false; }

    // Frees the old tree when the filter owns it; the new one is owned alike.
    void ReplaceTree(TExpToken* tree);
    // Whether the passing set's verdict on an active record stays right when its stored
    // contents change from before to after: the set holds the verdict of every active record
    // (unless Restricted) and the condition reads none of the bytes that changed.
    bool KeepsVerdict(const std::uint8_t* before, const std::uint8_t* after);

    TRecordsBitmap& Passing() { return passing_; }
    const TRecordsBitmap& Passing() const { return passing_; }
    void AddRecord(std::int32_t recordNumber);
    void RemoveRecord(std::int32_t recordNumber);

    std::uint8_t OptimizeLevel() const { return optimizeLevel_; }
    void SetOptimizeLevel(std::uint8_t level) { optimizeLevel_ = level; }
    TNodeLevels& NodeLevels() { return nodeLevels_; }
    std::uint8_t LevelOf(const TExpToken* node) const;

    // The ranges the last resolution marked for conditions every passing record meets: walks
    // in the order of one of those indexes need not look beyond them.
    const std::vector<TFilterKeyBound>& KeyBounds() const { return keyBounds_; }
    void ClearKeyBounds() { keyBounds_.clear(); }
    void AddKeyBound(int index, const TFilterKeyRange& range) {
        keyBounds_.push_back({index, range});
    }

    bool EvaluateLast = false;
    bool AllowComplement = false;
    bool Restricted = false;
    // A filter made from text: what another cursor's filter of the same text shares its
    // passing records by.
    std::optional<TFilterResultKey> SharedKey;

private:
    TDataCursor& cursor_;
    TExpToken* tree_ = nullptr;
    bool ownsTree_ = false;
    void* context_ = nullptr;
    TFilterCallback callback_ = nullptr;
    bool active_ = false;
    std::uint8_t optimizeLevel_ = foNone;
    TNodeLevels nodeLevels_;
    TRecordsBitmap passing_;
    std::vector<TFilterKeyBound> keyBounds_;
    std::optional<TConditionFields> conditionFields_;  // of the tree, found when first asked
};

}  // namespace koralind::engine

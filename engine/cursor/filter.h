#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/base/records_bitmap.h"
#include "engine/expr/exp_token.h"
#include "engine/expr/exp_token_stack.h"

namespace koralind::engine {

class TDataCursor;

// A callback filter's routine: context is the caller's own, record the record buffer (layout in
// record_layout.h) and recordNumber its physical number. True lets the record pass.
using TFilterCallback = bool (*)(void* context, const std::uint8_t* record,
                                 std::int32_t recordNumber);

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

    TRecordsBitmap& Passing() { return passing_; }
    const TRecordsBitmap& Passing() const { return passing_; }
    void AddRecord(std::int32_t recordNumber);
    void RemoveRecord(std::int32_t recordNumber);

    std::uint8_t OptimizeLevel() const { return optimizeLevel_; }
    void SetOptimizeLevel(std::uint8_t level) { optimizeLevel_ = level; }
    TNodeLevels& NodeLevels() { return nodeLevels_; }
    std::uint8_t LevelOf(const TExpToken* node) const;

    bool EvaluateLast = false;
    bool AllowComplement = false;
    bool Restricted = false;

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
};

}  // namespace koralind::engine

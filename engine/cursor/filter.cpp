/*
 * Keeps one filter's condition, a tree or a callback, with a bitmap of the records that pass it,
 * which callers maintain through AddRecord and RemoveRecord. What is derived from the tree lasts
 * until ReplaceTree drops it. Without a tree, KeepsVerdict answers false.
 */
#include "engine/cursor/filter.h"

#include "engine/base/engine_heap.h"
#include "engine/cursor/data_cursor.h"
#include "engine/expr/exp_token_stack.h"
#include "engine/table/data_table.h"

namespace koralind::engine {

TFilter::TFilter(TDataCursor& cursor, TExpToken* tree, bool ownsTree)
    : cursor_(cursor), tree_(tree), ownsTree_(ownsTree) {}

TFilter::TFilter(TDataCursor& cursor, void* context, TFilterCallback callback)
    : cursor_(cursor), context_(context), callback_(callback) {}

TFilter::~TFilter() {
    if (ownsTree_) FreeExpression(tree_);
}

void* TFilter::operator new(std::size_t bytes) {
    return EngineGetMem(bytes);
}

void TFilter::operator delete(void* block) {
    EngineFreeMem(block);
}

// Levels are keyed by node address, which a new tree may reuse once the old one is freed. Passing
// the present tree again frees nothing.
void TFilter::ReplaceTree(TExpToken* tree) {
    if (ownsTree_ && tree_ != tree) FreeExpression(tree_);
    tree_ = tree;
    nodeLevels_.clear();
    keyBounds_.clear();
    conditionFields_.reset();
    // The text no longer says what the filter passes.
    SharedKey.reset();
}

bool TFilter::KeepsVerdict(const std::uint8_t* before, const std::uint8_t* after) {
    if (tree_ == nullptr || Restricted) return false;
    if (!conditionFields_) conditionFields_.emplace(*tree_, cursor_.Table()->DataFile());
    return conditionFields_->SameIn(before, after);
}

// Record numbers start at 1. The bitmap grows to take a higher one, while RemoveRecord ignores it
// as not included.
void TFilter::AddRecord(std::int32_t recordNumber) {
    if (recordNumber < 1) return;
    if (recordNumber > passing_.Size()) passing_.SetSize(recordNumber);
    passing_.Include(recordNumber);
}

void TFilter::RemoveRecord(std::int32_t recordNumber) {
    if (recordNumber >= 1 && recordNumber <= passing_.Size()) passing_.Exclude(recordNumber);
}

std::uint8_t TFilter::LevelOf(const TExpToken* node) const {
    const auto found = nodeLevels_.find(node);
    return found == nodeLevels_.end() ? std::uint8_t{foNone} : found->second;
}

}  // namespace koralind::engine

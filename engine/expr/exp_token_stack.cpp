#include "engine/expr/exp_token_stack.h"

#include "engine/base/object_pool.h"
#include "engine/format/field_types.h"

namespace koralind::engine {

namespace {

// Room for this many idle nodes from the start; the list grows beyond it when needed.
constexpr std::int32_t kPresetCapacity = 1024;

struct ExpTokenPolicy {
    TExpToken* Create() { return new TExpToken; }
    void Reset(TExpToken& node) { node.Reset(); }
    void Free(TExpToken* node) { delete node; }
};

// The process-wide pool of expression nodes. Evaluation takes and returns several nodes per row
// and operator; reusing them with their value buffers keeps row-by-row work off the heap.
using TExpTokenStack = TObjectPool<TExpToken, ExpTokenPolicy, platform::Mutex>;

TExpTokenStack& GlobalStack() {
    static TExpTokenStack stack(kPresetCapacity);
    return stack;
}

}  // namespace

void ExpTokenReleaser::operator()(TExpToken* node) const {
    ReleaseExpToken(node);
}

void ExpressionReleaser::operator()(TExpToken* node) const {
    FreeExpression(node);
}

ExpTokenPtr NewExpToken() {
    return ExpTokenPtr(GlobalStack().Pop());
}

ExpTokenPtr NewBooleanOperator(ExpOperator op, const char* text, TExpToken* first,
                               TExpToken* second) {
    ExpTokenPtr node = NewExpToken();
    node->Kind = ekBinary;
    node->Operator = op;
    node->Type = fldBoolean;
    node->Text = text;
    node->First = first;
    node->Second = second;
    if (first != nullptr) first->Parent = node.get();
    if (second != nullptr) second->Parent = node.get();
    return node;
}

// Releasing never fails: a node the idle list has no room for is freed instead.
void ReleaseExpToken(TExpToken*& node) {
    try {
        GlobalStack().Push(node);
    } catch (...) {
        GlobalStack().Free(node);
    }
}

// Lists (IN items) chain through Second and may be long, so the chain is walked, not recursed.
void FreeExpression(TExpToken*& node) {
    TExpToken* current = node;
    node = nullptr;
    while (current != nullptr) {
        FreeExpression(current->First);
        FreeExpression(current->Third);
        TExpToken* next = current->Second;
        ReleaseExpToken(current);
        current = next;
    }
}

void ClearExpTokenStack() {
    GlobalStack().Clear();
}

int IdleExpTokenCount() {
    return GlobalStack().IdleCount();
}

}  // namespace koralind::engine

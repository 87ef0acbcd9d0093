#include "engine/expr/exp_token_stack.h"

#include <array>
#include <cstddef>

#include "engine/base/object_pool.h"
#include "engine/expr/constant_list.h"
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

// Idle nodes a thread keeps for itself: enough for the temporaries of a condition's evaluation,
// which take and return them row after row.
constexpr std::size_t kThreadCacheSize = 64;
// How many move between a thread's cache and the process-wide pool at a time.
constexpr std::size_t kExchange = kThreadCacheSize / 2;

// The idle nodes of one thread, in front of the process-wide pool. A row's evaluation then takes
// and returns its nodes without the pool's lock, which every thread evaluating conditions
// would otherwise contend for several times a row; a tree of many nodes (a long IN list) moves
// them to and from the pool kExchange at a time. Only its own thread touches it; what it has
// no room for, and all it holds when its thread ends, goes to the process-wide pool.
class TThreadTokenCache {
public:
    // The process-wide pool is made first, so that it outlives the cache of the main thread.
    TThreadTokenCache() { GlobalStack(); }
    ~TThreadTokenCache() { ReturnAll(); }
    TThreadTokenCache(const TThreadTokenCache&) = delete;
    TThreadTokenCache& operator=(const TThreadTokenCache&) = delete;

    TExpToken* Pop() {
        if (count_ == 0) count_ = GlobalStack().TakeIdle(idle_.data(), kExchange);
        // A new node is made without the pool's lock, which it does not need.
        if (count_ == 0) return GlobalStack().GetPolicy().Create();
        TExpToken* node = idle_[count_ - 1];
        node->Reset();
        --count_;
        return node;
    }

    void Push(TExpToken*& node) {
        if (node == nullptr) return;
        if (count_ == idle_.size()) ReturnToGlobal(kExchange);
        idle_[count_++] = node;
        node = nullptr;
    }

    // Frees the idle nodes of this thread.
    void Clear() {
        while (count_ > 0) GlobalStack().Free(idle_[--count_]);
    }

    std::size_t Count() const { return count_; }

private:
    // Returning never fails: the nodes the idle list has no room for are freed instead.
    void ReturnToGlobal(std::size_t count) {
        TExpToken** returned = idle_.data() + count_ - count;
        try {
            GlobalStack().PushEach(returned, count);
        } catch (...) {
            for (std::size_t i = 0; i < count; ++i) GlobalStack().Free(returned[i]);
        }
        count_ -= count;
    }

    void ReturnAll() { ReturnToGlobal(count_); }

    std::array<TExpToken*, kThreadCacheSize> idle_{};
    std::size_t count_ = 0;
};

TThreadTokenCache& ThreadCache() {
    thread_local TThreadTokenCache cache;
    return cache;
}

}  // namespace

void ExpTokenReleaser::operator()(TExpToken* node) const {
    ReleaseExpToken(node);
}

void ExpressionReleaser::operator()(TExpToken* node) const {
    FreeExpression(node);
}

ExpTokenPtr NewExpToken() {
    return ExpTokenPtr(ThreadCache().Pop());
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

// An idle node keeps its buffer for the next use, but not a list of constants, which may be
// large and is no use to anyone else.
void ReleaseExpToken(TExpToken*& node) {
    if (node != nullptr) node->Constants.reset();
    ThreadCache().Push(node);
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
    ThreadCache().Clear();
    GlobalStack().Clear();
}

int IdleExpTokenCount() {
    return GlobalStack().IdleCount() + static_cast<int>(ThreadCache().Count());
}

}  // namespace koralind::engine

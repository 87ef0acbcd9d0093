#pragma once

#include <memory>

#include "engine/expr/exp_token.h"

namespace koralind::engine {

// Returns one node to the pool; its operands are not touched.
struct ExpTokenReleaser {
    void operator()(TExpToken* node) const;
};
// Returns a whole tree to the pool (FreeExpression).
struct ExpressionReleaser {
    void operator()(TExpToken* node) const;
};

// A node held by one caller; back to the pool on every way out, exceptions included.
using ExpTokenPtr = std::unique_ptr<TExpToken, ExpTokenReleaser>;
// A tree held by one caller; all its nodes back to the pool on every way out.
using ExpressionPtr = std::unique_ptr<TExpToken, ExpressionReleaser>;

// A node from the pool: the most recently returned one, reset (its buffer keeps its capacity,
// all zero), or a new node when the pool is empty. Callable from any thread; each thread keeps a
// few idle nodes of its own in front of the process-wide pool.
ExpTokenPtr NewExpToken();

// A Boolean binary node from the pool ("=", "AND" ...) over the given operands, which it points
// back to as their parent; either operand may be nil and set later. It does not own them.
ExpTokenPtr NewBooleanOperator(ExpOperator op, const char* text, TExpToken* first,
                               TExpToken* second);

// Returns the node (not its operands) to the pool and sets the caller's reference to nil;
// nil does nothing.
void ReleaseExpToken(TExpToken*& node);

// Returns every node of the tree to the pool and sets the reference to nil; nil is allowed.
void FreeExpression(TExpToken*& node);

// Frees the idle nodes of the process-wide pool and of the calling thread (engine shut-down; the
// pool stays usable).
void ClearExpTokenStack();
// Number of idle nodes in the process-wide pool and the calling thread's; tests use it to see
// that nodes come back.
int IdleExpTokenCount();

}  // namespace koralind::engine

#pragma once

#include <cstdint>
#include <string_view>

#include "engine/expr/exp_token.h"
#include "engine/expr/exp_token_stack.h"

namespace koralind::engine {

// Small operations on expression trees, used by filters and the SQL planner. FreeExpression
// (exp_token_stack.h) returns a whole tree to the pool and BooleanToComparison (exp_token.h)
// rewrites a boolean condition into "= True".

// A deep copy sharing no node with the source (nil gives nil); only an IN list's constants,
// which never change, are shared. The copied nodes name their own parents; the root keeps the
// source root's parent.
ExpressionPtr CopyExpression(const TExpToken* node);

// The comparison operator that holds with its operands swapped ("a < b" is "b > a"); any other
// operator is its own mirror.
std::uint8_t MirroredOperator(std::uint8_t op);

// Joins condition to target with AND; an empty target becomes the condition. The result is a
// root (no parent).
void AndInto(ExpressionPtr& target, ExpressionPtr condition);

// True when both trees are equal node by node (SameExpToken); both nil are equal.
bool SameExpression(const TExpToken* a, const TExpToken* b);

// Removes every "=" and "<>" with a NULL constant operand from a condition tree. An AND or OR
// left with one operand becomes that operand; any other node that loses an operand is removed
// with it. True when node itself was removed: its nodes are back in the pool and node is nil.
bool RemoveNullComparisons(TExpToken*& node);

// OR at the top, seen through any number of NOTs (each NOT flips the answer).
bool IsDisjunction(const TExpToken* node);
// For NOT, true; for a binary node, whether its parent is negated; false otherwise.
bool IsNegated(const TExpToken* node);
bool HasColumnReference(const TExpToken* node);
bool HasAggregate(const TExpToken* node);
// UPPER applied directly to a column: a case-insensitive index can answer it.
bool IsUpperOfColumn(const TExpToken* node);

// 23 SUM, 24 COUNT, 25 MIN, 26 MAX, 27 AVG (letter case ignored); 0 for any other name.
std::uint8_t AggregateOpFromName(std::string_view name);

}  // namespace koralind::engine

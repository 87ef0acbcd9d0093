#pragma once

#include <cstdint>

#include "engine/expr/exp_token_stack.h"
#include "sql/engine/join_probe.h"
#include "sql/engine/sql_heap_object.h"

namespace koralind::engine {
class TFilter;
}

namespace koralind::sql {

class TSourceTable;

// How a join links its child to the owner's rows.
enum TTableJoinKind : std::uint8_t {
    tjLink = 0,       // no condition: every child row goes with every owner row
    tjInner = 1,      // owner rows without a matching child row are dropped
    tjLeftOuter = 2,  // such owner rows come once, with the child's subtree NULL
};

// One edge of the join tree: the child table is read, for each row of the owner, through a
// filter made of the condition with the owner's values filled in.
class TTableJoin : public TSqlHeapObject {
public:
    TTableJoin(TSourceTable& owner, std::uint8_t kind, std::uint8_t op, TSourceTable& child,
               engine::ExpressionPtr condition);
    TTableJoin(const TTableJoin&) = delete;
    TTableJoin& operator=(const TTableJoin&) = delete;

    // ANDs the comparison onto the condition.
    void AddCondition(engine::ExpressionPtr comparison);
    // Gives the child the rows that match the owner's current values: from the probe when it
    // answers, else by filtering the child's cursor by the condition with those values (the
    // first time a new filter, afterwards the same filter with a new expression).
    void ApplyFilter();
    // Also forgets the probe's rows.
    void DropFilter();
    // The child filter for the owner's current values, prepared for the child's cursor.
    engine::ExpressionPtr PreparedFilter() const;
    // Swaps the operands of every comparison and mirrors its operator: the join now runs the
    // other way round.
    void ReverseComparisons();

    TSourceTable* Owner;
    std::uint8_t Kind;
    std::uint8_t Operator;
    TSourceTable* Child;
    engine::ExpressionPtr Condition;
    engine::TFilter* Filter = nullptr;
    bool Matched = false;
    TJoinProbe Probe;
};

// "=" to "<=", as a binary node or a string comparison.
bool IsComparisonNode(const engine::TExpToken& node);

}  // namespace koralind::sql

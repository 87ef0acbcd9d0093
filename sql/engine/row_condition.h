#pragma once

#include <cstdint>
#include <memory>

#include "engine/expr/exp_token_stack.h"

namespace koralind::engine {
class TColumnSource;
}

namespace koralind::sql {

class TDataQuery;

// A condition the join walk tests on row after row. Testing it gives the answer evaluating the
// whole tree would, but its common parts (AND, OR, NOT, a comparison, IN with a sub-select, a
// plain column or constant operand) are tested through nodes made at the first test after each
// change, read into and compared in place, instead of a copy of every node for every row; any
// other part is evaluated as it stands.
class TRowCondition {
public:
    TRowCondition();
    ~TRowCondition();
    TRowCondition(TRowCondition&&) noexcept;
    TRowCondition& operator=(TRowCondition&&) noexcept;

    explicit operator bool() const { return tree_ != nullptr; }
    // ANDs condition onto the tree.
    void And(engine::ExpressionPtr condition);
    void Reset();

    // Whether the condition holds (a NULL result does not) for the values columns reads from
    // record, strings compared in that language and sort.
    bool Holds(const void* record, engine::TColumnSource& columns, std::uint16_t language,
               std::uint16_t sort);
    // Whether it holds for the current rows of the query's source tables.
    bool HoldsOnRows(const TDataQuery& query);

    class TStep;

private:
    engine::ExpressionPtr tree_;
    std::unique_ptr<TStep> steps_;  // made at the first test after a change
};

}  // namespace koralind::sql

#pragma once

#include <cstdint>
#include <optional>

#include "sql/engine/equality_probe.h"

namespace koralind::engine {
class TExpToken;
}

namespace koralind::sql {

class TDataQuery;

// The values of a sub-select's column, gathered from its executed result once the outer query
// has tested enough values against it that filtering the result for each test would cost more
// than one pass; each later IN test is then a lookup.
class TSubSelectProbe {
public:
    // A new execution of the sub-select: its rows may have changed.
    void Reset();
    // Whether a row of query's result meets condition ("value = column", as the evaluator hands
    // it to SetSubQueryFilter); nullopt when the probe cannot answer it, so that the result is
    // filtered as usual.
    std::optional<bool> HasMatch(TDataQuery& query, engine::TExpToken& condition);

private:
    // Worth a pass over the result: one lookup per test instead of filtering the rows again.
    bool WorthBuilding(TDataQuery& query);
    void Build(TDataQuery& query, const engine::TExpToken& column);

    enum class TState : std::uint8_t { Undecided, Refused, Built };
    TState state_ = TState::Undecided;
    std::int64_t tests_ = 0;
    std::int64_t resultRows_ = -1;
    TEqualityProbe values_;
};

}  // namespace koralind::sql

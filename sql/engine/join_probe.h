#pragma once

#include <cstdint>
#include <vector>

#include "sql/engine/equality_probe.h"

namespace koralind::sql {

class TTableJoin;

// The child rows of a join "owner column = child column", read once from the child's cursor (its
// own filters applied) and grouped by the child column, so that each owner row finds its
// partners by a lookup instead of filtering the child's table again. It takes over when no index
// answers the join (each filter would read the whole table) or once the owner rows served
// outweigh one pass over the child. The rows come in the order the cursor gives them, so the
// result is the same as through the filters.
class TJoinProbe {
public:
    // Forgets the rows: a new execution, whose filters and data may differ.
    void Reset();
    // Hands the child the rows that match the owner's current row; false when the filter must
    // do it (the join's shape or this value is not one the probe answers, or it is not worth
    // building yet).
    bool Serve(TTableJoin& join);

private:
    bool Covers(const TTableJoin& join) const;
    bool WorthBuilding(TTableJoin& join);
    void Build(TTableJoin& join);

    enum class TState : std::uint8_t { Undecided, Refused, Built };
    TState state_ = TState::Undecided;
    std::int64_t ownerRows_ = 0;
    std::int64_t childRows_ = -1;
    std::vector<std::uint8_t> images_;  // the child's records, one after another
    TEqualityProbe rows_;
};

}  // namespace koralind::sql

#pragma once

#include <cstdint>
#include <optional>

#include "engine/table/data_table.h"

namespace koralind::sql {

// The target table's writer locks kept from one row of a data-changing statement to the next,
// instead of taken and given back around every row (a handful of lock calls each).
//
// The batch opens only after a row was written while the table's transaction holds its header
// lock: no other process writes the table then, and nothing of this process holds the table's
// reader locks, which the writer locks cover. Every change of the cursor inside the batch finds
// the locks held and leaves them alone; the commit's write-back takes the same locks, so the
// batch ends before each commit. It also ends after maxRows rows, so that another process's
// reader, which waits on the writer locks, never waits longer than one batch.
class TWriteBatch {
public:
    TWriteBatch(engine::TDataTable& table, std::int32_t maxRows)
        : table_(table), maxRows_(maxRows) {}
    TWriteBatch(const TWriteBatch&) = delete;
    TWriteBatch& operator=(const TWriteBatch&) = delete;

    // After each row written.
    void RowWritten();
    // Gives the locks back (before a commit); raises when they cannot be.
    void End();

private:
    bool CanOpen() const;

    engine::TDataTable& table_;
    std::int32_t maxRows_;
    std::int32_t rows_ = 0;
    std::optional<engine::TableWriteScope> scope_;
};

}  // namespace koralind::sql

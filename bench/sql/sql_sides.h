#pragma once

// The two engines behind one face: each runs SQL texts on the same catalogue in a folder of its
// own, with a durable commit per statement.

#include <memory>
#include <string>
#include <vector>

#include "bench/support/scratch_folder.h"
#include "catalogue.h"

namespace koralind::bench::sql {

class TSqlSide {
public:
    virtual ~TSqlSide() = default;
    // Creates items, makers, regions and loads them in one transaction.
    virtual void Load(const std::vector<TCatalogueItem>& items) = 0;
    // Prepares and runs a statement that gives no rows; the rows it changed.
    virtual std::int64_t Exec(const std::string& sql) = 0;
    // Prepares and runs a SELECT, reading every value of every row.
    virtual TChecksum Select(const std::string& sql) = 0;
    // The rows a statement changing the table writes between two commits of its own, when it
    // gives no interval; 0 when it commits once, at its end.
    virtual std::int32_t RowsPerCommit(const std::string& table) = 0;
};

std::unique_ptr<TSqlSide> MakeOurSide(const std::string& folder);
std::unique_ptr<TSqlSide> MakeSqliteSide(const std::string& folder);

using bench::TScratchFolder;

}  // namespace koralind::bench::sql

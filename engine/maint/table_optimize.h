#pragma once

#include <string_view>

namespace koralind::engine {

class TDataCursor;

// The table of a closed cursor rewritten in the order of one of its indexes
// (TDataCursor::OptimizeTable), without deleted records and free BLOB blocks; the new files are
// in place before the old ones go.
class TTableOptimize {
public:
    explicit TTableOptimize(TDataCursor& cursor);
    void Run(std::string_view indexName, bool noBackup);

private:
    TDataCursor& cursor_;
};

}  // namespace koralind::engine

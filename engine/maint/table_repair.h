#pragma once

#include <string>
#include <vector>

namespace koralind::engine {

class TDataCursor;

// Verification and repair of a table (TDataCursor::RepairTable) on a closed cursor set to open
// it exclusively, and writable unless only verifying. The cursor opens the table in repair mode,
// each file handler checks and mends its header, then one pass over the physical records checks
// statuses, record ids and BLOB references and, in a repair, rebuilds every index.
class TTableRepair {
public:
    explicit TTableRepair(TDataCursor& cursor);
    // A verification answers true; a repair whether it fixed every fault it found.
    bool Run(bool verifyOnly, bool afterUpgrade);

private:
    class Pass;

    bool ReportUnopenable(bool verifyOnly, const std::vector<std::string>& findings);

    TDataCursor& cursor_;
};

}  // namespace koralind::engine

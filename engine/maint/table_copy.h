#pragma once

#include <string_view>

namespace koralind::engine {

class TDataCursor;

// A copy of an open cursor's table (TDataCursor::CopyTable): a new table of its definition and
// its active records, beside it (a name) or at a path, with or without its indexes. The
// cursor's own fields decide what is copied: hidden fields are left out.
class TTableCopy {
public:
    explicit TTableCopy(TDataCursor& cursor);
    // 13060 for an existing destination unless overwrite.
    void Run(std::string_view destName, bool copyIndexes, bool overwrite, bool toMemory);

private:
    TDataCursor& cursor_;
};

}  // namespace koralind::engine

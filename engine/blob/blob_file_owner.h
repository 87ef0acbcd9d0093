#pragma once

#include "engine/io/table_file_owner.h"

namespace koralind::engine {

// What a BLOB file needs of the shared table that owns it. A change another process made drops
// every cached block of the file (TBlobFile::DiscardBlocks).
class TBlobFileOwner : public virtual TTableFileOwner {
public:
    // The cursor runs a verification or repair: faults are logged instead of raised.
    virtual bool CursorRepairing(TDataCursor* cursor) const = 0;
};

}  // namespace koralind::engine

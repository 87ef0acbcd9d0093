#pragma once

// Posting a record's open BLOBs, shared by the cursor's insert, update and delete. Each modified
// BLOB is written as a new chain under a new BLOB id while the chain it replaces stays intact,
// so that a change that fails half-way can drop the new chains and leave every stored value as
// it was. The replaced chains are freed only once nothing else can fail.

#include <cstdint>
#include <vector>

#include "engine/cursor/data_cursor.h"

namespace koralind::engine {

class TDataCursor::BlobPosting {
public:
    // record: the buffer whose BLOB handles become stored references.
    BlobPosting(TDataCursor& cursor, std::uint8_t* record);
    // Without Commit the new chains are freed and every buffer is as before Write.
    ~BlobPosting();
    BlobPosting(const BlobPosting&) = delete;
    BlobPosting& operator=(const BlobPosting&) = delete;

    // 8963 when the modified BLOBs belong to different records. Changes nothing.
    void Check() const;
    // New ids and new chains for the modified BLOBs; an empty one keeps no chain.
    void Write();
    // Frees the replaced chains that stored holds (the record as stored before the change; none
    // for an insert): a buffer opened in a copy of another record must not free that record's
    // value. The last step that may fail.
    void FreeReplaced(const std::uint8_t* stored);
    // Puts the stored references into the record and frees the buffers marked to be freed
    // after posting. Never fails.
    void Commit();

private:
    struct Entry {
        TBlobBuffer* Buffer = nullptr;
        std::uint16_t Offset = 0;
        std::int32_t OldFirst = 0;
        std::int32_t OldId = 0;
    };
    void Undo() noexcept;

    TDataCursor& cursor_;
    std::uint8_t* record_;
    bool active_;
    std::vector<Entry> entries_;
    bool committed_ = false;
};

}  // namespace koralind::engine

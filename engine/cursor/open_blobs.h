#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/blob/blob_buffer.h"

namespace koralind::engine {

// The BLOBs a cursor holds open, each under a handle of its own.
//
// While a BLOB field is open, the first half of its reference in the record buffer holds the
// negated handle of the open BLOB. Handles are small integers from the cursor's own counter,
// never addresses, and are not reused while open, so a stale handle in an old buffer names no
// open BLOB rather than another one.
class TOpenBlobs {
public:
    static constexpr int kMaxOpen = 64;

    struct Blob {
        std::int32_t Handle = 0;
        std::uint16_t Offset = 0;  // of the field's null flag in the record buffer
        std::unique_ptr<TBlobBuffer> Buffer;
    };

    // The handle a BLOB reference's first half holds (0: none, a stored offset).
    static std::int32_t HandleOf(std::int32_t firstHalf);

    int Count() const { return static_cast<int>(blobs_.size()); }
    bool Full() const { return blobs_.size() >= kMaxOpen; }
    // nullptr for a handle no open BLOB has.
    Blob* Find(std::int32_t handle);
    const Blob* Find(std::int32_t handle) const;
    // The open BLOB a reference's first half names; nullptr when none.
    Blob* NamedBy(std::int32_t firstHalf) { return Find(HandleOf(firstHalf)); }
    const Blob* NamedBy(std::int32_t firstHalf) const { return Find(HandleOf(firstHalf)); }
    // Keeps a loaded buffer for the field at offset under a new handle, which it answers.
    std::int32_t Add(std::uint16_t offset, std::unique_ptr<TBlobBuffer> buffer);
    void Drop(std::int32_t handle);
    // All, or only those to be freed after posting; the newest first.
    void Free(bool all);

    // In the order they were opened.
    auto begin() const { return blobs_.begin(); }
    auto end() const { return blobs_.end(); }

private:
    std::int32_t NewHandle();

    std::vector<Blob> blobs_;
    std::int32_t lastHandle_ = 0;
};

}  // namespace koralind::engine

// The open BLOBs of a cursor and their handles.

#include "engine/cursor/open_blobs.h"

#include <limits>

#include "engine/format/data_header.h"

namespace koralind::engine {

std::int32_t TOpenBlobs::HandleOf(std::int32_t firstHalf) {
    // The smallest 32-bit value has no positive counterpart, so negating it would overflow; it
    // counts as no handle. -5 gives handle 5, while 1200 gives 0.
    if (firstHalf >= 0 || firstHalf == std::numeric_limits<std::int32_t>::min()) return 0;
    return -firstHalf;
}

TOpenBlobs::Blob* TOpenBlobs::Find(std::int32_t handle) {
    // HandleOf's 0 ends here, so NamedBy answers nullptr for a stored offset without a search.
    if (handle <= 0) return nullptr;
    for (Blob& blob : blobs_)
        if (blob.Handle == handle) return &blob;
    return nullptr;
}

const TOpenBlobs::Blob* TOpenBlobs::Find(std::int32_t handle) const {
    return const_cast<TOpenBlobs*>(this)->Find(handle);
}

std::int32_t TOpenBlobs::NewHandle() {
    // Ids still held by an open BLOB are passed over.
    do {
        lastHandle_ = NextLogicalId(lastHandle_);
    } while (Find(lastHandle_) != nullptr);
    return lastHandle_;
}

std::int32_t TOpenBlobs::Add(std::uint16_t offset, std::unique_ptr<TBlobBuffer> buffer) {
    const std::int32_t handle = NewHandle();
    blobs_.push_back(Blob{handle, offset, std::move(buffer)});
    return handle;
}

void TOpenBlobs::Drop(std::int32_t handle) {
    std::erase_if(blobs_, [handle](const Blob& blob) { return blob.Handle == handle; });
}

void TOpenBlobs::Free(bool all) {
    // Walking backwards, erase answers the position after the removed element, already visited,
    // and the next decrement reaches the older neighbour.
    for (auto blob = blobs_.end(); blob != blobs_.begin();) {
        --blob;
        if (all || blob->Buffer->FreeAfterPost()) blob = blobs_.erase(blob);
    }
}

}  // namespace koralind::engine

#pragma once

#include <cstdint>
#include <span>

namespace koralind::engine {

// A part of a write, from its offset into the write's bytes on.
struct TWriteSpan {
    std::int64_t At = 0;
    std::int64_t Count = 0;
};

// Told of every write and truncation a file handler is asked for while a write-back is being
// journaled, before any of them reaches the file. A write the capture keeps is made later, by
// the capture's owner; one it does not keep is made by the handler at once. A truncation is
// always kept. The capture may read the file meanwhile: the handler puts its position back.
//
// changed, when the writer knows it, lists the only parts of the write whose bytes may differ
// from what the file holds (in ascending order, not overlapping): every other byte puts back
// what is there, so no copy of its old value is needed to undo the write. nullptr: any byte
// may change.
class TWriteCapture {
public:
    virtual ~TWriteCapture() = default;
    virtual bool KeepWrite(std::int64_t offset, const std::uint8_t* bytes, std::int64_t count,
                           const std::span<const TWriteSpan>* changed) = 0;
    virtual void KeepTruncate(std::int64_t size) = 0;
};

}  // namespace koralind::engine

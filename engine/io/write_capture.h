#pragma once

#include <cstdint>

namespace koralind::engine {

// Told of every write and truncation a file handler is asked for while a write-back is being
// journaled, before any of them reaches the file. A write the capture keeps is made later, by
// the capture's owner; one it does not keep is made by the handler at once. A truncation is
// always kept. The capture may read the file meanwhile: the handler puts its position back.
class TWriteCapture {
public:
    virtual ~TWriteCapture() = default;
    virtual bool KeepWrite(std::int64_t offset, const std::uint8_t* bytes, std::int64_t count) = 0;
    virtual void KeepTruncate(std::int64_t size) = 0;
};

}  // namespace koralind::engine

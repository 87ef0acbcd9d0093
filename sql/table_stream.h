#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/stream.h"

namespace koralind::engine {
class TDataCursor;
}

namespace koralind::sql {

enum TOSTRELTableStreamMode : std::uint8_t { msRead, msWrite };

// The whole contents of an in-memory table as one byte stream: the table image, an int32
// little-endian length and the bytes of the data file, the same for the index file and, when
// the table has BLOB fields, for the BLOB file. A table on disk has an empty image that accepts
// nothing.
//
// msRead: the image of the table's contents when the stream was made. msWrite: an image that
// starts empty and, when the stream finishes, replaces the table's contents (an empty image
// empties the table) and leaves the cursor without range or filters before the first record.
// Positions are 32-bit, as the image's lengths are.
class TOSTRELTableStream : public platform::TStream {
public:
    TOSTRELTableStream(engine::TDataCursor& cursor, TOSTRELTableStreamMode mode);
    // Finishes the stream when Finish has not; a failure then goes to the application's
    // exception handler.
    ~TOSTRELTableStream() override;
    TOSTRELTableStream(const TOSTRELTableStream&) = delete;
    TOSTRELTableStream& operator=(const TOSTRELTableStream&) = delete;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    // "Invalid stream position" before the start or beyond 32 bits.
    std::size_t Seek(std::int64_t offset, platform::TSeekOrigin origin) override;
    std::size_t Size() override;
    // Cuts the image at the position.
    void Truncate();
    // msWrite: the engine takes the image written, raising (the table then as it was) for an
    // image whose parts do not fit; msRead: the image is let go. Once only.
    void Finish();

private:
    engine::TDataCursor& cursor_;
    TOSTRELTableStreamMode mode_;
    std::int64_t position_ = 0;
    bool finished_ = false;
};

}  // namespace koralind::sql

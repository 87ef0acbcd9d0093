/*
 * Turns the cursor's load and save calls into a seekable stream. The constructor opens a load or a
 * save on the cursor, Read, Write and Seek work on a position kept here while the bytes stay with
 * the cursor, and Finish closes with the call that matches the mode. The cursor is held by
 * reference and must outlive the stream.
 */
#include "sql/table_stream.h"

#include <exception>
#include <limits>

#include "engine/cursor/data_cursor.h"
#include "platform/class_info.h"
#include "platform/exception_handler.h"

namespace koralind::sql {

namespace {

constexpr std::int64_t kLargestPosition = std::numeric_limits<std::int32_t>::max();

}  // namespace

TOSTRELTableStream::TOSTRELTableStream(engine::TDataCursor& cursor, TOSTRELTableStreamMode mode)
    : cursor_(cursor), mode_(mode) {
    if (mode_ == msWrite) {
        cursor_.BeginLoadFromStream();
        // position_ is still 0 here, so this cuts the image to nothing.
        Truncate();
    } else {
        cursor_.BeginSaveToStream();
    }
}

const platform::TClassInfo& TOSTRELTableStream::StaticClassInfo() {
    static const platform::TClassInfo info("TOSTRELTableStream", &TStream::StaticClassInfo(), {});
    return info;
}

TOSTRELTableStream::~TOSTRELTableStream() {
    if (finished_) return;
    platform::RunCleanUp([this] { Finish(); });
}

void TOSTRELTableStream::Finish() {
    if (finished_) return;
    // Set before the engine call, so that when that call raises, the destructor does not make it a
    // second time.
    finished_ = true;
    if (mode_ == msWrite) {
        cursor_.EndLoadFromStream();
    } else {
        cursor_.EndSaveToStream();
    }
}

std::size_t TOSTRELTableStream::Read(void* buffer, std::size_t count) {
    const std::int64_t left = cursor_.GetTableStreamSize() - position_;
    if (left <= 0 || count == 0) return 0;
    const std::int64_t wanted =
        count < static_cast<std::size_t>(left) ? static_cast<std::int64_t>(count) : left;
    const std::int64_t copied = cursor_.ReadTableStream(buffer, position_, wanted);
    position_ += copied;
    return static_cast<std::size_t>(copied);
}

std::size_t TOSTRELTableStream::Write(const void* buffer, std::size_t count) {
    // A zero-length write cuts the image, which is how Truncate works, so an empty write must not
    // reach the cursor from here.
    if (count == 0) return 0;
    // All or nothing: at position 2147483640 a count of 8 exceeds the 7 that are left, so no byte
    // is written.
    if (static_cast<std::uint64_t>(count) >
        static_cast<std::uint64_t>(kLargestPosition - position_))
        return 0;
    const std::int64_t written =
        cursor_.WriteTableStream(buffer, position_, static_cast<std::int64_t>(count));
    position_ += written;
    return static_cast<std::size_t>(written);
}

std::size_t TOSTRELTableStream::Size() {
    return static_cast<std::size_t>(cursor_.GetTableStreamSize());
}

std::size_t TOSTRELTableStream::Seek(std::int64_t offset, platform::TSeekOrigin origin) {
    const std::size_t target =
        SeekTarget(static_cast<std::size_t>(position_), Size(), offset, origin);
    if (target > static_cast<std::size_t>(kLargestPosition))
        throw platform::EStreamError("Invalid stream position");
    position_ = static_cast<std::int64_t>(target);
    return target;
}

void TOSTRELTableStream::Truncate() {
    cursor_.WriteTableStream(nullptr, position_, 0);
}

}  // namespace koralind::sql

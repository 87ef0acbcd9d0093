#include "sql/blob_stream.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/cursor/data_cursor.h"
#include "platform/class_info.h"
#include "platform/db/blob_fields.h"
#include "platform/exception_handler.h"
#include "platform/object.h"
#include "sql/dataset.h"

namespace koralind::sql {

using namespace platform::db;

namespace {

// Positions and counts reach the engine as 32-bit values.
constexpr std::int64_t kLargestPosition = std::numeric_limits<std::int32_t>::max();

}  // namespace

TOSTRELBlobStream::TOSTRELBlobStream(TField& field, TBlobStreamMode mode)
    : field_(platform::CheckedCast<TBlobField>(field)),
      dataSet_(platform::CheckedCast<TOSTRELDataSet>(*field.DataSet())),
      fieldNo_(static_cast<std::uint16_t>(field.FieldNo())),
      mode_(mode) {
    record_ = dataSet_.CurrentStateBuffer();
    if (record_ == nullptr) return;
    if (!field_.Modified()) {
        if (mode != bmRead) {
            if (field_.ReadOnly()) DatabaseErrorFmt(SFieldReadOnly, {field_.DisplayName()});
            if (dataSet_.State() != dsEdit && dataSet_.State() != dsInsert) {
                DatabaseError(SNotEditing, &dataSet_);
            }
        }
        // A value being written is finished by the post that stores it: the post puts the
        // stored reference back into the record, after which nothing could close it any more.
        const bool freeAfterPost = mode != bmRead;
        engine::Check(dataSet_.Handle()->OpenBlob(fieldNo_, record_, freeAfterPost, false, mode));
    }
    opened_ = true;
    if (mode == bmWrite) Truncate();
}

const platform::TClassInfo& TOSTRELBlobStream::StaticClassInfo() {
    static const platform::TClassInfo info("TOSTRELBlobStream", &TStream::StaticClassInfo(), {});
    return info;
}

TOSTRELBlobStream::~TOSTRELBlobStream() {
    if (!opened_) return;
    platform::RunCleanUp([this] {
        if (!field_.Modified()) dataSet_.Handle()->CloseBlob(fieldNo_, record_, false);
        if (written_) dataSet_.DataEvent(deFieldChange, {&field_, 0});
    });
}

std::size_t TOSTRELBlobStream::Read(void* buffer, std::size_t count) {
    if (!opened_) return 0;
    count = std::min<std::size_t>(count, static_cast<std::size_t>(kLargestPosition));
    std::int32_t delivered = 0;
    const int result = dataSet_.Handle()->ReadBlob(fieldNo_, record_, false, delivered,
                                                   static_cast<std::int32_t>(count), buffer,
                                                   static_cast<std::int32_t>(position_));
    if (result == engine::errInvalidBlobOffset) return 0;
    if (result != 0 && result != engine::errEndOfBlob) engine::DbiError(result);
    position_ += delivered;
    return static_cast<std::size_t>(delivered);
}

std::size_t TOSTRELBlobStream::Write(const void* buffer, std::size_t count) {
    if (!opened_ || mode_ == bmRead) return 0;
    if (count > static_cast<std::size_t>(kLargestPosition - position_))
        throw platform::EWriteError();
    engine::Check(dataSet_.Handle()->WriteBlob(fieldNo_, record_, false,
                                               static_cast<std::int32_t>(count), buffer,
                                               static_cast<std::int32_t>(position_)));
    position_ += static_cast<std::int64_t>(count);
    MarkWritten();
    return count;
}

// The field counts as modified from the first change on, not only once the stream is gone: a
// second stream made meanwhile then shares the open value instead of opening the stored one.
void TOSTRELBlobStream::MarkWritten() {
    written_ = true;
    field_.SetModified(true);
}

std::int32_t TOSTRELBlobStream::BlobSize() const {
    if (!opened_) return 0;
    std::int32_t size = 0;
    engine::Check(dataSet_.Handle()->GetBlobSize(fieldNo_, record_, false, size));
    return size;
}

// A position before the start would reach the engine as a huge offset, one beyond 32 bits as a
// wrapped one: both are refused and the position stays.
std::size_t TOSTRELBlobStream::Seek(std::int64_t offset, platform::TSeekOrigin origin) {
    const std::size_t size =
        origin == platform::TSeekOrigin::soEnd ? static_cast<std::size_t>(BlobSize()) : 0;
    const std::size_t target =
        SeekTarget(static_cast<std::size_t>(position_), size, offset, origin);
    if (target > static_cast<std::size_t>(kLargestPosition))
        throw platform::EStreamError("Invalid stream position");
    position_ = static_cast<std::int64_t>(target);
    return target;
}

void TOSTRELBlobStream::Truncate() {
    if (!opened_) return;
    if (mode_ == bmRead) throw platform::EWriteError();
    engine::Check(dataSet_.Handle()->TruncateBlob(fieldNo_, record_, false,
                                                  static_cast<std::int32_t>(position_)));
    MarkWritten();
}

}  // namespace koralind::sql

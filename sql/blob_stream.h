#pragma once

#include <cstdint>

#include "platform/db/db_types.h"
#include "platform/stream.h"

namespace koralind::platform::db {
class TBlobField;
class TField;
}  // namespace koralind::platform::db

namespace koralind::sql {

class TOSTRELDataSet;

// The value of one BLOB field of the record a dataset's state selects, as a stream. The BLOB is
// one the dataset's cursor holds open in that record buffer; the stream owns no data.
//
// A stream opened for writing leaves the field modified and its BLOB open in the record, where
// posting or cancelling the record finishes it; a stream that only read closes the BLOB again.
// A stream must therefore be destroyed before its record is posted or cancelled.
class TOSTRELBlobStream : public platform::TStream {
public:
    // The field must be a BLOB field of a TOSTRELDataSet. Writing needs dsEdit or dsInsert and a
    // field that is not read-only; bmWrite starts from an empty value. Without a record (an
    // empty dataset) the stream moves nothing.
    TOSTRELBlobStream(platform::db::TField& field, platform::db::TBlobStreamMode mode);
    ~TOSTRELBlobStream() override;
    TOSTRELBlobStream(const TOSTRELBlobStream&) = delete;
    TOSTRELBlobStream& operator=(const TOSTRELBlobStream&) = delete;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::size_t Read(void* buffer, std::size_t count) override;
    // Nothing is written through a stream made for reading (WriteBuffer: "Stream write error");
    // a write the engine refuses raises its error.
    std::size_t Write(const void* buffer, std::size_t count) override;
    // The position may lie beyond the value's end, not before its start nor beyond 32 bits
    // ("Invalid stream position", the position unchanged).
    std::size_t Seek(std::int64_t offset, platform::TSeekOrigin origin) override;
    // Cuts the value at the position; "Stream write error" on a stream made for reading.
    void Truncate();

private:
    std::int32_t BlobSize() const;
    void MarkWritten();

    platform::db::TBlobField& field_;
    TOSTRELDataSet& dataSet_;
    std::uint16_t fieldNo_;
    platform::db::TBlobStreamMode mode_;
    std::uint8_t* record_ = nullptr;
    std::int64_t position_ = 0;
    bool opened_ = false;
    bool written_ = false;
};

}  // namespace koralind::sql

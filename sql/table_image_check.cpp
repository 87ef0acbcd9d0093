/*
 * Splits an image into its length-prefixed parts, decodes the data header and field descriptors
 * held in the first part, and compares them with those of the table's current image. The current
 * image decides how many parts are expected, so it is examined first and the new image is then
 * split by that count. Failures surface in a fixed order: bad lengths, then an unreadable header,
 * then a differing record layout. Both images are only read, and a normal return is the sole sign
 * of success.
 */
#include "sql/table_image_check.h"

#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/format/data_header.h"
#include "engine/format/field_descriptor.h"
#include "platform/db/database_error.h"
#include "sql/table_messages.h"

namespace koralind::sql {

namespace {

constexpr std::size_t kLengthSize = 4;

struct TImagePart {
    std::size_t Offset = 0;  // of the part's bytes, after its length
    std::size_t Length = 0;
};

// The parts of an image; empty when the lengths do not fit it.
std::vector<TImagePart> PartsOf(std::span<const std::uint8_t> image, std::size_t count) {
    std::vector<TImagePart> parts;
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The position never passes the end of the image, so this unsigned subtraction cannot
        // wrap.
        if (image.size() - at < kLengthSize) return {};
        const std::int32_t length = engine::GetI32(image, at);
        at += kLengthSize;
        // Compared with the bytes left rather than added to the position, so a huge length cannot
        // overflow. In a 10-byte image a first length of 6 fits exactly, while 7 is refused.
        if (length < 0 || static_cast<std::size_t>(length) > image.size() - at) return {};
        parts.push_back({at, static_cast<std::size_t>(length)});
        at += static_cast<std::size_t>(length);
    }
    for (; at < image.size(); ++at) {
        if (image[at] != 0) return {};
    }
    return parts;
}

// The number of parts of an image the engine made: two, or three with a BLOB file.
std::size_t PartCount(std::span<const std::uint8_t> image) {
    constexpr std::size_t kWithBlobFile = 3;
    constexpr std::size_t kWithoutBlobFile = 2;
    // An image that cannot be split by three counts as two, even a damaged one, so the caller
    // still has to test its own split.
    return PartsOf(image, kWithBlobFile).empty() ? kWithoutBlobFile : kWithBlobFile;
}

struct TDataLayout {
    engine::TDataHeader Header;
    std::vector<engine::TFieldDescriptor> Fields;
};

// On false the header may already be filled while the fields are not, so the layout is usable only
// after true.
bool ReadLayout(std::span<const std::uint8_t> data, TDataLayout& layout) {
    if (data.size() < engine::kDataHeaderSize) return false;
    layout.Header = engine::DecodeDataHeader(data);
    if (layout.Header.Version != engine::kDataFileVersion || layout.Header.FieldCount == 0)
        return false;
    const std::size_t areaSize = engine::DescriptorAreaSize(layout.Header.FieldCount);
    if (data.size() - engine::kDataHeaderSize < areaSize) return false;
    std::vector<std::uint8_t> area(data.begin() + engine::kDataHeaderSize,
                                   data.begin() + engine::kDataHeaderSize + areaSize);
    // Works on the copied area, which leaves the image as it was, and has to come before decoding.
    if (layout.Header.Encrypted) engine::UnscrambleDescriptorArea(area, layout.Header.EngineStamp);
    layout.Fields = engine::DecodeDescriptorArea(area);
    return true;
}

// Compares what places and types a value in the record. Names, defaults and the required flag are
// left out, so a renamed field still matches.
bool SameRecordLayout(const engine::TFieldDescriptor& a, const engine::TFieldDescriptor& b) {
    return a.FieldNumber == b.FieldNumber && a.FieldType == b.FieldType && a.SubType == b.SubType &&
           a.Size == b.Size && a.Decimals == b.Decimals && a.StoredSize == b.StoredSize &&
           a.Offset == b.Offset;
}

// Fields are paired by position; the equal counts checked first keep the second index in range.
bool SameLayout(const TDataLayout& a, const TDataLayout& b) {
    if (a.Header.RecordSize != b.Header.RecordSize || a.Header.Encrypted != b.Header.Encrypted ||
        a.Header.BlobFieldCount != b.Header.BlobFieldCount || a.Fields.size() != b.Fields.size())
        return false;
    for (std::size_t i = 0; i < a.Fields.size(); ++i) {
        if (!SameRecordLayout(a.Fields[i], b.Fields[i])) return false;
    }
    return true;
}

}  // namespace

void CheckTableImage(std::span<const std::uint8_t> image, std::span<const std::uint8_t> current,
                     const std::string& tableName) {
    if (image.empty()) return;
    const std::size_t count = PartCount(current);
    const std::vector<TImagePart> parts = PartsOf(image, count);
    if (parts.empty()) engine::RaiseEngineError(engine::errInvalidMemoryTableLength, tableName);
    const std::vector<TImagePart> own = PartsOf(current, count);
    TDataLayout wanted;
    TDataLayout table;
    if (!ReadLayout(image.subspan(parts[0].Offset, parts[0].Length), wanted))
        engine::RaiseEngineError(engine::errHeaderCorrupt, tableName);
    // A current image that cannot be read is reported as incompatible too, since there is nothing
    // to compare with.
    if (own.empty() || !ReadLayout(current.subspan(own[0].Offset, own[0].Length), table) ||
        !SameLayout(wanted, table))
        platform::db::DatabaseError(SIncompatibleTables);
}

}  // namespace koralind::sql

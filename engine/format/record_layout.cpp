/*
 * Computes where fields lie in a record and records in the data file, and reads and writes string
 * values and null flags in a record image. ComputeRecordSize and AssignFieldOffsets walk the
 * fields in the same order with the same step, so sizes and offsets agree. Scrambling takes its
 * seed from the current engine settings.
 */
#include "engine/format/record_layout.h"

#include <algorithm>
#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/base/engine_settings.h"
#include "engine/format/data_header.h"
#include "engine/format/scrambler.h"
#include "platform/utf8.h"

namespace koralind::engine {
namespace {

std::span<std::uint8_t> ValueBytes(std::span<std::uint8_t> record, const TFieldDescriptor& field) {
    CheckByteRange(record.size(), field.Offset, 1u + field.StoredSize);
    return record.subspan(field.Offset + 1u, field.StoredSize);
}

}  // namespace

std::uint32_t ComputeRecordSize(std::span<const TFieldDescriptor> fields) {
    // Two placed fields of stored sizes 4 and 11 give 9 + 5 + 12 = 26.
    std::uint32_t size = kFirstFieldOffset;
    for (const TFieldDescriptor& field : fields)
        if (HasRecordPlace(field)) size += field.StoredSize + 1u;
    return size;
}

std::uint32_t ExpectedFieldOffset(const TFieldDescriptor& field, std::uint32_t runningOffset) {
    if (IsAutoIncField(field)) return kRecordIdOffset;
    if (field.Calculated) return field.Offset;
    return runningOffset;
}

void AssignFieldOffsets(std::span<TFieldDescriptor> fields) {
    std::uint32_t running = kFirstFieldOffset;
    for (TFieldDescriptor& field : fields) {
        // The narrowing wraps offsets above 65,535, so the total from ComputeRecordSize has to be
        // within kMaxRecordSize.
        field.Offset = static_cast<std::uint16_t>(ExpectedFieldOffset(field, running));
        if (HasRecordPlace(field)) running += field.StoredSize + 1u;
    }
}

std::uint64_t DataAreaOffset(std::size_t fieldCount) {
    return kDataHeaderSize + static_cast<std::uint64_t>(DescriptorAreaSize(fieldCount));
}

std::uint64_t RecordFileOffset(std::size_t fieldCount, std::uint16_t recordSize,
                               std::int32_t recordNumber) {
    // Records count from 1: number 3 at 26 bytes each starts 52 bytes into the data area.
    return DataAreaOffset(fieldCount) +
           static_cast<std::uint64_t>(recordNumber - std::int64_t{1}) * recordSize;
}

std::uint64_t DataFileSize(std::size_t fieldCount, std::uint16_t recordSize,
                           std::int32_t nextRecord) {
    // nextRecord is the first unused number, so its start is the end of the file; 1 means no
    // records.
    return RecordFileOffset(fieldCount, recordSize, nextRecord);
}

bool CanAppendRecord(std::int32_t number, std::uint16_t recordSize) {
    const std::int64_t n = number;
    // Records of 100 bytes stop at number 20,000,000 by the byte limit, records of 10 bytes at
    // 99,999,999 by the number limit.
    return n >= 1 && n + 1 <= kRecordNumberLimit && n * recordSize <= kDataBytesLimit;
}

void ScrambleRecordImage(std::span<std::uint8_t> image) {
    ScrambleBuffer(image.data(), static_cast<std::uint32_t>(image.size()),
                   CurrentEngineSettings().dataSeed);
}

void UnscrambleRecordImage(std::span<std::uint8_t> image) {
    UnscrambleBuffer(image.data(), static_cast<std::uint32_t>(image.size()),
                     CurrentEngineSettings().dataSeed);
}

void PutStringValue(std::span<std::uint8_t> record, const TFieldDescriptor& field,
                    std::string_view text) {
    std::span<std::uint8_t> value = ValueBytes(record, field);
    const std::size_t room = value.empty() ? 0 : value.size() - 1;  // the terminator's byte
    const std::size_t length =
        platform::Utf8PrefixLength(text, std::min<std::size_t>(room, field.Size));
    // The text must not point into this field's value, which is zeroed before the copy.
    std::fill(value.begin(), value.end(), 0);
    std::copy_n(text.begin(), length, value.begin());
    // Judged by the cut length, so a text whose first character does not fit becomes null too.
    record[field.Offset] = length == 0 ? kNullFlag : kValueFlag;
}

std::string GetStringValue(std::span<const std::uint8_t> record, const TFieldDescriptor& field) {
    if (IsFieldNull(record, field)) return {};
    CheckByteRange(record.size(), field.Offset, 1u + field.StoredSize);
    const auto* first = reinterpret_cast<const char*>(record.data() + field.Offset + 1);
    return std::string(first, strnlen(first, field.StoredSize));
}

bool IsFieldNull(std::span<const std::uint8_t> record, const TFieldDescriptor& field) {
    // These have no flag: the byte at their offset is part of the record id and could be 0.
    if (IsAutoIncField(field)) return false;
    return GetU8(record, field.Offset) == kNullFlag;
}

}  // namespace koralind::engine

#pragma once

// The record image, which is also the record buffer every cursor and the SQL layer pass around,
// and the places of records in the data file.
//
//   offset size  meaning
//        0    1  status: 0 active, 1 deleted
//        1    4  the record's own number; while deleted, the next deleted record (0 at the end)
//        5    4  logical record id, given by the auto-increment counter when the record was added
//        9  ...  per field with a place, in field order: null flag (0 null, 1 value present) and
//                the value in the field's stored size
//
// The file holds the header, the descriptors, then records 1..N-1 back to back.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/format/field_descriptor.h"

namespace koralind::engine {

// Frozen by the format.
inline constexpr std::size_t kRecordStatusOffset = 0;
inline constexpr std::size_t kRecordNumberOffset = kRecordStatusOffset + 1;
inline constexpr std::size_t kRecordIdOffset = kRecordNumberOffset + 4;
inline constexpr std::size_t kFirstFieldOffset = kRecordIdOffset + 4;
inline constexpr std::uint8_t kRecordActive = 0;
inline constexpr std::uint8_t kRecordDeleted = 1;
inline constexpr std::uint8_t kNullFlag = 0;
inline constexpr std::uint8_t kValueFlag = 1;

inline constexpr std::uint32_t kMaxRecordSize = 65'535;
// A record can be added at the end while its number + 1 stays within kRecordNumberLimit and
// its number × the record size within kDataBytesLimit.
inline constexpr std::int64_t kRecordNumberLimit = 100'000'000;
inline constexpr std::int64_t kDataBytesLimit = 2'000'000'000;

// 9 plus stored size + 1 for every field with a place in the record. May exceed kMaxRecordSize:
// the caller refuses that with errRecordSizeExceeded.
std::uint32_t ComputeRecordSize(std::span<const TFieldDescriptor> fields);
// The offset each field's null flag must have: 5 for auto-increment fields, else the running
// offset from 9. Calculated fields keep theirs: they lie beyond the stored record.
std::uint32_t ExpectedFieldOffset(const TFieldDescriptor& field, std::uint32_t runningOffset);
void AssignFieldOffsets(std::span<TFieldDescriptor> fields);

// File positions, in 64 bits.
std::uint64_t DataAreaOffset(std::size_t fieldCount);
std::uint64_t RecordFileOffset(std::size_t fieldCount, std::uint16_t recordSize,
                               std::int32_t recordNumber);
std::uint64_t DataFileSize(std::size_t fieldCount, std::uint16_t recordSize,
                           std::int32_t nextRecord);
// Whether record number may be added at the end of the file (else errTableFull).
bool CanAppendRecord(std::int32_t number, std::uint16_t recordSize);

// Record images of scrambled tables are scrambled one record at a time with the data seed.
void ScrambleRecordImage(std::span<std::uint8_t> image);
void UnscrambleRecordImage(std::span<std::uint8_t> image);

// A string field's value: the text cut to the declared size at a character boundary, a zero
// terminator and zero fill. An empty text is stored as null.
void PutStringValue(std::span<std::uint8_t> record, const TFieldDescriptor& field,
                    std::string_view text);
// The text up to its terminator; empty when the field is null.
std::string GetStringValue(std::span<const std::uint8_t> record, const TFieldDescriptor& field);
bool IsFieldNull(std::span<const std::uint8_t> record, const TFieldDescriptor& field);

}  // namespace koralind::engine

#pragma once

// The table formats older than version 4 (1.00, 1.02, 1.04 and 1.08), as far as the upgrade
// reads them, and their conversion to the current format. Layout tables atop
// old_table_format.cpp. Nothing here touches a file: the upgrade (table_upgrade.h) reads the
// bytes, hands them over and writes what comes back. Conversions that can refuse return 0 or the
// negated engine code and leave the caller to raise it with the file's name.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/format/data_header.h"
#include "engine/format/field_descriptor.h"
#include "engine/format/index_format.h"
#include "engine/format/index_header.h"

namespace koralind::engine {

// Frozen by the old formats.
inline constexpr std::uint8_t kLastOldFormatVersion = 3;
// Versions 0..2 describe a field in 265 bytes, version 3 in the current 768.
inline constexpr std::size_t kOldFieldDescriptorSize = 265;
// Version 3 index files already have the current header page; 0..2 have this smaller one.
inline constexpr std::size_t kOldIndexHeaderSize = 2560;
inline constexpr std::size_t kOldIndexDescriptorSize = 76;
inline constexpr int kOldIndexSlots = (kOldIndexHeaderSize - 14) / kOldIndexDescriptorSize;
// An old BLOB reference: the null flag and the offset of the first block, without a BLOB id.
inline constexpr std::size_t kOldBlobSlotSize = 1 + 4;
// What a BLOB reference grows by: the BLOB id.
inline constexpr std::size_t kBlobIdSize = 4;

inline bool IsOldFormatVersion(std::uint8_t version) {
    return version <= kLastOldFormatVersion;
}
// Whether the index file of a table of that version has the current 4096-byte header page.
inline bool HasCurrentIndexHeader(std::uint8_t version) {
    return version == kLastOldFormatVersion;
}
std::size_t OldFieldDescriptorSize(std::uint8_t version);
std::size_t OldDescriptorAreaSize(std::uint8_t version, std::size_t fieldCount);

// One stored field's move from its place in the old record to its place in the new one. Length
// counts the null flag: stored size + 1, or the 5 old bytes of a BLOB reference.
struct TFieldMove {
    std::uint16_t OldOffset = 0;
    std::uint16_t NewOffset = 0;
    std::uint16_t Length = 0;
    bool Blob = false;
};

// The old table's fields as current descriptors, and how its records turn into current ones.
struct TOldTableLayout {
    std::vector<TFieldDescriptor> Fields;
    std::vector<TFieldMove> Moves;  // in field order; auto-increment fields have none
    std::uint16_t OldRecordSize = 0;
    std::uint16_t NewRecordSize = 0;
    std::uint16_t BlobFieldCount = 0;
};

// area holds the plain (unscrambled) old descriptors of the old header's field count. The new
// descriptors copy number, names, type, subtype, sizes, decimals, required flag and value texts;
// stored sizes and record offsets are computed anew. Refuses 9477 when the grown record would
// exceed 65,535 bytes and 8961 when a field's old place lies outside the old record or the
// header's BLOB field count is not the number of BLOB fields.
int ConvertOldDescriptors(std::span<const std::uint8_t> area, const TDataHeader& oldHeader,
                          TOldTableLayout& layout);

// The upgraded header image: the old one with version 4, the new record size, the last BLOB id
// given to the converted records and the engine stamp; every other byte kept. Refuses 8961 when
// the records would need BLOB ids beyond the largest.
int ConvertOldHeaderImage(std::span<const std::uint8_t> oldImage, const TOldTableLayout& layout,
                          std::array<std::uint8_t, kDataHeaderSize>& newImage);

// The BLOB id of the k-th BLOB field (from 1) of old record e (from 1).
std::int32_t UpgradedBlobId(std::int32_t recordNumber, std::uint16_t blobFieldCount,
                            std::uint16_t k);

// Converts one plain old record image into a new one of layout.NewRecordSize bytes: the 9-byte
// prefix, every stored field copied to its new place, and every BLOB reference followed by its id.
void ConvertOldRecord(const TOldTableLayout& layout, std::int32_t recordNumber,
                      std::span<const std::uint8_t> oldRecord, std::span<std::uint8_t> newRecord);

// Versions 0..2: the new header page built from the plain old one (kOldIndexHeaderSize bytes).
// Refuses 8961 for a secondary index count or a key field count the old header cannot hold and
// 9487 for more secondary indexes than the current header holds.
int ConvertOldIndexHeader(std::span<const std::uint8_t> oldHeader, TIndexHeader& header);
// The secondary index count of a plain old header page, for the progress of its conversion.
int OldSecondaryIndexCount(std::span<const std::uint8_t> oldHeader);

// Version 3 index headers and every old BLOB header differ from the current ones only in their
// version byte; these set it on the plain page.
void StampIndexHeaderVersion(std::span<std::uint8_t> page);
void StampBlobHeaderVersion(std::span<std::uint8_t> page);

// Index header pages, old and current, are scrambled as one unit with the data seed.
void ScrambleIndexHeaderPage(std::span<std::uint8_t> page);
void UnscrambleIndexHeaderPage(std::span<std::uint8_t> page);

}  // namespace koralind::engine

// The table formats before version 4, as far as the upgrade reads them. Little-endian; short
// strings are a length byte plus characters, as in the current formats.
//
// Data file header (127 bytes): the current layout (data_header.cpp) for every byte the upgrade
// reads or changes:
//   offset size  meaning                          upgrade
//        8    1  format version 0..3              becomes 4
//       13    4  next record number N             N - 1 records are converted
//       21    2  record size                      grows by 4 per BLOB field
//       23    2  field count                      read
//       25    2  BLOB field count                 read
//       86    1  scrambled table                  read
//       87   16  password (scrambled characters)  read by the cursor's password check
//      112    4  last BLOB id                     becomes BLOB field count × (N - 1)
//      116    8  engine stamp (0 in old files)    becomes 20800
// Every other byte is carried over unchanged. The field descriptors follow the header, scrambled
// as one buffer in scrambled tables (length cut to its low 16 bits while the stamp is 0).
//
// Field descriptor of versions 0..2 (265 bytes):
//   offset size  meaning
//        0    2  field number
//        2   31  short string [30]: field name
//       33   51  short string [50]: description
//       84    1  type
//       85    1  subtype
//       86    1  declared size
//       87    1  decimals
//       88    2  offset of the field's null-flag byte in the old record
//       90    1  required
//       91    1  not read
//       92   51  short string [50]: minimum
//      143   51  short string [50]: maximum
//      194   51  short string [50]: default
//      245   20  not read
// Version 3 uses the current 768-byte layout; only the fields above are carried over (its record
// offset at 90, required at 92, the value texts at 94, 145 and 196).
//
// Old record: the current 9-byte prefix, then each field at its old offset; a BLOB field holds
// its null flag and the 32-bit offset of its first block (5 bytes instead of the current 9).
//
// Index header page of versions 0..2 (2,560 bytes; the rest of the file is not read):
//   offset size  meaning
//        0    4  change counter
//        4    9  reserved word, version byte and next free page, as in the current page; not
//                carried over (the new file has no tree pages yet)
//       13    1  number of secondary indexes
//       14  76×  index descriptors, the primary first, then the secondary ones
// Index descriptor of versions 0..2 (76 bytes):
//        0   31  short string [30]: name
//       31    1  key length
//       32    1  descending
//       33    1  case-insensitive
//       34    1  unique
//       35    1  number of key fields
//       36   32  16 key field numbers (16-bit)
//       68    4  root page
//       72    4  head of the free-page chain
// Version 3 index header pages and every old BLOB header have the current layouts
// (index_header.cpp, blob_format.cpp) apart from the version byte.
//
// Every offset below is frozen by the old formats.

#include "engine/maint/old_table_format.h"

#include <algorithm>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error_codes.h"
#include "engine/base/engine_settings.h"
#include "engine/format/blob_format.h"
#include "engine/format/data_file_check.h"
#include "engine/format/record_layout.h"
#include "engine/format/scrambler.h"

namespace koralind::engine {
namespace {

// Data header bytes the upgrade changes.
constexpr std::size_t kHeaderVersionAt = 8;
constexpr std::size_t kHeaderRecordSizeAt = 21;
constexpr std::size_t kHeaderLastBlobIdAt = 112;
constexpr std::size_t kHeaderEngineStampAt = 116;

// Field descriptor of versions 0..2.
constexpr std::size_t kOldNumberAt = 0;
constexpr std::size_t kOldNameAt = kOldNumberAt + 2;
constexpr std::size_t kOldDescriptionAt = kOldNameAt + 1 + kFieldNameLength;
constexpr std::size_t kOldTypeAt = kOldDescriptionAt + 1 + kFieldDescriptionLength;
constexpr std::size_t kOldSubTypeAt = kOldTypeAt + 1;
constexpr std::size_t kOldSizeAt = kOldSubTypeAt + 1;
constexpr std::size_t kOldDecimalsAt = kOldSizeAt + 1;
constexpr std::size_t kOldOffsetAt = kOldDecimalsAt + 1;
constexpr std::size_t kOldRequiredAt = kOldOffsetAt + 2;
constexpr std::size_t kOldMinValueAt = kOldRequiredAt + 2;
constexpr std::size_t kOldMaxValueAt = kOldMinValueAt + 1 + kFieldValueTextLength;
constexpr std::size_t kOldDefaultValueAt = kOldMaxValueAt + 1 + kFieldValueTextLength;
constexpr std::size_t kOldUnreadTailAt = kOldDefaultValueAt + 1 + kFieldValueTextLength;
static_assert(kOldTypeAt == 84 && kOldMinValueAt == 92 && kOldDefaultValueAt == 194);
static_assert(kOldUnreadTailAt + 20 == kOldFieldDescriptorSize);

// Index header page of versions 0..2 and its descriptors.
constexpr std::size_t kOldIndexCounterAt = 0;
constexpr std::size_t kOldSecondaryCountAt = 13;
constexpr std::size_t kOldIndexDescriptorsAt = kOldSecondaryCountAt + 1;
constexpr std::size_t kOldIndexNameAt = 0;
constexpr std::size_t kOldKeyLengthAt = kOldIndexNameAt + 1 + kIndexNameLength;
constexpr std::size_t kOldDescendingAt = kOldKeyLengthAt + 1;
constexpr std::size_t kOldCaseInsensitiveAt = kOldDescendingAt + 1;
constexpr std::size_t kOldUniqueAt = kOldCaseInsensitiveAt + 1;
constexpr std::size_t kOldFieldCountAt = kOldUniqueAt + 1;
constexpr std::size_t kOldFieldNumbersAt = kOldFieldCountAt + 1;
constexpr std::size_t kOldRootPageAt = kOldFieldNumbersAt + 2 * kMaxIndexFields;
constexpr std::size_t kOldFreeChainHeadAt = kOldRootPageAt + 4;
static_assert(kOldFieldNumbersAt == 36 && kOldRootPageAt == 68);
static_assert(kOldFreeChainHeadAt + 4 == kOldIndexDescriptorSize);
static_assert(kOldIndexDescriptorsAt + kOldIndexSlots * kOldIndexDescriptorSize <=
              kOldIndexHeaderSize);

// The version byte of a current index header page (index_header.cpp).
constexpr std::size_t kIndexVersionAt = 8;

TFieldDescriptor DecodeOldDescriptor(std::span<const std::uint8_t> block,
                                     std::uint16_t& oldOffset) {
    TFieldDescriptor field;
    field.FieldNumber = GetU16(block, kOldNumberAt);
    field.FieldName = GetShortString(block, kOldNameAt, kFieldNameLength);
    field.Description = GetShortString(block, kOldDescriptionAt, kFieldDescriptionLength);
    field.FieldType = GetU8(block, kOldTypeAt);
    field.SubType = GetU8(block, kOldSubTypeAt);
    field.Size = GetU8(block, kOldSizeAt);
    field.Decimals = GetU8(block, kOldDecimalsAt);
    field.Required = GetU8(block, kOldRequiredAt) != 0;
    field.MinValue = GetShortString(block, kOldMinValueAt, kFieldValueTextLength);
    field.MaxValue = GetShortString(block, kOldMaxValueAt, kFieldValueTextLength);
    field.DefaultValue = GetShortString(block, kOldDefaultValueAt, kFieldValueTextLength);
    oldOffset = GetU16(block, kOldOffsetAt);
    return field;
}

// Version 3: the current layout, of which only the definition itself is carried over.
TFieldDescriptor DecodeVersion3Descriptor(std::span<const std::uint8_t> block,
                                          std::uint16_t& oldOffset) {
    const TFieldDescriptor stored = DecodeFieldDescriptor(block);
    TFieldDescriptor field;
    field.FieldNumber = stored.FieldNumber;
    field.FieldName = stored.FieldName;
    field.Description = stored.Description;
    field.FieldType = stored.FieldType;
    field.SubType = stored.SubType;
    field.Size = stored.Size;
    field.Decimals = stored.Decimals;
    field.Required = stored.Required;
    field.MinValue = stored.MinValue;
    field.MaxValue = stored.MaxValue;
    field.DefaultValue = stored.DefaultValue;
    oldOffset = stored.Offset;
    return field;
}

// Adds the field's move, or refuses a place that does not lie inside the old record.
int AddMove(const TFieldDescriptor& field, std::uint16_t oldOffset, TOldTableLayout& layout) {
    TFieldMove move;
    move.Blob = field.FieldType == fldBlob;
    move.OldOffset = oldOffset;
    move.NewOffset = field.Offset;
    move.Length = static_cast<std::uint16_t>(move.Blob ? kOldBlobSlotSize : field.StoredSize + 1u);
    if (oldOffset < kFirstFieldOffset || oldOffset + move.Length > layout.OldRecordSize)
        return -errHeaderCorrupt;
    layout.Moves.push_back(move);
    return 0;
}

TIndexDescriptor DecodeOldIndexDescriptor(std::span<const std::uint8_t> block) {
    TIndexDescriptor descriptor;
    descriptor.Name = GetShortString(block, kOldIndexNameAt, kIndexNameLength);
    descriptor.KeyLength = GetU8(block, kOldKeyLengthAt);
    descriptor.Descending = GetU8(block, kOldDescendingAt) != 0;
    descriptor.FieldDescending.fill(descriptor.Descending);
    descriptor.CaseInsensitive = GetU8(block, kOldCaseInsensitiveAt) != 0;
    descriptor.Unique = GetU8(block, kOldUniqueAt) != 0;
    descriptor.Compression = icNone;
    descriptor.FieldCount = GetU8(block, kOldFieldCountAt);
    for (int i = 0; i < kMaxIndexFields; ++i)
        descriptor.FieldNumbers[static_cast<std::size_t>(i)] =
            GetU16(block, kOldFieldNumbersAt + 2 * static_cast<std::size_t>(i));
    descriptor.RootPage = GetI32(block, kOldRootPageAt);
    descriptor.FreeChainHead = GetI32(block, kOldFreeChainHeadAt);
    return descriptor;
}

}  // namespace

std::size_t OldFieldDescriptorSize(std::uint8_t version) {
    return version == kLastOldFormatVersion ? kFieldDescriptorSize : kOldFieldDescriptorSize;
}

std::size_t OldDescriptorAreaSize(std::uint8_t version, std::size_t fieldCount) {
    return OldFieldDescriptorSize(version) * fieldCount;
}

int ConvertOldDescriptors(std::span<const std::uint8_t> area, const TDataHeader& oldHeader,
                          TOldTableLayout& layout) {
    const std::size_t size = OldFieldDescriptorSize(oldHeader.Version);
    CheckByteRange(area.size(), 0, size * oldHeader.FieldCount);
    layout = TOldTableLayout{};
    layout.OldRecordSize = oldHeader.RecordSize;
    std::vector<std::uint16_t> oldOffsets;
    for (std::size_t i = 0; i < oldHeader.FieldCount; ++i) {
        const auto block = area.subspan(i * size, size);
        std::uint16_t oldOffset = 0;
        layout.Fields.push_back(oldHeader.Version == kLastOldFormatVersion
                                    ? DecodeVersion3Descriptor(block, oldOffset)
                                    : DecodeOldDescriptor(block, oldOffset));
        SetStoredSize(layout.Fields.back());
        oldOffsets.push_back(oldOffset);
    }
    AssignFieldOffsets(layout.Fields);
    layout.BlobFieldCount = CountBlobFields(layout.Fields);
    if (layout.BlobFieldCount != oldHeader.BlobFieldCount) return -errHeaderCorrupt;
    // The header's record size grows by exactly the BLOB ids; the computed one must agree, or
    // the new descriptors would describe records of another size than the file holds.
    const std::uint32_t grown = oldHeader.RecordSize + kBlobIdSize * layout.BlobFieldCount;
    const std::uint32_t computed = ComputeRecordSize(layout.Fields);
    if (grown > kMaxRecordSize || computed > kMaxRecordSize) return -errRecordSizeExceeded;
    if (computed != grown) return -errHeaderCorrupt;
    layout.NewRecordSize = static_cast<std::uint16_t>(grown);
    for (std::size_t i = 0; i < layout.Fields.size(); ++i) {
        if (!HasRecordPlace(layout.Fields[i])) continue;
        if (const int result = AddMove(layout.Fields[i], oldOffsets[i], layout); result != 0)
            return result;
    }
    return 0;
}

int ConvertOldHeaderImage(std::span<const std::uint8_t> oldImage, const TOldTableLayout& layout,
                          std::array<std::uint8_t, kDataHeaderSize>& newImage) {
    CheckByteRange(oldImage.size(), 0, kDataHeaderSize);
    std::copy_n(oldImage.begin(), kDataHeaderSize, newImage.begin());
    const std::int64_t records = std::max(DecodeDataHeader(oldImage).NextRecord - 1, 0);
    const std::int64_t lastBlobId = records * layout.BlobFieldCount;
    if (lastBlobId > kMaxLogicalId) return -errHeaderCorrupt;
    PutU8(newImage, kHeaderVersionAt, kDataFileVersion);
    PutU16(newImage, kHeaderRecordSizeAt, layout.NewRecordSize);
    PutI32(newImage, kHeaderLastBlobIdAt, static_cast<std::int32_t>(lastBlobId));
    PutI64(newImage, kHeaderEngineStampAt, kEngineStamp);
    return 0;
}

std::int32_t UpgradedBlobId(std::int32_t recordNumber, std::uint16_t blobFieldCount,
                            std::uint16_t k) {
    return (recordNumber - 1) * blobFieldCount + k;
}

void ConvertOldRecord(const TOldTableLayout& layout, std::int32_t recordNumber,
                      std::span<const std::uint8_t> oldRecord, std::span<std::uint8_t> newRecord) {
    CheckByteRange(oldRecord.size(), 0, layout.OldRecordSize);
    CheckByteRange(newRecord.size(), 0, layout.NewRecordSize);
    std::fill_n(newRecord.begin(), layout.NewRecordSize, 0);
    std::copy_n(oldRecord.begin(), kFirstFieldOffset, newRecord.begin());
    std::uint16_t k = 0;
    for (const TFieldMove& move : layout.Moves) {
        std::copy_n(oldRecord.begin() + move.OldOffset, move.Length,
                    newRecord.begin() + move.NewOffset);
        if (!move.Blob) continue;
        PutI32(newRecord, move.NewOffset + kOldBlobSlotSize,
               UpgradedBlobId(recordNumber, layout.BlobFieldCount, ++k));
    }
}

int OldSecondaryIndexCount(std::span<const std::uint8_t> oldHeader) {
    return GetU8(oldHeader, kOldSecondaryCountAt);
}

int ConvertOldIndexHeader(std::span<const std::uint8_t> oldHeader, TIndexHeader& header) {
    CheckByteRange(oldHeader.size(), 0, kOldIndexHeaderSize);
    const int secondary = OldSecondaryIndexCount(oldHeader);
    if (secondary + 1 > kOldIndexSlots) return -errHeaderCorrupt;
    if (secondary > kMaxSecondaryIndexes) return -errIndexLimits;
    // A new file's page: version 4, next free page 4096 (no tree page is carried over) and the
    // "Sys Deleted" slot, which the repair that follows the upgrade rebuilds.
    TIndexHeader built = TIndexHeader::NewFile();
    built.SetChangeCounter(GetI32(oldHeader, kOldIndexCounterAt));
    built.SetSecondaryCount(secondary);
    for (int slot = 0; slot <= secondary; ++slot) {
        const std::size_t at =
            kOldIndexDescriptorsAt + static_cast<std::size_t>(slot) * kOldIndexDescriptorSize;
        const TIndexDescriptor descriptor =
            DecodeOldIndexDescriptor(oldHeader.subspan(at, kOldIndexDescriptorSize));
        if (descriptor.FieldCount > kMaxIndexFields) return -errHeaderCorrupt;
        built.PutDescriptor(slot, descriptor);
    }
    built.SetRecordCount(0);
    header = built;
    return 0;
}

void StampIndexHeaderVersion(std::span<std::uint8_t> page) {
    PutU8(page, kIndexVersionAt, kIndexFileVersion);
}

void StampBlobHeaderVersion(std::span<std::uint8_t> page) {
    PutU8(page, kBlobVersionAt, kBlobFileVersion);
}

void ScrambleIndexHeaderPage(std::span<std::uint8_t> page) {
    ScrambleBuffer(page.data(), static_cast<std::uint32_t>(page.size()),
                   CurrentEngineSettings().dataSeed);
}

void UnscrambleIndexHeaderPage(std::span<std::uint8_t> page) {
    UnscrambleBuffer(page.data(), static_cast<std::uint32_t>(page.size()),
                     CurrentEngineSettings().dataSeed);
}

}  // namespace koralind::engine

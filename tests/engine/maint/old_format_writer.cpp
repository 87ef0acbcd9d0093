// The old table formats, written from their description:
//
// Data file: the 127-byte header (current layout, version byte 0..3, engine stamp 0, last BLOB
// id 0), the descriptors (265 bytes each for versions 0..2, 768 for version 3), the records.
// Scrambled tables scramble the password and description characters with the text seed, the
// descriptor area as one buffer with the data seed (its length cut to the low 16 bits, as every
// writer before the engine stamp did) and each record with the data seed.
//
// Descriptor of versions 0..2 (265 bytes): 0 number (16), 2 name [30], 33 description [50],
// 84 type, 85 subtype, 86 declared size, 87 decimals, 88 offset in the old record (16),
// 90 required, 92 minimum [50], 143 maximum [50], 194 default [50], 245 twenty unread bytes.
// Descriptor of version 3 (768 bytes): the current layout for number, name, description, type,
// subtype, size, decimals, offset (90), required (92) and the value texts (94, 145, 196).
//
// Old record: status, own number, logical id, then each field at its old offset: null flag and
// stored-size value, or for a BLOB the null flag and the 32-bit offset of its first block.
//
// Index file of versions 0..2: a 2,560-byte header (0 change counter, 4 reserved, 8 version,
// 9 next free page, 13 secondary count, 14 descriptors of 76 bytes: 0 name [30], 31 key length,
// 32 descending, 33 case-insensitive, 34 unique, 35 field count, 36 sixteen 16-bit field numbers,
// 68 root page, 72 free-page head), then one page of old tree bytes. Version 3: the current
// 4096-byte header page with version byte 3, then one page. Header pages are scrambled as one
// unit.
//
// BLOB file: the current 512-byte header with the old version byte, blocks in the current layout
// with BLOB id 0; scrambled as the current file is (header as one unit, each block as two).

#include "tests/engine/maint/old_format_writer.h"

#include <algorithm>
#include <span>

#include "engine/base/byte_order.h"
#include "engine/base/engine_settings.h"
#include "engine/base/path_helpers.h"
#include "engine/format/blob_format.h"
#include "engine/format/data_header.h"
#include "engine/format/field_descriptor.h"
#include "engine/format/field_types.h"
#include "engine/format/index_descriptor.h"
#include "engine/format/index_header.h"
#include "engine/format/scrambler.h"
#include "engine/io/file_handler.h"

namespace koralind::engine::upgrade_testing {
namespace {

constexpr std::size_t kOldDescriptorBytes = 265;
constexpr std::size_t kVersion3DescriptorBytes = 768;
constexpr std::size_t kOldIndexHeaderBytes = 2560;
constexpr std::size_t kOldIndexDescriptorBytes = 76;
constexpr std::size_t kPageBytes = 4096;
constexpr std::size_t kRecordPrefix = 9;
constexpr std::size_t kOldBlobSlot = 5;

using Bytes = std::vector<std::uint8_t>;

ScramblerSeed DataSeed() {
    return CurrentEngineSettings().dataSeed;
}

void PutText(Bytes& bytes, std::size_t offset, std::size_t capacity, const std::string& text) {
    const std::size_t length = std::min(text.size(), capacity);
    bytes[offset] = static_cast<std::uint8_t>(length);
    std::copy_n(text.begin(), length, bytes.begin() + static_cast<std::ptrdiff_t>(offset + 1));
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset + 1 + length), capacity - length,
                0);
}

void WriteFile(const std::string& name, bool inMemory, const Bytes& bytes) {
    TFileHandler file;
    file.SetInMemory(inMemory);
    file.SetFileName(name);
    file.CreateFile();
    file.Seek(0, 0);
    file.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    file.Close();
}

void Append(Bytes& to, const Bytes& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// ---- data file --------------------------------------------------------------------------------

std::uint16_t RecordBytes(const OldField& field) {
    if (IsOldAutoInc(field)) return 0;
    return field.Type == fldBlob ? kOldBlobSlot : OldStoredSize(field) + 1;
}

std::vector<std::uint16_t> OldOffsets(const OldTable& table, std::uint16_t& recordSize) {
    std::vector<std::uint16_t> offsets(table.Fields.size(), 5);
    std::uint16_t running = kRecordPrefix;
    for (std::size_t n = 0; n < table.Fields.size(); ++n) {
        const std::size_t i = table.ReverseOffsets ? table.Fields.size() - 1 - n : n;
        if (IsOldAutoInc(table.Fields[i])) continue;
        offsets[i] = running;
        running = static_cast<std::uint16_t>(running + RecordBytes(table.Fields[i]));
    }
    recordSize = running;
    return offsets;
}

Bytes OldDescriptor(const OldField& field, std::uint16_t number, std::uint16_t offset) {
    Bytes block(kOldDescriptorBytes, kUnreadMarker);
    PutU16(block, 0, number);
    PutText(block, 2, 30, field.Name);
    PutText(block, 33, 50, field.Description);
    block[84] = field.Type;
    block[85] = field.SubType;
    block[86] = field.Size;
    block[87] = field.Decimals;
    PutU16(block, 88, offset);
    block[90] = field.Required ? 1 : 0;
    PutText(block, 92, 50, field.MinValue);
    PutText(block, 143, 50, field.MaxValue);
    PutText(block, 194, 50, field.DefaultValue);
    return block;
}

// Every byte the upgrade does not carry over holds the marker: stored size, decimals copy,
// case conversion, calculated and hidden flags, the qualified name, the reserved tail.
Bytes Version3Descriptor(const OldField& field, std::uint16_t number, std::uint16_t offset) {
    Bytes block(kVersion3DescriptorBytes, kUnreadMarker);
    PutU16(block, 0, number);
    PutText(block, 2, 30, field.Name);
    PutText(block, 33, 50, field.Description);
    block[84] = field.Type;
    block[85] = field.SubType;
    block[86] = field.Size;
    block[87] = field.Decimals;
    PutU16(block, 90, offset);
    block[92] = field.Required ? 1 : 0;
    block[93] = 2;  // upper case, which the upgrade resets
    PutText(block, 94, 50, field.MinValue);
    PutText(block, 145, 50, field.MaxValue);
    PutText(block, 196, 50, field.DefaultValue);
    return block;
}

Bytes DescriptorArea(const OldTable& table, const std::vector<std::uint16_t>& offsets) {
    Bytes area;
    for (std::size_t i = 0; i < table.Fields.size(); ++i) {
        const auto number = static_cast<std::uint16_t>(i + 1);
        Append(area, table.Version == 3 ? Version3Descriptor(table.Fields[i], number, offsets[i])
                                        : OldDescriptor(table.Fields[i], number, offsets[i]));
    }
    if (table.Scrambled)
        ScrambleBuffer(area.data(), static_cast<std::uint32_t>(area.size() & 0xFFFF), DataSeed());
    return area;
}

Bytes HeaderImage(const OldTable& table, std::uint16_t recordSize) {
    TDataHeader header;
    header.ChangeCounter = table.ChangeCounter;
    header.BlobBlockSize = table.BlobBlockSize;
    header.Version = table.Version;
    header.FreeHead = table.FreeHead;
    header.NextRecord = static_cast<std::int32_t>(table.Records.size()) + 1;
    header.LastAutoInc = table.LastAutoInc;
    header.RecordSize = recordSize;
    header.FieldCount = static_cast<std::uint16_t>(table.Fields.size());
    header.BlobFieldCount = static_cast<std::uint16_t>(
        std::count_if(table.Fields.begin(), table.Fields.end(),
                      [](const OldField& field) { return field.Type == fldBlob; }));
    header.LastWrite = 45000.5;
    header.Description = table.Description;
    header.Encrypted = table.Scrambled;
    header.Password = table.Scrambled ? table.Password : std::string();
    header.UserMajorVersion = table.UserMajorVersion;
    header.UserMinorVersion = table.UserMinorVersion;
    header.LastBlobId = 0;
    header.EngineStamp = 0;
    Bytes image(kDataHeaderSize);
    EncodeDataHeader(header, image);
    return image;
}

Bytes RecordImage(const OldTable& table, const OldRecord& record, std::int32_t number,
                  const std::vector<std::uint16_t>& offsets, std::uint16_t recordSize,
                  const std::vector<std::int32_t>& firstBlocks) {
    Bytes image(recordSize, 0);
    image[0] = record.Deleted ? 1 : 0;
    PutI32(image, 1, record.Deleted ? record.NextDeleted : number);
    PutI32(image, 5, record.LogicalId);
    std::size_t k = 0;
    for (std::size_t i = 0; i < table.Fields.size(); ++i) {
        const OldField& field = table.Fields[i];
        if (IsOldAutoInc(field)) continue;
        const std::size_t at = offsets[i];
        if (field.Type == fldBlob) {
            const std::int32_t first = firstBlocks[k++];
            image[at] = first != 0 ? 1 : 0;
            PutI32(image, at + 1, first);
            continue;
        }
        const OldValue& value = record.Values.at(i);
        if (!value) continue;
        image[at] = 1;
        std::copy_n(value->begin(), std::min<std::size_t>(value->size(), OldStoredSize(field)),
                    image.begin() + static_cast<std::ptrdiff_t>(at + 1));
    }
    if (table.Scrambled) ScrambleBuffer(image.data(), recordSize, DataSeed());
    return image;
}

// ---- BLOB file --------------------------------------------------------------------------------

class OldBlobWriter {
public:
    OldBlobWriter(std::int32_t blockSize, bool scrambled)
        : blockSize_(blockSize), scrambled_(scrambled), bytes_(kBlobHeaderSize, 0) {}

    // Appends the value's chain; the offset of its first block, 0 for an empty value.
    std::int32_t Add(const Bytes& value) {
        if (value.empty()) return 0;
        const std::int32_t perBlock = BlockDataSize(blockSize_);
        const std::int32_t first = static_cast<std::int32_t>(bytes_.size());
        const auto blocks = static_cast<std::int32_t>(
            BlocksForSize(static_cast<std::int64_t>(value.size()), blockSize_));
        for (std::int32_t b = 0; b < blocks; ++b) {
            const std::int32_t offset = first + b * blockSize_;
            const std::size_t from = static_cast<std::size_t>(b) * perBlock;
            const std::size_t used = std::min<std::size_t>(perBlock, value.size() - from);
            TBlockHeader header;
            header.PreviousBlock = b == 0 ? 0 : offset - blockSize_;
            header.NextBlock = b + 1 < blocks ? offset + blockSize_ : 0;
            header.BytesUsed = static_cast<std::uint16_t>(used);
            header.BlobId = 0;
            header.TotalSize = b == 0 ? static_cast<std::int32_t>(value.size()) : 0;
            Bytes block(static_cast<std::size_t>(blockSize_), 0);
            EncodeBlockHeader(header, block);
            std::copy_n(value.begin() + static_cast<std::ptrdiff_t>(from), used,
                        block.begin() + kBlockHeaderSize);
            if (scrambled_) ScrambleBlockImage(block);
            Append(bytes_, block);
        }
        return first;
    }

    Bytes Finish(std::uint8_t version, std::int32_t changeCounter) {
        Bytes header(kBlobHeaderSize, 0);
        PutI32(header, kBlobChangeCounterAt, changeCounter);
        PutU8(header, kBlobVersionAt, version);
        PutI32(header, kBlobFreeHeadAt, 0);
        PutI32(header, kBlobNextBlockAt, static_cast<std::int32_t>(bytes_.size()));
        if (scrambled_) ScrambleBlobHeader(header);
        std::copy(header.begin(), header.end(), bytes_.begin());
        return bytes_;
    }

private:
    std::int32_t blockSize_;
    bool scrambled_;
    Bytes bytes_;
};

// ---- index file -------------------------------------------------------------------------------

Bytes OldIndexHeader(const OldTable& table) {
    Bytes page(kOldIndexHeaderBytes, 0);
    PutI32(page, 0, table.IndexChangeCounter);
    page[8] = table.Version;
    PutI32(page, 9, static_cast<std::int32_t>(2 * kPageBytes));
    page[13] = static_cast<std::uint8_t>(table.Indexes.empty() ? 0 : table.Indexes.size() - 1);
    for (std::size_t slot = 0; slot < table.Indexes.size(); ++slot) {
        const OldIndex& index = table.Indexes[slot];
        const std::size_t at = 14 + slot * kOldIndexDescriptorBytes;
        PutText(page, at, 30, index.Name);
        page[at + 31] = index.KeyLength;
        page[at + 32] = index.Descending ? 1 : 0;
        page[at + 33] = index.CaseInsensitive ? 1 : 0;
        page[at + 34] = index.Unique ? 1 : 0;
        page[at + 35] = static_cast<std::uint8_t>(index.FieldNumbers.size());
        for (std::size_t f = 0; f < index.FieldNumbers.size() && f < 16; ++f)
            PutU16(page, at + 36 + 2 * f, index.FieldNumbers[f]);
        PutI32(page, at + 68, index.RootPage);
        PutI32(page, at + 72, index.FreeChainHead);
    }
    return page;
}

Bytes Version3IndexHeader(const OldTable& table) {
    TIndexHeader header = TIndexHeader::NewFile();
    header.SetChangeCounter(table.IndexChangeCounter);
    header.SetNextFreePage(static_cast<std::int32_t>(2 * kPageBytes));
    header.SetSecondaryCount(static_cast<int>(table.Indexes.size()) - 1);
    header.SetRecordCount(static_cast<std::int32_t>(table.Records.size()));
    for (std::size_t slot = 0; slot < table.Indexes.size(); ++slot) {
        const OldIndex& index = table.Indexes[slot];
        TIndexDescriptor descriptor;
        descriptor.Name = index.Name;
        descriptor.KeyLength = index.KeyLength;
        descriptor.Descending = index.Descending;
        descriptor.CaseInsensitive = index.CaseInsensitive;
        descriptor.Unique = index.Unique;
        descriptor.FieldCount = static_cast<std::uint8_t>(index.FieldNumbers.size());
        std::copy(index.FieldNumbers.begin(), index.FieldNumbers.end(),
                  descriptor.FieldNumbers.begin());
        descriptor.RootPage = index.RootPage;
        descriptor.FreeChainHead = index.FreeChainHead;
        header.PutDescriptor(static_cast<int>(slot), descriptor);
    }
    Bytes page(header.Image().begin(), header.Image().end());
    page[8] = 3;
    return page;
}

Bytes IndexFile(const OldTable& table) {
    Bytes page = table.Version == 3 ? Version3IndexHeader(table) : OldIndexHeader(table);
    if (table.Scrambled)
        ScrambleBuffer(page.data(), static_cast<std::uint32_t>(page.size()), DataSeed());
    // The old tree, which the upgrade drops: the repair rebuilds every index.
    Append(page, Bytes(kPageBytes, kUnreadMarker));
    return page;
}

}  // namespace

Bytes Text(const std::string& text, std::size_t storedSize) {
    Bytes bytes(storedSize, 0);
    std::copy(text.begin(), text.end(), bytes.begin());
    return bytes;
}

Bytes Blob(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

bool IsOldAutoInc(const OldField& field) {
    return field.Type == fldInteger && field.SubType == fldstAutoInc;
}

std::uint8_t OldStoredSize(const OldField& field) {
    return StoredSizeOf(field.Type, field.Size);
}

WrittenTable WriteOldTable(const OldTable& table, const std::string& dataFileName, bool inMemory) {
    WrittenTable written;
    const std::vector<std::uint16_t> offsets = OldOffsets(table, written.OldRecordSize);
    const std::int32_t blockSize = table.BlobBlockSize == 0 ? 512 : table.BlobBlockSize;
    OldBlobWriter blobs(blockSize, table.Scrambled);
    bool hasBlobs = false;
    for (const OldRecord& record : table.Records) {
        std::vector<std::int32_t>& firstBlocks = written.FirstBlocks.emplace_back();
        for (std::size_t i = 0; i < table.Fields.size(); ++i) {
            if (table.Fields[i].Type != fldBlob) continue;
            const OldValue& value = record.Values.at(i);
            firstBlocks.push_back(blobs.Add(value ? *value : Bytes()));
        }
    }
    for (const OldField& field : table.Fields) hasBlobs = hasBlobs || field.Type == fldBlob;

    Bytes data = HeaderImage(table, written.OldRecordSize);
    Append(data, DescriptorArea(table, offsets));
    for (std::size_t r = 0; r < table.Records.size(); ++r)
        Append(data, RecordImage(table, table.Records[r], static_cast<std::int32_t>(r + 1), offsets,
                                 written.OldRecordSize, written.FirstBlocks[r]));
    WriteFile(dataFileName, inMemory, data);
    WriteFile(ForceFileExt(dataFileName, ".IDX"), inMemory, IndexFile(table));
    if (hasBlobs)
        WriteFile(ForceFileExt(dataFileName, ".BLB"), inMemory,
                  blobs.Finish(table.Version, table.BlobChangeCounter));
    return written;
}

}  // namespace koralind::engine::upgrade_testing

#pragma once

// Writes tables in the formats before version 4 (1.00, 1.02, 1.04, 1.08), plain or scrambled, as
// the upgrade tests need them: we have no files of the old engines and may not use any.
//
// What the writer assumes where the old formats leave a choice: the old BLOB blocks have the
// current block layout and carry BLOB id 0 (the old records knew no ids); bytes 4..12 of an old
// index header are laid out as in the current header page; whatever the upgrade never reads
// (the old index pages, the unread descriptor bytes) is filled with a marker byte, so that a
// conversion that carried any of it over shows.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/base/byte_order.h"

namespace koralind::engine::upgrade_testing {

inline constexpr std::uint8_t kUnreadMarker = 0xEE;

struct OldField {
    std::string Name;
    std::uint8_t Type = 0;
    std::uint8_t SubType = 0;
    std::uint8_t Size = 0;  // declared size
    std::uint8_t Decimals = 0;
    bool Required = false;
    std::string Description;
    std::string MinValue;
    std::string MaxValue;
    std::string DefaultValue;
};

// Values are the stored bytes of the field (its stored size) or null; a BLOB field's value is
// the BLOB's content, null or empty for none. Auto-increment fields take no value.
using OldValue = std::optional<std::vector<std::uint8_t>>;

struct OldRecord {
    bool Deleted = false;
    std::int32_t NextDeleted = 0;  // the free-list link of a deleted record
    std::int32_t LogicalId = 0;
    std::vector<OldValue> Values;  // one per field
};

struct OldIndex {
    std::string Name;  // empty for the primary index
    std::uint8_t KeyLength = 0;
    bool Descending = false;
    bool CaseInsensitive = false;
    bool Unique = false;
    std::vector<std::uint16_t> FieldNumbers;
    std::int32_t RootPage = 0;
    std::int32_t FreeChainHead = 0;
};

struct OldTable {
    std::uint8_t Version = 1;
    bool Scrambled = false;
    std::string Password;
    std::string Description;
    std::int32_t ChangeCounter = 7;
    std::int32_t LastAutoInc = 0;
    std::int32_t FreeHead = 0;
    std::int32_t BlobBlockSize = 0;  // 0 means 512
    std::uint16_t UserMajorVersion = 0;
    std::uint16_t UserMinorVersion = 0;
    std::vector<OldField> Fields;
    std::vector<OldRecord> Records;
    // Lays the fields out in the old record in reverse field order, so that a conversion that
    // assumed the running offsets would move the wrong bytes.
    bool ReverseOffsets = false;
    std::vector<OldIndex> Indexes;  // the primary index first, then the secondary ones
    std::int32_t IndexChangeCounter = 11;
    std::int32_t BlobChangeCounter = 5;
};

// What the writer decided that the tests need to know.
struct WrittenTable {
    std::uint16_t OldRecordSize = 0;
    // Per record, per BLOB field in field order: the offset of the value's first block (0: none).
    std::vector<std::vector<std::int32_t>> FirstBlocks;
};

// Writes the table's ".DAT", ".IDX" and, with BLOB fields, ".BLB" file; dataFileName ends with
// ".DAT".
WrittenTable WriteOldTable(const OldTable& table, const std::string& dataFileName, bool inMemory);

// Stored bytes of test values: an integer in byte order, a text padded with zeros to the stored
// size, and a BLOB value whose bytes follow from the seed.
template <class T>
std::vector<std::uint8_t> Le(T value) {
    std::vector<std::uint8_t> bytes(sizeof(T));
    PutLittleEndian(std::span(bytes), 0, static_cast<std::make_unsigned_t<T>>(value));
    return bytes;
}
std::vector<std::uint8_t> Text(const std::string& text, std::size_t storedSize);
std::vector<std::uint8_t> Blob(std::size_t size, std::uint8_t seed);

// The stored size a field of the old table has (the current rule) and its bytes in the record
// (stored size + 1, or 5 for a BLOB).
std::uint8_t OldStoredSize(const OldField& field);
bool IsOldAutoInc(const OldField& field);

}  // namespace koralind::engine::upgrade_testing

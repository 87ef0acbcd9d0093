#pragma once

// The checks a table definition passes before any file is written. Table creation, restructure,
// optimise and copy, the SQL layer's CREATE TABLE and result tables, and a cursor's own field
// list run them; each check raises at the first fault, with the caller's table name, and leaves
// the definition completed up to that point.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/format/data_header.h"
#include "engine/format/field_descriptor.h"
#include "engine/format/index_descriptor.h"

namespace koralind::engine {

// A restructure may keep the table's counter (-1) or set any value from 0.
inline constexpr std::int32_t kKeepLastAutoInc = -1;
// The name that stands for the primary index in error messages.
inline constexpr std::string_view kPrimaryIndexDisplayName = "Primary";

// A whole table as a caller asks for it: created, restructured into, or copied to.
struct TTableDefinitionRequest {
    std::uint16_t LanguageID = 0;
    std::uint16_t SortID = 0;
    std::uint16_t UserMajorVersion = 0;
    std::uint16_t UserMinorVersion = 0;
    bool Encrypted = false;
    std::string Password;  // required, 1..15 bytes after trimming, when Encrypted
    std::string Description;
    // Wider than the header's 16 bits, so that an out-of-range size is refused, not wrapped.
    std::int32_t BlobBlockSize = kDefaultBlobBlockSize;
    std::vector<TFieldDescriptor> Fields;
    // The primary index first (no key fields: a table without primary index, when
    // AllowNoPrimaryIndex), then the secondary indexes. An empty list counts as a primary index
    // without fields.
    std::vector<TIndexDefinition> Indexes;
    bool AllowNoPrimaryIndex = false;
    // Creation only: replace a table of that name instead of refusing with 13060.
    bool Overwrite = false;
    // Restructure only: the table's new last auto-increment value, kKeepLastAutoInc to keep it.
    std::int32_t LastAutoIncValue = 0;
};

// Every check in this order: password (10015), language (15878), field count and last
// auto-increment value (9492), secondary index count (9487), BLOB block size (9498), then
// CheckFieldDefinitions with record offsets and CheckIndexDefinitions. An encrypted table's
// password is left trimmed. resultTable: the table is a query result, whose columns may be
// calculated.
void CheckTableDefinition(TTableDefinitionRequest& definition, std::string_view tableName,
                          bool resultTable = false);

// Checks and completes each field in place, with the language's format settings installed for
// the value texts: names trimmed and cut to 30 bytes, declared sizes forced, value texts cut to
// their stored 50 bytes, scale cleared but on BCD fields, stored sizes set, the calculated flag
// cleared unless resultTable, and with assignOffsets the record offsets (from 9; 5 for an
// auto-increment field). Raises 10038 (name), 10000 (number, type, size, scale) or 10006 (value
// text), naming the field.
void CheckFieldDefinitions(std::uint16_t languageID, std::uint16_t sortID,
                           std::span<TFieldDescriptor> fields, bool assignOffsets,
                           std::string_view tableName, bool resultTable = false);

// Checks and completes each index in place against the checked fields: the primary index gets
// an empty name and is made unique, secondary names are trimmed and cut to 30 bytes, the key
// field list ends at its first 0 (for a primary index with allowNoPrimaryIndex, also at a number
// that names no field) and the key length is set, the logical id a non-unique key ends with
// included. Raises 10022 and 10027 (names), 9487 (more than 16 key fields), 10023 (a number
// that names no field), 12292 (a BLOB key field) or 10026 (key length 0, or above 524), naming
// the index ("Primary" for the primary one).
void CheckIndexDefinitions(bool allowNoPrimaryIndex, std::vector<TIndexDefinition>& indexes,
                           std::span<const TFieldDescriptor> fields, std::string_view tableName);

}  // namespace koralind::engine

#pragma once

// Carrying one record of a table into a new table, as optimise and copy write their new table
// record by record.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/table/table_definition_check.h"

namespace koralind::engine {

// A field of the new table and the field of the source table its value comes from (numbers of
// the tables' own descriptors).
struct TFieldTransfer {
    std::uint16_t SourceNumber = 0;
    std::uint16_t TargetNumber = 0;
};

// The definition of the open cursor's table as a new table of the same kind is made of: header
// options, the table's field descriptors and every index (an empty primary without one).
TTableDefinitionRequest TableDefinitionOf(TDataCursor& cursor);

// The BLOB of field from in the source record, read whole, opened and filled in field to of the
// target record; it is written with the target record's insert.
void TransferBlob(TDataCursor& source, std::vector<std::uint8_t>& sourceRecord,
                  const TFieldDescriptor& from, TDataCursor& target,
                  std::vector<std::uint8_t>& targetRecord, const TFieldDescriptor& to);

// Inserts through target a record holding the values of the source record (a table record
// buffer of source's table): the fields listed, BLOBs copied whole as new BLOBs, and the source
// record's logical id. A field null in the source stays null: no default is filled in. target
// keeps given ids (SetSuppressAutoIncValues) when its table has an auto-increment field.
// source's BLOBs are closed again and target's freed, also on failure.
void TransferRecord(TDataCursor& source, const std::uint8_t* sourceRecord, TDataCursor& target,
                    std::span<const TFieldTransfer> fields);

}  // namespace koralind::engine

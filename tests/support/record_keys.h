#pragma once

// Index keys of a test table's records, built from the descriptors alone and independently of
// the cursor's own key builder, so that tests can fill indexes below the cursor and check them.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/table/data_table.h"
#include "engine/table/table_definition.h"

namespace koralind::engine::test {

// The key length an index over these field numbers needs (the logical id is appended to the
// key of a non-unique index).
std::uint16_t KeyLengthFor(std::span<const std::uint16_t> fieldNumbers,
                           std::span<const TFieldDescriptor> fields, bool unique);

// The key of index slot `slot` for a record image.
std::vector<std::uint8_t> RecordKey(const TDataTable& table, const TIndexDescriptor& index,
                                    int slot, const std::uint8_t* record);

// Inserts the record's key into index slot `slot` under its physical number.
void InsertRecordKey(TDataTable& table, int slot, const std::uint8_t* record, std::int32_t number);

}  // namespace koralind::engine::test

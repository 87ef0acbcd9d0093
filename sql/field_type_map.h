#pragma once

#include <cstdint>

#include "platform/db/field_type.h"

namespace koralind::sql {

// An engine field type with its subtype (numbers as field descriptors store them).
struct TEngineFieldType {
    std::uint8_t Type = 0;
    std::uint8_t SubType = 0;

    bool operator==(const TEngineFieldType&) const = default;
};

// The platform type a column of that engine type shows as; ftUnknown for a type the dataset
// cannot show (0, 14, 16, 17 and every number above 23), which then gets no field definition. A
// BLOB column's kind comes from its subtype.
platform::db::TFieldType FieldTypeOfEngineType(std::uint8_t type, std::uint8_t subType);

// The engine type and subtype a platform type is stored as. Several platform types map to
// numbers (17 to 23) that no table can store: the table definition check refuses them, so such
// a field never becomes a column without bytes.
TEngineFieldType EngineTypeOfFieldType(platform::db::TFieldType type);

}  // namespace koralind::sql

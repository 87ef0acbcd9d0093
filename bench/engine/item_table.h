#pragma once

// The ITEMS table as the bare cursor side creates it; the table component side defines the same
// fields and indexes through its own definitions (table_item_store.cpp).

#include <cstdint>

#include "engine/table/table_definition_check.h"

namespace koralind::engine {
class TDataDirectory;
}

namespace koralind::bench {

inline constexpr const char* kItemsTable = "ITEMS";
inline constexpr std::uint16_t kIdField = 1;
inline constexpr std::uint16_t kNameField = 2;
inline constexpr std::uint16_t kCategoryField = 3;
inline constexpr std::uint16_t kAcquiredField = 4;
inline constexpr std::uint16_t kPriceField = 5;
inline constexpr std::uint16_t kMemoField = 6;

// Primary key Id; with secondaryIndexes also ByName (Name) and ByDate (Acquired). Replaces a
// table of that name.
engine::TTableDefinitionRequest ItemTableDefinition(bool secondaryIndexes);
// ByCategory (Category), not unique.
engine::TIndexDefinition CategoryIndexDefinition();

// Creates the table in the directory (through a cursor of its own, which it closes again).
void CreateItemTable(engine::TDataDirectory& directory, bool secondaryIndexes);

}  // namespace koralind::bench

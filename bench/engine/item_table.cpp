/*
 * Describes the ITEMS table as data and creates it from that description. Two small helpers fill
 * the engine's field and index descriptors, and CreateItemTable hands the finished request to a
 * cursor. Indexes refer to fields by number, so the numbers in the field list and in the index
 * definitions must stay the same constants.
 */
#include "item_table.h"

#include <string>
#include <utility>

#include "engine/cursor/data_cursor.h"
#include "engine/format/field_types.h"
#include "item_rows.h"

namespace koralind::bench {
namespace {

using engine::TFieldDescriptor;
using engine::TIndexDefinition;

// The size is given only for the string fields, as their length; it is a single byte, so a length
// above 255 does not fit.
TFieldDescriptor Field(std::uint16_t number, std::string name, std::uint8_t type,
                       std::uint8_t subType = engine::fldstNone, std::uint8_t size = 0) {
    TFieldDescriptor field;
    field.FieldNumber = number;
    field.FieldName = std::move(name);
    field.FieldType = type;
    field.SubType = subType;
    field.Size = size;
    return field;
}

TIndexDefinition Index(std::string name, std::uint16_t field, bool unique) {
    TIndexDefinition index;
    index.Name = std::move(name);
    index.FieldNumbers = {field};
    index.Unique = unique;
    return index;
}

}  // namespace

engine::TTableDefinitionRequest ItemTableDefinition(bool secondaryIndexes) {
    engine::TTableDefinitionRequest definition;
    definition.Fields = {
        Field(kIdField, "Id", engine::fldInteger),
        Field(kNameField, "Name", engine::fldString, engine::fldstNone, kNameSize),
        Field(kCategoryField, "Category", engine::fldString, engine::fldstNone, kCategorySize),
        Field(kAcquiredField, "Acquired", engine::fldDate),
        Field(kPriceField, "Price", engine::fldFloat, engine::fldstMoney),
        Field(kMemoField, "Memo", engine::fldBlob, engine::fldstMemo),
    };
    definition.Indexes = {Index("", kIdField, true)};
    // Neither index can be unique: the generated days span kDaySpan = 7300 values, so more rows
    // than that must repeat one, and nothing keeps the random names distinct.
    if (secondaryIndexes) {
        definition.Indexes.push_back(Index("ByName", kNameField, false));
        definition.Indexes.push_back(Index("ByDate", kAcquiredField, false));
    }
    definition.Overwrite = true;
    return definition;
}

TIndexDefinition CategoryIndexDefinition() {
    // Rows share eight category names, so a unique index would fail by the ninth row.
    return Index("ByCategory", kCategoryField, false);
}

void CreateItemTable(engine::TDataDirectory& directory, bool secondaryIndexes) {
    // The table name and exclusive mode are set before CreateTable, which acts on this cursor; it
    // lives only until the function returns.
    engine::TDataCursor creator(directory);
    creator.SetTableName(kItemsTable);
    creator.SetExclusive(true);
    engine::TTableDefinitionRequest definition = ItemTableDefinition(secondaryIndexes);
    creator.CreateTable(definition);
}

}  // namespace koralind::bench

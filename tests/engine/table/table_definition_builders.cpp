/*
 * Fills in only what a caller declares and leaves the other members at their defaults, so tests
 * set extras such as Decimals or Descending on the returned value before running the definition
 * check.
 */
#include "tests/engine/table/table_definition_builders.h"

#include "engine/base/engine_error.h"

namespace koralind::engine::test {

TFieldDescriptor DeclaredField(std::uint16_t number, std::string name, std::uint8_t type,
                               std::uint8_t size) {
    TFieldDescriptor field;
    field.FieldNumber = number;
    field.FieldName = std::move(name);
    field.FieldType = type;
    field.Size = size;
    return field;
}

TIndexDefinition DeclaredIndex(std::string name, std::vector<std::uint16_t> fields, bool unique) {
    TIndexDefinition index;
    index.Name = std::move(name);
    index.FieldNumbers = std::move(fields);
    index.Unique = unique;
    return index;
}

}  // namespace koralind::engine::test

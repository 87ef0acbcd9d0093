/*
 * Turns the short layout a test writes into the definition a table is created from. The fields are
 * copied and given their offsets first, and the key length of each index is then computed from
 * that copy.
 */
#include "table_layout.h"

#include "engine/format/record_layout.h"
#include "record_keys.h"

namespace koralind::engine::test {
namespace {

TIndexDefinition IndexDefinition(const IndexLayout& layout,
                                 const std::vector<TFieldDescriptor>& fields) {
    TIndexDefinition definition;
    definition.Name = layout.Name;
    definition.Unique = layout.Unique;
    definition.Descending = layout.Descending;
    definition.CaseInsensitive = layout.CaseInsensitive;
    definition.FieldNumbers = layout.Fields;
    definition.FieldDescending = layout.FieldDescending;
    // The layout's field numbers count from 1 and must lie within fields, because they are used as
    // indexes without a check.
    definition.KeyLength = KeyLengthFor(layout.Fields, fields, layout.Unique);
    return definition;
}

}  // namespace

TTableDefinition MakeTableDefinition(const TableLayout& layout) {
    TTableDefinition definition;
    definition.Data.Fields = layout.Fields;
    AssignFieldOffsets(definition.Data.Fields);
    definition.Data.LanguageID = layout.LanguageID;
    // The password alone decides: an empty one leaves the table unencrypted.
    definition.Data.Encrypted = !layout.Password.empty();
    definition.Data.Password = layout.Password;
    if (layout.Primary)
        definition.PrimaryIndex = IndexDefinition(*layout.Primary, definition.Data.Fields);
    for (const IndexLayout& index : layout.Secondaries)
        definition.SecondaryIndexes.push_back(IndexDefinition(index, definition.Data.Fields));
    return definition;
}

}  // namespace koralind::engine::test

/*
 * Turns the column and index definitions gathered by the parser into the descriptors the engine
 * works with. For a column, LoadFromToken copies the type out of the token first, since Descriptor
 * and Redefine take type, size and scale from the record's own members. For an index,
 * BuildColumnList must run before Definition, which looks up the names it collected. An unknown
 * column name raises an SQL error.
 */
#include "sql/engine/definition_records.h"

#include <algorithm>

#include "engine/expr/exp_token.h"
#include "engine/format/field_types.h"
#include "platform/text_compare.h"
#include "sql/engine/sql_error.h"

namespace koralind::sql {

using namespace engine;

void TCreateField::LoadFromToken(std::uint16_t fieldNumber) {
    FieldNumber = fieldNumber;
    // Without a token only the field number changes; type and sizes keep their values.
    if (!ColumnToken) return;
    const TExpToken& token = *ColumnToken;
    Type = token.Type;
    Subtype = token.Subtype;
    Size = 0;
    Scale = 0;
    // A string declared with 20 characters has a token size of 21 and gives 20 here. Types other
    // than string and BYTES keep the 0 set above.
    if (token.Type == fldString) Size = static_cast<std::uint8_t>(token.Size - 1);
    if (token.Type == fldBytes) Size = static_cast<std::uint8_t>(token.Size);
    if (token.Type == fldBCD) Scale = token.Scale;
}

bool TCreateField::TypeGiven() const {
    return ColumnToken && ColumnToken->Type != fldUnknown;
}

TFieldDescriptor TCreateField::Descriptor() const {
    TFieldDescriptor field;
    field.FieldNumber = FieldNumber;
    field.FieldName = ColumnName;
    field.FieldType = Type;
    field.SubType = Subtype;
    // Descriptor shares Redefine, so a new column and an altered one get their written attributes
    // by the same rules.
    Redefine(field);
    return field;
}

void TCreateField::Redefine(TFieldDescriptor& field) const {
    // Type, subtype, size and decimals change together or not at all, so an old size is never
    // paired with a new type.
    if (TypeGiven()) {
        field.FieldType = Type;
        field.SubType = Subtype;
        field.Size = Size;
        field.Decimals = Scale;
    }
    if (!NewName.empty()) field.FieldName = NewName;
    if (Description) field.Description = *Description;
    if (CharCase) field.CaseConversion = *CharCase;
    // Only ever switches the requirement on; a column already required stays so when NOT NULL is
    // not written.
    if (NotNull) field.Required = true;
    if (DefaultValue) field.DefaultValue = *DefaultValue;
    if (MinValue) field.MinValue = *MinValue;
    if (MaxValue) field.MaxValue = *MaxValue;
}

void TCreateIndex::BuildColumnList() {
    ColumnNames.clear();
    for (const ExpressionPtr& token : ColumnTokens) {
        const bool text = token->Kind == ekConstant && token->Type == fldString;
        ColumnNames.emplace_back(text ? std::string(token->String()) : token->ColumnName);
    }
}

TIndexDefinition TCreateIndex::Definition(std::span<const TFieldDescriptor> fields) const {
    TIndexDefinition definition;
    definition.Name = IndexName;
    definition.Descending = Descending;
    definition.CaseInsensitive = NoCase;
    definition.Unique = Unique;
    definition.Compression = Compression;
    // Field numbers are added in the order of ColumnNames, which makes that order the order of the
    // key's columns.
    for (const std::string& name : ColumnNames) {
        const auto found = std::find_if(fields.begin(), fields.end(), [&](const auto& field) {
            return platform::SameText(field.FieldName, name);
        });
        if (found == fields.end()) RaiseSqlError(ColumnNotFoundMessage(name));
        definition.FieldNumbers.push_back(found->FieldNumber);
    }
    return definition;
}

std::string ColumnNotFoundMessage(std::string_view name) {
    return "Column " + std::string(name) + " not found";
}

}  // namespace koralind::sql

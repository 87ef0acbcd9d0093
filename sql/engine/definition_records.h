#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/exp_token_stack.h"
#include "engine/format/field_descriptor.h"
#include "engine/format/index_descriptor.h"
#include "engine/format/index_format.h"
#include "sql/engine/query_kinds.h"
#include "sql/engine/sql_heap_object.h"

namespace koralind::sql {

class TDataQuery;

// One column definition of CREATE TABLE or one column alteration of ALTER TABLE. An attribute
// that was not written is empty (ALTER TABLE ... REDEFINE then keeps the column's own).
class TCreateField : public TSqlHeapObject {
public:
    explicit TCreateField(TDataQuery& query) : Query(query) {}

    // Copies type, subtype, declared size and scale from the column token and takes the field
    // number. A string node's size counts the terminating zero, the declared length does not;
    // a BYTES node's size is the declared size.
    void LoadFromToken(std::uint16_t fieldNumber);
    // Whether a data type was written (REDEFINE may leave it out).
    bool TypeGiven() const;
    // The stored definition of a new column (CREATE TABLE, ALTER TABLE ... ADD).
    engine::TFieldDescriptor Descriptor() const;
    // Gives an existing column what a REDEFINE wrote: a new type, a new name, the attributes
    // written. Its field number stays, so the restructure carries its values over.
    void Redefine(engine::TFieldDescriptor& field) const;

    TDataQuery& Query;
    std::string ColumnName;
    std::string NewName;  // REDEFINE old new: the new name
    std::uint16_t FieldNumber = 0;
    std::uint8_t Type = 0;
    std::uint8_t Subtype = 0;
    std::uint8_t Size = 0;  // declared size: string characters or BYTES bytes, else 0
    std::uint8_t Scale = 0;
    std::optional<std::string> Description;
    bool NotNull = false;  // NOT NULL written (there is no way back to nullable)
    std::optional<engine::TCaseConversion> CharCase;
    std::optional<std::string> MinValue;
    std::optional<std::string> MaxValue;
    std::optional<std::string> DefaultValue;
    TAlteration Action = taNone;
    std::int32_t AtPosition = 0;  // ALTER TABLE ... AT n; 0 for none
    // The column's name and data type (Type 0 when none was written).
    engine::ExpressionPtr ColumnToken;
};

// One index definition: the primary key of CREATE TABLE or ALTER TABLE, or CREATE INDEX.
class TCreateIndex : public TSqlHeapObject {
public:
    explicit TCreateIndex(TDataQuery& query) : Query(query) {}

    // ColumnNames from the column tokens: a string constant gives its value, any other node its
    // column name.
    void BuildColumnList();
    // The definition over the fields, each column found by name without regard to case. A
    // column the fields lack is refused ("Column ... not found"): an index over a field number
    // 0 would end its key there and silently lose the columns from it on.
    engine::TIndexDefinition Definition(std::span<const engine::TFieldDescriptor> fields) const;

    TDataQuery& Query;
    std::string IndexName;
    std::vector<std::string> ColumnNames;
    bool Descending = false;
    bool Unique = false;
    bool NoCase = false;
    engine::TIndexCompression Compression = engine::icNone;
    TAlteration Action = taNone;
    std::vector<engine::ExpressionPtr> ColumnTokens;  // in the order written
};

// The message of a column that a definition names and the table lacks.
std::string ColumnNotFoundMessage(std::string_view name);

}  // namespace koralind::sql

#pragma once

#include <cstdint>

#include "engine/expr/expression_checker.h"
#include "engine/expr/expression_evaluator.h"

namespace koralind::engine {

class TDataCursor;
class TDataTable;

// Binds a filter's column names to the table's fields and reads their values from record
// buffers: a NULL field reads as NULL with zero bytes, an auto-increment field as the record's
// logical id, a BLOB field as its whole content.
class TFilterColumns final : public TColumnResolver, public TColumnSource {
public:
    TFilterColumns(TDataCursor& cursor, TDataTable& table);

    // A qualified name must name this table (without folder and extension).
    bool ResolveColumn(TExpToken& node) override;
    void ReadColumn(const void* record, TExpToken& result) override;

private:
    void ReadBlob(const std::uint8_t* reference, TExpToken& result);

    TDataCursor& cursor_;
    TDataTable& table_;
};

// Every column reads as NULL: what a condition answers for a record whose column is NULL.
class TNullColumns final : public TColumnSource {
public:
    void ReadColumn(const void* record, TExpToken& result) override;
};

// The boolean verdict of a condition's result: a NULL result counts as false.
bool ConditionHolds(const TExpToken& result);

}  // namespace koralind::engine

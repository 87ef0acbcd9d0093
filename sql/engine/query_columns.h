#pragma once

#include <cstdint>
#include <string_view>

#include "engine/expr/expression_checker.h"
#include "engine/expr/expression_evaluator.h"

namespace koralind::sql {

class TDataQuery;
class TSourceTable;

// The source table that holds a column: with a qualifier the table of that correlation name
// (any case) that has such a column, without one the first table of the source list that has
// it. A column name "*" or "" selects the qualifier's table, or the first table. Nil when none;
// fieldNumber is 0 for "*".
TSourceTable* FindSourceTable(const TDataQuery& query, std::string_view qualifier,
                              std::string_view column, std::uint16_t& fieldNumber);

// Column references of a statement's conditions, values and computed columns: bound to their
// source table and field at the type check, read from that table's current row (the row the
// join walk stands on) at evaluation.
class TQueryColumns final : public engine::TColumnResolver, public engine::TColumnSource {
public:
    explicit TQueryColumns(const TDataQuery& query) : query_(query) {}

    // Fills the node's source table, field number, correlation name, type, size and scale.
    bool ResolveColumn(engine::TExpToken& node) override;
    // record is not used: each column reads its own table's row.
    void ReadColumn(const void* record, engine::TExpToken& result) override;

private:
    const TDataQuery& query_;
};

// The session language and sort a statement evaluates strings with.
struct TQueryLanguage {
    std::uint16_t Language = 0;
    std::uint16_t Sort = 0;
};
TQueryLanguage LanguageOf(const TDataQuery& query);

// Evaluates a checked tree against the current rows of the query's source tables.
engine::ExpTokenPtr EvaluateOnRows(const TDataQuery& query, const engine::TExpToken& tree);

}  // namespace koralind::sql

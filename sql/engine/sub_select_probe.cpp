#include "sql/engine/sub_select_probe.h"

#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/filter_columns.h"
#include "engine/data/data_file.h"
#include "engine/expr/expression_evaluator.h"
#include "engine/expr/expression_tree.h"
#include "engine/format/field_types.h"
#include "engine/table/data_table.h"
#include "sql/engine/data_query.h"
#include "sql/engine/query_columns.h"

namespace koralind::sql {

using namespace engine;

namespace {

// Filtering the result for one test costs about as much as reading this many of its rows.
constexpr std::int64_t kRowsPerFilteredTest = 32;

// The column node reads the stored field as it is typed: otherwise the filter's comparison is
// the reference and the probe stays out of it.
bool ReadsItsField(const TDataCursor& cursor, const TExpToken& column) {
    const TDataFile& file = cursor.Table()->DataFile();
    if (column.FieldNumber < 1 || column.FieldNumber > file.FieldCount()) return false;
    return file.GetFieldDescriptor(static_cast<std::uint16_t>(column.FieldNumber)).FieldType ==
           column.Type;
}

}  // namespace

void TSubSelectProbe::Reset() {
    state_ = TState::Undecided;
    tests_ = 0;
    resultRows_ = -1;
    values_.Clear();
}

std::optional<bool> TSubSelectProbe::HasMatch(TDataQuery& query, TExpToken& condition) {
    const TExpToken& column = *condition.Second;
    if (state_ == TState::Undecided) {
        TDataCursor* cursor = query.ResultCursor();
        if (cursor == nullptr || condition.Operator != opEqual ||
            !TEqualityProbe::CoversColumnType(column.Type) || !ReadsItsField(*cursor, column)) {
            state_ = TState::Refused;
        } else if (WorthBuilding(query)) {
            Build(query, column);
        }
    }
    if (state_ != TState::Built) return std::nullopt;
    // As the filter would compare it: the outer value in the column's type. A value that needs
    // no conversion is looked up as it stands, without a copy for every test.
    const TExpToken& outer = *condition.First;
    ExpTokenPtr converted;
    if (outer.Kind != ekConstant ||
        !(outer.IsNull || outer.Type == fldString || outer.Type == column.Type)) {
        const TQueryLanguage language = LanguageOf(query);
        converted = EvaluateAsType(column, outer, nullptr, language.Language, language.Sort);
    }
    const auto rows = values_.Find(converted ? *converted : outer, column.Type);
    if (!rows) return std::nullopt;
    return !rows->empty();
}

bool TSubSelectProbe::WorthBuilding(TDataQuery& query) {
    // Counted before the first test filters the result.
    if (resultRows_ < 0) resultRows_ = query.ResultCursor()->GetRecordCount();
    return ++tests_ * kRowsPerFilteredTest > resultRows_;
}

void TSubSelectProbe::Build(TDataQuery& query, const TExpToken& column) {
    TDataCursor& cursor = *query.ResultCursor();
    if (query.Plan.SubQueryFilter != nullptr) {
        TFilter* filter = query.Plan.SubQueryFilter;
        query.Plan.SubQueryFilter = nullptr;
        cursor.DropFilter(filter);
    }
    // Texts compare as the result's filter would, in the result table's language.
    values_.Clear(cursor.GetLanguageID(), cursor.GetSortID());
    TFilterColumns columns(cursor, *cursor.Table());
    ExpressionPtr cell = CopyExpression(&column);
    cell->Kind = ekColumn;
    std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
    cursor.First();
    for (std::int32_t row = 0; cursor.Next(record.data()) == 0; ++row) {
        columns.ReadColumn(record.data(), *cell);
        values_.Add(*cell, row);
    }
    values_.Seal();
    state_ = TState::Built;
}

}  // namespace koralind::sql

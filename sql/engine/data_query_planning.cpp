// The result of a sub-select as the expression language sees it: its first column's type for
// the type check, and its rows filtered by the value an outer condition tests.

#include "engine/cursor/data_cursor.h"
#include "engine/expr/expression_evaluator.h"
#include "engine/expr/expression_prepare.h"
#include "engine/expr/expression_tree.h"
#include "engine/format/field_types.h"
#include "sql/engine/data_query.h"
#include "sql/engine/query_columns.h"
#include "sql/engine/source_table.h"
#include "sql/engine/sql_error.h"
#include "sql/engine/table_join.h"

namespace koralind::sql {

using namespace engine;

int TDataQuery::ResultColumnCount() const {
    return static_cast<int>(ResultFields.size());
}

bool TDataQuery::BindSubQueryColumn(TExpToken& token) {
    // The column's type and number are read from the plan's outcome, so binding fails until the
    // query has been planned.
    if (ResultFields.empty() || !Plan.Prepared) return false;
    const TResultField& column = *ResultFields.front();
    // A live result is the driving table's own cursor, so the column goes by its number in that
    // table; otherwise it goes by its number in the result.
    if (Live) {
        TSourceTable& table = *Plan.DrivingTable;
        const std::uint16_t number = table.FieldNumber(column.SourceColumn);
        if (number == 0) return false;
        token.FieldNumber = static_cast<std::int16_t>(number);
    } else {
        token.FieldNumber = column.ResultFieldNumber;
    }
    token.TableName = column.Qualifier;
    token.Type = column.ResultType;
    token.Subtype = column.ResultSubtype;
    token.Size = column.ResultSize;
    token.Scale = column.ResultScale;
    return true;
}

// Turns "outer value op sub-select" into "column op constant" on the result cursor. The operands
// change sides, so the operator is mirrored: "5 < column" becomes "column > 5". The constant holds
// the value of one moment, so the filter must be set again for each outer row.
void TDataQuery::SetSubQueryFilter(TExpToken& condition) {
    TDataCursor* cursor = ResultCursor();
    if (cursor == nullptr) RaiseSqlError("The sub-select has not been run");
    // The nodes handed in go back to the evaluator: the filter is made of copies.
    ExpressionPtr filter(NewExpToken().release());
    filter->Assign(condition);
    // Assign works from the caller's node; the links are emptied so that the new tree does not
    // hold the caller's operands.
    filter->First = filter->Second = filter->Third = nullptr;
    const TQueryLanguage language = LanguageOf(*this);
    ExpressionPtr column = CopyExpression(condition.Second);
    // In the condition this operand stands for the sub-select; in the filter it is read as a plain
    // column of the cursor.
    column->Kind = ekColumn;
    // The outer side is evaluated now, as the column's type, so the filter no longer depends on
    // the outer row.
    ExpTokenPtr value =
        EvaluateAsType(*column, *condition.First, nullptr, language.Language, language.Sort);
    ExpressionPtr constant(NewExpToken().release());
    constant->Assign(*value);
    constant->Kind = ekConstant;
    filter->Operator = MirroredOperator(condition.Operator);
    filter->First = column.release();
    filter->Second = constant.release();
    filter->First->Parent = filter.get();
    filter->Second->Parent = filter.get();
    filter->Parent = nullptr;
    ExpressionPtr prepared =
        PrepareExpression(*filter, nullptr, language.Language, language.Sort, false, false);
    // The first call adds and activates a filter that owns its tree; later calls only exchange the
    // expression of that same filter, so filters do not pile up on the cursor.
    if (Plan.SubQueryFilter == nullptr) {
        engine::TFilterOptions options;
        options.PreparedTree = prepared.release();
        options.OwnsTree = true;
        Plan.SubQueryFilter = cursor->AddFilter(options);
        cursor->ActivateFilter(Plan.SubQueryFilter);
        return;
    }
    cursor->SetFilterExpression(prepared.get(), Plan.SubQueryFilter);
    // Given up only after the call has returned: if it throws, prepared still frees the tree.
    prepared.release();
}

bool TDataQuery::HasMatchingRow(TExpToken& condition) {
    // The probe is asked first because it can answer without filtering the cursor again; an empty
    // answer means it cannot decide this condition, and the filter and count below do.
    if (const std::optional<bool> found = Plan.SubSelectProbe.HasMatch(*this, condition))
        return *found;
    SetSubQueryFilter(condition);
    return ResultRecordCount() != 0;
}

std::int64_t TDataQuery::ResultRecordCount() {
    TDataCursor* cursor = ResultCursor();
    // A query without a result cursor counts as having no rows.
    return cursor == nullptr ? 0 : cursor->GetRecordCount();
}

}  // namespace koralind::sql

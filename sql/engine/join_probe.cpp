#include "sql/engine/join_probe.h"

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/filter.h"
#include "engine/cursor/filter_columns.h"
#include "engine/expr/expression_evaluator.h"
#include "engine/expr/expression_tree.h"
#include "sql/engine/data_query.h"
#include "sql/engine/query_columns.h"
#include "sql/engine/source_table.h"
#include "sql/engine/table_join.h"

namespace koralind::sql {

using namespace engine;

namespace {

// Filtering the child through an index for one owner row costs about as much as reading this
// many child rows into the probe.
constexpr std::int64_t kRowsPerIndexedFilter = 4;
// Beyond this the child's rows stay in its table and the filters read them there.
constexpr std::int64_t kMaxImageBytes = std::int64_t{256} << 20;

}  // namespace

void TJoinProbe::Reset() {
    state_ = TState::Undecided;
    ownerRows_ = 0;
    childRows_ = -1;
    images_.clear();
    images_.shrink_to_fit();
    rows_.Clear();
}

bool TJoinProbe::Serve(TTableJoin& join) {
    if (state_ == TState::Undecided) {
        if (!Covers(join)) {
            state_ = TState::Refused;
        } else if (WorthBuilding(join)) {
            Build(join);
        }
    }
    if (state_ != TState::Built) return false;
    const TExpToken& comparison = *join.Condition;
    const TDataQuery& query = join.Owner->Query;
    TQueryColumns columns(query);
    const TQueryLanguage language = LanguageOf(query);
    // As the filter would compare it: the owner's side in the child column's type.
    const ExpTokenPtr value = EvaluateAsType(*comparison.Second, *comparison.First, &columns,
                                             language.Language, language.Sort);
    const auto rows = rows_.Find(*value, comparison.Second->Type);
    if (!rows) return false;
    join.Child->ReadFromRows(images_.data(), *rows);
    return true;
}

// One "=" between an owner-side operand and a plain child column of a type whose equality the
// probe answers exactly.
bool TJoinProbe::Covers(const TTableJoin& join) const {
    const TExpToken* comparison = join.Condition.get();
    if (join.Kind == tjLink || comparison == nullptr || comparison->Kind != ekBinary ||
        comparison->Operator != opEqual || comparison->First == nullptr) {
        return false;
    }
    const TExpToken* column = comparison->Second;
    return column != nullptr && column->Kind == ekColumn && column->BoundSource == join.Child &&
           TEqualityProbe::CoversColumnType(column->Type);
}

bool TJoinProbe::WorthBuilding(TTableJoin& join) {
    TDataCursor& cursor = *join.Child->Cursor;
    if (childRows_ < 0) {
        // Counted before the join's own filter restricts the child.
        childRows_ = cursor.GetRecordCount();
        const auto size = static_cast<std::int64_t>(join.Child->Record.size());
        if (childRows_ * size > kMaxImageBytes) {
            state_ = TState::Refused;
            return false;
        }
        // No index answers the filter: each owner row would read the whole child table.
        const ExpressionPtr filter = join.PreparedFilter();
        if (cursor.GetOptimizeLevel(opNone, filter.get(), false) == foNone) return true;
    }
    return ++ownerRows_ * kRowsPerIndexedFilter > childRows_;
}

void TJoinProbe::Build(TTableJoin& join) {
    TSourceTable& child = *join.Child;
    TDataCursor& cursor = *child.Cursor;
    if (join.Filter != nullptr) {
        TFilter* filter = join.Filter;
        join.Filter = nullptr;
        cursor.DropFilter(filter);
    }
    const std::size_t size = child.Record.size();
    images_.clear();
    images_.reserve(static_cast<std::size_t>(childRows_) * size);
    // Texts compare as the child's filter would, in the child table's language.
    rows_.Clear(cursor.GetLanguageID(), cursor.GetSortID());
    ExpressionPtr cell = CopyExpression(join.Condition->Second);
    // The rows are read through the child's own record, where its own condition reads them; the
    // walk reads the child's rows afresh after the build.
    cursor.First();
    for (std::int32_t row = 0; child.ReadNextFromCursor(); ++row) {
        images_.insert(images_.end(), child.Record.begin(), child.Record.end());
        child.Columns->ReadColumn(child.Record.data(), *cell);
        rows_.Add(*cell, row);
    }
    rows_.Seal();
    state_ = TState::Built;
}

}  // namespace koralind::sql

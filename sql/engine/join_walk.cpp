// The source tables as the planner opens them and the join walk: a tree of nested loops over
// engine cursors, each child read through a filter built from its owner's current row.

#include <algorithm>
#include <cstring>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/filter_columns.h"
#include "engine/data/data_file.h"
#include "engine/expr/expression_evaluator.h"
#include "engine/expr/expression_prepare.h"
#include "engine/expr/expression_tree.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "engine/table/data_table.h"
#include "platform/text_compare.h"
#include "sql/engine/data_query.h"
#include "sql/engine/directory_reference.h"
#include "sql/engine/query_columns.h"
#include "sql/engine/query_statement.h"
#include "sql/engine/source_table.h"
#include "sql/engine/table_join.h"

namespace koralind::sql {

using namespace engine;

// The range test relies on the comparison operators standing together in the enum, from opEqual to
// opLessEqual.
bool IsComparisonNode(const TExpToken& node) {
    return (node.Kind == ekBinary || node.Kind == ekStringComparison) && node.Operator >= opEqual &&
           node.Operator <= opLessEqual;
}

namespace {

// Changing sides keeps the meaning only with the operator mirrored: a < b becomes b > a, while =
// stays =.
void SwapOperands(TExpToken& comparison) {
    std::swap(comparison.First, comparison.Second);
    comparison.Operator = MirroredOperator(comparison.Operator);
}

void ReverseAll(TExpToken* node) {
    if (node == nullptr) return;
    if (IsComparisonNode(*node)) {
        SwapOperands(*node);
        return;
    }
    ReverseAll(node->First);
    if (node->Kind == ekBinary) ReverseAll(node->Second);
}

// The child filter's tree: each comparison "owner side op child side" becomes "child side op'
// value", the value computed now from the owner's row in the child side's type.
ExpressionPtr BuildFilterTree(const TDataQuery& query, const TExpToken& node) {
    if (!IsComparisonNode(node)) {
        ExpressionPtr copy(NewExpToken().release());
        copy->Assign(node);
        copy->First = copy->Second = copy->Third = nullptr;
        const auto attach = [&](TExpToken* from, TExpToken*& to) {
            if (from == nullptr) return;
            to = BuildFilterTree(query, *from).release();
            to->Parent = copy.get();
        };
        attach(node.First, copy->First);
        attach(node.Second, copy->Second);
        attach(node.Third, copy->Third);
        return copy;
    }
    TQueryColumns columns(query);
    const TQueryLanguage language = LanguageOf(query);
    // The owner side is read from the record its table holds at this moment, so the owner must
    // stand on its row before the filter is built. The value is good for that row alone.
    ExpTokenPtr value =
        EvaluateAsType(*node.Second, *node.First, &columns, language.Language, language.Sort);
    ExpressionPtr comparison(NewExpToken().release());
    comparison->Assign(node);
    comparison->First = comparison->Second = comparison->Third = nullptr;
    // Mirrored because the child side moves to the front: owner.a < child.b with a = 5 in the
    // owner's row becomes child.b > 5.
    comparison->Operator = MirroredOperator(node.Operator);
    comparison->First = CopyExpression(node.Second).release();
    comparison->First->Parent = comparison.get();
    ExpressionPtr constant(NewExpToken().release());
    constant->Assign(*value);
    constant->Kind = ekConstant;
    constant->Parent = comparison.get();
    comparison->Second = constant.release();
    return comparison;
}

}  // namespace

TTableJoin::TTableJoin(TSourceTable& owner, std::uint8_t kind, std::uint8_t op, TSourceTable& child,
                       ExpressionPtr condition)
    : Owner(&owner), Kind(kind), Operator(op), Child(&child), Condition(std::move(condition)) {}

void TTableJoin::AddCondition(ExpressionPtr comparison) {
    AndInto(Condition, std::move(comparison));
}

// Reads Condition without a test, so a join that has none must not come here. The unprepared tree
// is freed on return; the prepared one belongs to the caller.
ExpressionPtr TTableJoin::PreparedFilter() const {
    const TDataQuery& query = Owner->Query;
    const TQueryLanguage language = LanguageOf(query);
    ExpressionPtr tree = BuildFilterTree(query, *Condition);
    return PrepareExpression(*tree, nullptr, language.Language, language.Sort, false, false);
}

void TTableJoin::ApplyFilter() {
    if (Probe.Serve(*this)) return;
    // The probe may have served the previous owner row and declined this one's value; without this
    // the child would go on reading the previous row's partners.
    Child->ReadFromCursor();
    ExpressionPtr prepared = PreparedFilter();
    TDataCursor& cursor = *Child->Cursor;
    // One filter object stays with the join and gets a new expression for each owner row. Building
    // the probe drops it, so it is added again if a later value still needs a filter.
    if (Filter == nullptr) {
        TFilterOptions options;
        options.PreparedTree = prepared.release();
        options.OwnsTree = true;
        Filter = cursor.AddFilter(options);
        cursor.ActivateFilter(Filter);
        return;
    }
    cursor.SetFilterExpression(prepared.get(), Filter);
    prepared.release();
}

void TTableJoin::DropFilter() {
    Probe.Reset();
    // Reset has freed the images the child may still point into. This comes before the early
    // return because a join served by its probe may have no filter at all.
    Child->ReadFromCursor();
    if (Filter == nullptr) return;
    TFilter* filter = Filter;
    Filter = nullptr;
    Child->Cursor->DropFilter(filter);
}

// BuildFilterTree takes First as the owner's side and Second as the child's, so turning each
// comparison lets the condition serve a join that runs the other way.
void TTableJoin::ReverseComparisons() {
    ReverseAll(Condition.get());
}

TSourceTable::TSourceTable(TDataQuery& query, std::uint16_t number)
    : Query(query), Number(number) {}

// Taken down against the order of dependence: Columns was made from the cursor and its table, and
// the cursor from the directory.
TSourceTable::~TSourceTable() {
    Joins.clear();
    Columns.reset();
    Cursor.reset();
    Directory.reset();
}

void TSourceTable::Open(bool writable) {
    TDataDirectory& database = Query.Statement().Database();
    TDataSession& session = database.Session();
    TDataDirectory* directory;
    if (InMemory) {
        directory = session.OpenDirectory("MEMORY", "");
    } else if (DirectoryName.empty() || DirectoryName == database.Path()) {
        directory = session.OpenDirectory(database.DatabaseName(), database.Path());
    } else {
        directory = session.OpenDirectory(DirectoryName, DirectoryName);
    }
    Directory = std::make_unique<TDirectoryReference>(directory);
    Cursor = std::make_unique<TDataCursor>(*directory);
    TDataCursor& cursor = *Cursor;
    cursor.SetTableName(TableName);
    cursor.SetReadOnly(!writable);
    cursor.SetExclusive(false);
    cursor.SetInMemory(InMemory);
    cursor.SetKeepIndexes(true);
    // The callback is attached for the open alone; both the normal and the failing path take it
    // off again.
    cursor.SetPasswordEvent(Query.PasswordCallback);
    try {
        cursor.Open();
    } catch (...) {
        cursor.SetPasswordEvent({});
        Cursor.reset();
        throw;
    }
    cursor.SetPasswordEvent({});
    Columns = std::make_unique<TFilterColumns>(cursor, *cursor.Table());
    Record.assign(cursor.GetRecordSize(), 0);
    ClearRecord();
}

std::uint16_t TSourceTable::FieldNumber(std::string_view name) const {
    // The table's own fields: a live result redefines the cursor's fields as its columns.
    for (const TFieldDescriptor& field : Cursor->Table()->DataFile().Fields()) {
        if (platform::SameText(field.FieldName, name)) return field.FieldNumber;
    }
    return 0;
}

void TSourceTable::ClearRecord() {
    if (Cursor) Cursor->ClearRecord(Record.data());
}

// A second comparison for the same child and kind narrows the join already there, which keeps its
// first operator; op is then not used. The same child with another kind gets a join of its own.
void TSourceTable::AddJoin(std::uint8_t kind, std::uint8_t op, TSourceTable& child,
                           ExpressionPtr comparison) {
    for (auto& join : Joins) {
        if (join->Child == &child && join->Kind == kind) {
            join->AddCondition(std::move(comparison));
            return;
        }
    }
    Joins.push_back(std::make_unique<TTableJoin>(*this, kind, op, child, std::move(comparison)));
}

bool TSourceTable::HasJoinTo(const TSourceTable& child) const {
    return std::any_of(Joins.begin(), Joins.end(), [&](const auto& join) {
        return join->Child == &child && join->Kind != tjLink;
    });
}

// Neither images nor rows are copied: both must stay in place until ReadFromCursor lets go of
// them. An empty row list with images set still counts as reading from the probe and yields no
// row.
void TSourceTable::ReadFromRows(const std::uint8_t* images, std::span<const std::int32_t> rows) {
    probeImages_ = images;
    probeRows_ = rows;
    probeNext_ = 0;
}

void TSourceTable::ReadFromCursor() {
    probeImages_ = nullptr;
    probeRows_ = {};
}

void TSourceTable::First() {
    if (probeImages_ != nullptr) {
        probeNext_ = 0;
    } else {
        Cursor->First();
    }
}

// The probe is filled through this too, so PlacedCondition is left to ReadNext, which tests it on
// cursor and probe rows alike. OwnCondition looks at the query's current rows, which works because
// Next has already put this one in Record.
bool TSourceTable::ReadNextFromCursor() {
    while (Cursor->Next(Record.data()) == 0) {
        if (OwnFilter &&
            !OwnFilter.Holds(Record.data(), *Columns, Cursor->GetLanguageID(), Cursor->GetSortID()))
            continue;
        if (!OwnCondition || OwnCondition.HoldsOnRows(Query)) return true;
    }
    return false;
}

bool TSourceTable::ReadNext() {
    while (ReadNextRow()) {
        ++RowsExamined;
        if (!PlacedCondition || PlacedCondition.HoldsOnRows(Query)) return true;
    }
    return false;
}

// The probe's rows passed the table's own condition when it was built.
bool TSourceTable::ReadNextRow() {
    if (probeImages_ == nullptr) return ReadNextFromCursor();
    if (probeNext_ >= probeRows_.size()) {
        ClearRecord();
        return false;
    }
    const auto row = static_cast<std::size_t>(probeRows_[probeNext_++]);
    // The images lie back to back: with a record of 40 bytes, row 3 starts at byte 120.
    std::memcpy(Record.data(), probeImages_ + row * Record.size(), Record.size());
    return true;
}

namespace {

// A left outer join without a matching row: the child's whole subtree reads as NULL.
void ClearSubtree(TSourceTable& table) {
    table.ClearRecord();
    for (auto& join : table.Joins) ClearSubtree(*join->Child);
}

}  // namespace

// False means the owner's current row has no combination. A join before the last is put on its
// first combination, while the last is left standing before its own, so that Advance can begin by
// stepping it.
bool TSourceTable::PrepareJoin(int index) {
    TTableJoin& join = *Joins[static_cast<std::size_t>(index)];
    join.Matched = false;
    if (join.Kind != tjLink) join.ApplyFilter();
    const auto nullRow = [&] {
        if (join.Kind != tjLeftOuter || join.Matched) return false;
        // Marked as given, or AdvanceJoin would produce the same NULL row a second time.
        join.Matched = true;
        ClearSubtree(*join.Child);
        return true;
    };
    const bool last = index == static_cast<int>(Joins.size()) - 1;
    if (!join.Child->Rewind()) {
        // The last join stands before its first combination: Advance gives the NULL row, so it
        // must not count as given yet.
        if (last) return join.Kind == tjLeftOuter;
        return nullRow();
    }
    if (last) return true;
    if (!join.Child->Advance()) return nullRow();
    join.Matched = true;
    return true;
}

// With joins 0, 1 and 2, a start at 1 rewinds 2 and then puts 1 on its first combination. One join
// that fails settles the matter for the whole row.
bool TSourceTable::PrepareJoinsFrom(int first) {
    for (int index = static_cast<int>(Joins.size()) - 1; index >= first; --index) {
        if (!PrepareJoin(index)) return false;
    }
    return true;
}

bool TSourceTable::AdvanceJoin(int index) {
    TTableJoin& join = *Joins[static_cast<std::size_t>(index)];
    if (join.Child->Advance()) {
        join.Matched = true;
        return true;
    }
    // The NULL row comes once, and only when this owner row has seen no combination of the child.
    if (join.Kind == tjLeftOuter && !join.Matched) {
        join.Matched = true;
        ClearSubtree(*join.Child);
        return true;
    }
    return false;
}

// A table without a passing record has no combination, also below an inner join: its owner's
// row fails there, and only a left outer join above it produces the NULL row.
bool TSourceTable::Rewind() {
    // Without joins nothing is read here, and true does not promise a row; the first Advance finds
    // out. With joins the table stops on the first row whose joins can all be prepared, ahead of
    // that row's first combination.
    First();
    exhausted_ = false;
    if (Joins.empty()) return true;
    const int last = static_cast<int>(Joins.size()) - 1;
    while (ReadNext()) {
        const bool prepared = PrepareJoinsFrom(0);
        CurrentJoin = last;
        if (prepared) return true;
    }
    ClearSubtree(*this);
    exhausted_ = true;
    return false;
}

bool TSourceTable::Advance() {
    if (exhausted_) return false;
    if (Joins.empty()) {
        exhausted_ = !ReadNext();
        return !exhausted_;
    }
    const int last = static_cast<int>(Joins.size()) - 1;
    while (true) {
        if (AdvanceJoin(CurrentJoin)) return true;
        bool resumed = false;
        // Goes back to the nearest earlier join that can still step. With three joins, when 2 runs
        // out, 1 steps and 2 is prepared afresh; when 1 runs out too, 0 steps and both 1 and 2 are
        // prepared.
        for (int k = CurrentJoin; k > 0 && !resumed;) {
            --k;
            while (AdvanceJoin(k)) {
                if (PrepareJoinsFrom(k + 1)) {
                    resumed = true;
                    break;
                }
            }
        }
        CurrentJoin = last;
        // The last join stands before its first combination and may turn out to have none, so the
        // loop returns to AdvanceJoin instead of reporting success.
        if (resumed) continue;
        while (true) {
            if (!ReadNext()) {
                ClearSubtree(*this);
                exhausted_ = true;
                return false;
            }
            if (PrepareJoinsFrom(0)) break;
        }
    }
}

}  // namespace koralind::sql

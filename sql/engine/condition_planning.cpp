// The condition of SELECT, UPDATE and DELETE: join extraction and the join tree at Prepare, and at
// each execution the single-table conditions as cursor filters or the row condition, and the choice
// of the driving table.

#include <algorithm>
#include <string>
#include <utility>

#include "engine/cursor/data_cursor.h"
#include "engine/expr/expression_checker.h"
#include "engine/expr/expression_prepare.h"
#include "engine/expr/expression_tree.h"
#include "engine/format/field_types.h"
#include "engine/lang/language_support.h"
#include "platform/text_compare.h"
#include "sql/engine/data_query.h"
#include "sql/engine/query_columns.h"
#include "sql/engine/source_table.h"
#include "sql/engine/sql_error.h"
#include "sql/engine/sql_planner.h"
#include "sql/engine/table_join.h"

namespace koralind::sql {

using namespace engine;

namespace {

bool IsAndOr(const TExpToken& node) {
    return node.Kind == ekBinary && (node.Operator == opAnd || node.Operator == opOr);
}

bool IsNot(const TExpToken& node) {
    return node.Kind == ekUnary && node.Operator == opNot;
}

// Frees a node whose operands went elsewhere.
void FreeShell(TExpToken* node) {
    node->First = node->Second = node->Third = nullptr;
    FreeExpression(node);
}

TSourceTable* TableByName(TDataQuery& query, const std::string& name) {
    if (name.empty())
        return query.SourceTables.empty() ? nullptr : query.SourceTables.front().get();
    for (const auto& table : query.SourceTables) {
        if (platform::SameText(table->CorrelationName, name)) return table.get();
    }
    return nullptr;
}

// The join whose child the table is, and which carries a condition.
TTableJoin* JoinInto(TDataQuery& query, const TSourceTable& child) {
    for (const auto& table : query.SourceTables) {
        for (const auto& join : table->Joins) {
            if (join->Child == &child && join->Kind != tjLink) return join.get();
        }
    }
    return nullptr;
}

// Turns the join round, so that its child owns its former owner, with the operands of each
// comparison exchanged and the operator mirrored. Whether the former owner had other joins.
bool ReverseJoin(TTableJoin& join) {
    TSourceTable& owner = *join.Owner;
    TSourceTable& table = *join.Child;
    auto& ownerJoins = owner.Joins;
    const auto found = std::find_if(ownerJoins.begin(), ownerJoins.end(),
                                    [&](const auto& j) { return j.get() == &join; });
    if (found == ownerJoins.end()) RaiseSqlError("Internal join optimization error");
    const bool ownerHadMore = ownerJoins.size() > 1;
    std::unique_ptr<TTableJoin> moved = std::move(*found);
    ownerJoins.erase(found);
    moved->Owner = &table;
    moved->Child = &owner;
    moved->ReverseComparisons();
    table.Joins.push_back(std::move(moved));
    return ownerHadMore;
}

// Only a table reached from the driving table through inner joins alone can drive instead:
// turning an outer join round would change the rows. For the same reason a row of such a table
// that fails a condition on its own columns fails every combination it is part of.
bool InnerPathToRoot(TDataQuery& query, const TSourceTable& table) {
    const TSourceTable* current = &table;
    for (std::size_t steps = 0; steps <= query.SourceTables.size(); ++steps) {
        if (current == query.Plan.DrivingTable) return true;
        const TTableJoin* into = JoinInto(query, *current);
        if (into == nullptr || into->Kind != tjInner) return false;
        current = into->Owner;
    }
    return false;
}

class TJoinExtraction {
public:
    explicit TJoinExtraction(TDataQuery& query) : query_(query) {}

    // Raises what the extraction would raise, before anything is moved: a failed statement
    // keeps its whole tree, and the tree is freed with it.
    void Validate(const TExpToken& node, bool underNot) {
        if (IsComparisonNode(node)) {
            JoinTables(node);
            return;
        }
        std::string name;
        const bool multiTable = TQueryPlanner::TableOfExpression(&node, name) != 0;
        if (IsAndOr(node)) {
            if (multiTable && IsDisjunction(&node)) return;
            Validate(*node.First, underNot);
            Validate(*node.Second, underNot);
        } else if (IsNot(node)) {
            if (multiTable && IsDisjunction(&node) && !underNot) return;
            Validate(*node.First, true);
        }
    }

    // What is left of node; nil when all of it went into joins or the residual.
    TExpToken* Extract(TExpToken* node, bool underNot) {
        if (IsComparisonNode(*node)) return ExtractComparison(node, underNot);
        std::string name;
        const bool multiTable = TQueryPlanner::TableOfExpression(node, name) != 0;
        if (IsAndOr(*node)) {
            if (multiTable && IsDisjunction(node)) return ToResidual(node);
            TExpToken* left = Extract(node->First, underNot);
            TExpToken* right = Extract(node->Second, underNot);
            return Rejoin(node, left, right);
        }
        if (IsNot(*node)) {
            if (multiTable && IsDisjunction(node) && !underNot) return ToResidual(node);
            TExpToken* operand = Extract(node->First, true);
            if (operand == nullptr) {
                FreeShell(node);
                return nullptr;
            }
            node->First = operand;
            operand->Parent = node;
            return node;
        }
        return node;
    }

    // The correlation name of the first table an outer join could not join; empty when none.
    const std::string& RefusedChild() const { return refusedChild_; }

private:
    TExpToken* ToResidual(TExpToken* node) {
        AndInto(query_.Plan.JoinResidual, ExpressionPtr(node));
        return nullptr;
    }

    static TExpToken* Rejoin(TExpToken* node, TExpToken* left, TExpToken* right) {
        if (left == nullptr && right == nullptr) {
            FreeShell(node);
            return nullptr;
        }
        if (left == nullptr || right == nullptr) {
            TExpToken* kept = left != nullptr ? left : right;
            kept->Parent = node->Parent;
            FreeShell(node);
            return kept;
        }
        node->First = left;
        node->Second = right;
        left->Parent = right->Parent = node;
        return node;
    }

    // The two tables of a comparison between columns of several tables; nil for any other.
    std::pair<TSourceTable*, TSourceTable*> JoinTables(const TExpToken& node) {
        if (query_.SourceTables.size() < 2 || !HasColumnReference(node.First) ||
            !HasColumnReference(node.Second))
            return {nullptr, nullptr};
        std::string leftName;
        std::string rightName;
        if (TQueryPlanner::TableOfExpression(node.First, leftName) != 0 ||
            TQueryPlanner::TableOfExpression(node.Second, rightName) != 0) {
            RaiseSqlError(
                "The join condition cannot contain multiple table correlation names in either the "
                "left or right operand in WHERE or JOIN clause");
        }
        TSourceTable* r = TableByName(query_, leftName);
        TSourceTable* s = TableByName(query_, rightName);
        if (r == nullptr || s == nullptr) {
            RaiseSqlError(
                "Internal join error attempting to validate table correlation names involved in "
                "join");
        }
        return {r, s};
    }

    TExpToken* ExtractComparison(TExpToken* node, bool underNot) {
        if (!HasColumnReference(node->First) && HasColumnReference(node->Second)) {
            std::swap(node->First, node->Second);
            node->Operator = MirroredOperator(node->Operator);
        }
        auto [r, s] = JoinTables(*node);
        if (r == nullptr || r == s) return node;
        // A comparison under NOT does not hold for the rows a join would pair: it is tested on
        // each combination instead.
        if (underNot) return ToResidual(node);
        MakeJoin(node, *r, *s);
        return nullptr;
    }

    // The owner of a join between r and s: the table already joined the other way round, else
    // the one earlier in the join order, except that an inner join does not give a table that
    // already has an owner a second one when the other table has none yet.
    bool SecondOwns(TSourceTable& r, TSourceTable& s, std::uint8_t kind) {
        if (r.HasJoinTo(s)) return false;
        if (s.HasJoinTo(r)) return true;
        if (r.Position > s.Position) return !(kind == tjInner && JoinInto(query_, r) != nullptr);
        return kind == tjInner && JoinInto(query_, s) != nullptr && JoinInto(query_, r) == nullptr;
    }

    // The table at the top of the joins above table.
    TSourceTable& RootOf(TSourceTable& table) {
        TSourceTable* current = &table;
        while (const TTableJoin* into = JoinInto(query_, *current)) current = into->Owner;
        return *current;
    }

    // Whether every join above table is an inner join.
    bool InnerUpToRoot(const TSourceTable& table) {
        for (const TTableJoin* into = JoinInto(query_, table); into != nullptr;
             into = JoinInto(query_, *into->Owner)) {
            if (into->Kind != tjInner) return false;
        }
        return true;
    }

    // Makes table the root of its tree by turning round the joins above it.
    void TurnRootTo(TSourceTable& table) {
        TTableJoin* into = JoinInto(query_, table);
        if (into == nullptr) return;
        TurnRootTo(*into->Owner);
        ReverseJoin(*into);
    }

    // An inner comparison between tables of two trees joins the trees: the tree whose root
    // comes later in the join order is turned round to hang from the other by this comparison,
    // which takes inner joins alone. So comparisons chaining tables in any order written make one
    // tree, each table read through its owner's filter, instead of trees whose rows are paired
    // in full and then thrown away by the comparisons left over. False when it cannot.
    bool JoinTrees(TExpToken* node, TSourceTable& r, TSourceTable& s) {
        TSourceTable& rootR = RootOf(r);
        TSourceTable& rootS = RootOf(s);
        if (&rootR == &rootS) return false;
        const bool sHangs = rootS.Position > rootR.Position ||
                            (rootS.Position == rootR.Position && rootS.Number > rootR.Number);
        TSourceTable& owner = sHangs ? r : s;
        TSourceTable& child = sHangs ? s : r;
        if (!InnerUpToRoot(child)) return false;
        TurnRootTo(child);
        if (child.Position <= owner.Position) child.Position = owner.Position + 1;
        if (!sHangs) {
            std::swap(node->First, node->Second);
            node->Operator = MirroredOperator(node->Operator);
        }
        node->Parent = nullptr;
        owner.AddJoin(tjInner, node->Operator, child, ExpressionPtr(node));
        return true;
    }

    // Whether the join keeps the joins a tree: it is ANDed into the join that already leads
    // from owner to child, or child has no owner yet and owner does not hang below it.
    bool KeepsATree(TSourceTable& owner, TSourceTable& child, std::uint8_t kind) {
        if (const TTableJoin* into = JoinInto(query_, child))
            return into->Owner == &owner && into->Kind == kind;
        return &RootOf(owner) != &child;
    }

    void MakeJoin(TExpToken* node, TSourceTable& r, TSourceTable& s) {
        const std::uint8_t marked = node->PlannerMarks[kJoinKindMark];
        const std::uint8_t kind = marked == jkWhere || marked == jkInner ? tjInner : tjLeftOuter;
        const bool sOwns = SecondOwns(r, s, kind);
        TSourceTable& owner = sOwns ? s : r;
        TSourceTable& child = sOwns ? r : s;
        if (!KeepsATree(owner, child, kind)) {
            if (kind == tjInner && JoinTrees(node, r, s)) return;
            // A second owner, or a join back into the tree the owner belongs to, would make the
            // walk read a table twice or go round for ever. An inner comparison holds just as
            // well tested on each combination; an outer join's rows depend on where it hangs,
            // so the statement is refused once the tree is taken apart.
            if (kind != tjInner && refusedChild_.empty()) refusedChild_ = child.CorrelationName;
            ToResidual(node);
            return;
        }
        if (child.Position <= owner.Position) child.Position = owner.Position + 1;
        if (sOwns) {
            std::swap(node->First, node->Second);
            node->Operator = MirroredOperator(node->Operator);
        }
        node->Parent = nullptr;
        owner.AddJoin(kind, node->Operator, child, ExpressionPtr(node));
    }

    TDataQuery& query_;
    std::string refusedChild_;
};

}  // namespace

int TQueryPlanner::TableOfExpression(const TExpToken* node, std::string& name) {
    if (node == nullptr) return 0;
    if (node->Kind == ekColumn) {
        if (name.empty()) {
            name = node->TableName;
            return 0;
        }
        return platform::SameText(name, node->TableName) ? 0 : 1;
    }
    if (node->Kind == ekBinary || node->Kind == ekStringComparison) {
        if (TableOfExpression(node->First, name) != 0) return 1;
        return TableOfExpression(node->Second, name);
    }
    if (node->Kind == ekUnary || node->Kind == ekFunction || node->Kind == ekPredicate)
        return TableOfExpression(node->First, name);
    return 0;
}

bool TQueryPlanner::HasMultiTableComparison(const TExpToken* node) {
    if (node == nullptr) return false;
    if (IsComparisonNode(*node)) {
        if (!HasColumnReference(node->First) || !HasColumnReference(node->Second)) return false;
        std::string name;
        return TableOfExpression(node, name) != 0;
    }
    if (IsAndOr(*node))
        return HasMultiTableComparison(node->First) || HasMultiTableComparison(node->Second);
    if (IsNot(*node)) return HasMultiTableComparison(node->First);
    return false;
}

void TQueryPlanner::CheckConditions(TDataQuery& query) {
    const TQueryLanguage language = LanguageOf(query);
    const TLanguageSettings& settings = LanguageSettings(language.Language, language.Sort);
    TQueryColumns columns(query);
    for (ExpressionPtr* tree : {&query.Condition, &query.Plan.JoinResidual}) {
        if (!*tree) continue;
        CheckExpression(errSql, "", "WHERE or JOIN clause", true, &columns, nullptr, **tree,
                        settings);
        if ((*tree)->Type != fldBoolean)
            RaiseSqlError("WHERE or JOIN clause must be a boolean expression");
    }
    for (const auto& table : query.SourceTables) {
        for (const auto& join : table->Joins) {
            if (!join->Condition) continue;
            CheckExpression(errSql, "", "WHERE or JOIN clause", true, &columns, nullptr,
                            *join->Condition, settings);
            if (join->Condition->Type != fldBoolean)
                RaiseSqlError("WHERE or JOIN clause must be a boolean expression");
        }
    }
}

namespace {

void ResolveColumns(TQueryColumns& columns, TExpToken* node) {
    if (node == nullptr) return;
    if (node->Kind == ekColumn && node->ColumnName != "*" && node->BoundSource == nullptr)
        columns.ResolveColumn(*node);
    ResolveColumns(columns, node->First);
    ResolveColumns(columns, node->Second);
    ResolveColumns(columns, node->Third);
}

}  // namespace

void TQueryPlanner::ResolveColumnReferences(TDataQuery& query) {
    TQueryColumns columns(query);
    ResolveColumns(columns, query.Condition.get());
    if (query.InsertSelect != nullptr) return;
    for (const auto& value : query.UpdateValues) ResolveColumns(columns, value->Expression.get());
}

void TQueryPlanner::ExtractJoinConditions(TDataQuery& query) {
    TJoinExtraction extraction(query);
    if (!query.Condition) return;
    extraction.Validate(*query.Condition, false);
    TExpToken* rest = extraction.Extract(query.Condition.release(), false);
    query.Condition.reset(rest);
    if (rest != nullptr) rest->Parent = nullptr;
    if (!extraction.RefusedChild().empty()) {
        RaiseSqlError("Internal join error - table correlation name \"" +
                      extraction.RefusedChild() +
                      "\" is target of multiple join conditions in WHERE or JOIN clause");
    }
}

void TQueryPlanner::SortByPosition(TDataQuery& query) {
    std::stable_sort(query.SourceTables.begin(), query.SourceTables.end(),
                     [](const auto& a, const auto& b) { return ByJoinOrder(*a, *b); });
    std::uint16_t position = 0;
    for (const auto& table : query.SourceTables) table->Position = ++position;
    query.Plan.DrivingTable =
        query.SourceTables.empty() ? nullptr : query.SourceTables.front().get();
}

namespace {

void NumberInWalkOrder(TSourceTable& table, std::uint16_t& position) {
    table.Position = ++position;
    for (const auto& join : table.Joins) NumberInWalkOrder(*join->Child, position);
}

}  // namespace

void TQueryPlanner::ConnectJoinTree(TDataQuery& query) {
    std::vector<TSourceTable*> roots;
    for (const auto& table : query.SourceTables) {
        if (JoinInto(query, *table) == nullptr) roots.push_back(table.get());
    }
    if (roots.empty()) return;
    std::stable_sort(roots.begin(), roots.end(),
                     [](const auto* a, const auto* b) { return ByJoinOrder(*a, *b); });
    TSourceTable& driving = *roots.front();
    for (std::size_t i = 1; i < roots.size(); ++i) {
        driving.Joins.push_back(
            std::make_unique<TTableJoin>(driving, tjLink, opNone, *roots[i], nullptr));
    }
    for (const auto& table : query.SourceTables) {
        std::stable_sort(
            table->Joins.begin(), table->Joins.end(),
            [](const auto& a, const auto& b) { return ByFromOrder(*a->Child, *b->Child); });
    }
    std::uint16_t position = 0;
    NumberInWalkOrder(driving, position);
    SortByPosition(query);
}

void TQueryPlanner::ResetFilters(TDataQuery& query) {
    for (const auto& table : query.SourceTables) {
        for (const auto& join : table->Joins) join->DropFilter();
    }
    for (const auto& table : query.SourceTables) {
        if (!table->Cursor) continue;
        while (table->Cursor->FilterCount() > 0)
            table->Cursor->DropFilter(table->Cursor->FilterAt(0));
    }
    for (const auto& table : query.SourceTables) {
        table->OwnCondition.Reset();
        table->OwnFilter.Reset();
        table->PlacedCondition.Reset();
        table->RowsExamined = 0;
    }
    query.Plan.SubQueryFilter = nullptr;
    query.Plan.RowCondition.Reset();
    query.Plan.ResidualTest.Reset();
}

namespace {

class TWhereSplit {
public:
    TWhereSplit(TDataQuery& query, int pass) : query_(query), pass_(pass) {}

    void Split(const TExpToken& node) {
        std::string name;
        if (IsNot(node)) {
            if (TQueryPlanner::TableOfExpression(node.First, name) == 0 &&
                !TQueryPlanner::HasMultiTableComparison(node.First)) {
                Apply(node, name);
            } else {
                Split(*node.First);
            }
            return;
        }
        if (IsAndOr(node)) {
            std::string left;
            std::string right;
            const bool single = TQueryPlanner::TableOfExpression(node.First, left) == 0 &&
                                TQueryPlanner::TableOfExpression(node.Second, right) == 0 &&
                                !TQueryPlanner::HasMultiTableComparison(&node);
            if (single && (left.empty() || right.empty() || platform::SameText(left, right))) {
                Apply(node, left.empty() ? right : left);
            } else {
                Split(*node.First);
                Split(*node.Second);
            }
            return;
        }
        if (IsComparisonNode(node) && HasColumnReference(node.First) &&
            HasColumnReference(node.Second)) {
            std::string left;
            std::string right;
            if (TQueryPlanner::TableOfExpression(node.First, left) != 0 ||
                TQueryPlanner::TableOfExpression(node.Second, right) != 0 ||
                !platform::SameText(left, right))
                RaiseSqlError("Internal table filter error");
            Apply(node, left);
            return;
        }
        if (TQueryPlanner::TableOfExpression(&node, name) != 0)
            RaiseSqlError("Internal table filter error");
        Apply(node, name);
    }

private:
    void Apply(const TExpToken& condition, const std::string& name) {
        TSourceTable* table = name.empty() ? query_.Plan.DrivingTable : nullptr;
        for (const auto& candidate : query_.SourceTables) {
            if (table == nullptr && platform::SameText(candidate->CorrelationName, name))
                table = candidate.get();
        }
        if (table == nullptr) {
            RaiseSqlError("Table correlation name '" + name +
                          "' referenced in WHERE clause is not defined in the FROM clause");
        }
        ApplyTableCondition(condition, *table);
    }

    void ApplyTableCondition(const TExpToken& condition, TSourceTable& table) {
        const TQueryLanguage language = LanguageOf(query_);
        TQueryColumns columns(query_);
        ExpressionPtr prepared =
            PrepareExpression(condition, &columns, language.Language, language.Sort, false, false);
        TDataCursor& cursor = *table.Cursor;
        const bool fromJoinClause = condition.PlannerMarks[kJoinClauseMark] != 0;
        if (query_.Live || query_.Plan.CountAllShortcut || fromJoinClause) {
            AddFilter(cursor, std::move(prepared));
            return;
        }
        const std::uint8_t level = cursor.GetOptimizeLevel(opNone, prepared.get(), true);
        if ((level == foNone) != (pass_ == 0)) return;
        const TTableJoin* into = JoinInto(query_, table);
        if (level == foNone && &table == query_.Plan.DrivingTable &&
            query_.SourceTables.size() > 1) {
            table.OwnFilter.And(std::move(prepared));
            return;
        }
        if (level == foNone) {
            if (query_.SourceTables.size() == 1 || (into != nullptr && into->Kind == tjInner)) {
                query_.Plan.RowCondition.And(CopyExpression(&condition));
                if (query_.SourceTables.size() > 1 && InnerPathToRoot(query_, table))
                    table.OwnCondition.And(CopyExpression(&condition));
                return;
            }
        }
        if (into != nullptr && into->Kind == tjLeftOuter) {
            query_.Plan.RowCondition.And(CopyExpression(&condition));
            TExpToken* rest = prepared.release();
            if (RemoveNullComparisons(rest)) return;
            prepared.reset(rest);
        }
        AddFilter(cursor, std::move(prepared));
    }

    static void AddFilter(TDataCursor& cursor, ExpressionPtr prepared) {
        engine::TFilterOptions options;
        options.PreparedTree = prepared.release();
        options.OwnsTree = true;
        TFilter* filter = cursor.AddFilter(options);
        cursor.ActivateFilter(filter);
    }

    TDataQuery& query_;
    int pass_;
};

}  // namespace

namespace {

// The join that leads into table, a link included; nil for the driving table and a table no
// join leads to.
const TTableJoin* AnyJoinInto(const TDataQuery& query, const TSourceTable& table) {
    for (const auto& owner : query.SourceTables) {
        for (const auto& join : owner->Joins) {
            if (join->Child == &table) return join.get();
        }
    }
    return nullptr;
}

void AddConjuncts(TExpToken& node, std::vector<TExpToken*>& conjuncts) {
    if (node.Kind == ekBinary && node.Operator == opAnd) {
        AddConjuncts(*node.First, conjuncts);
        AddConjuncts(*node.Second, conjuncts);
        return;
    }
    conjuncts.push_back(&node);
}

// The tables whose columns the condition reads; false when it reads something else than the
// source tables' current rows (a sub-select).
bool AddTablesRead(const TExpToken* node, std::vector<TSourceTable*>& tables) {
    if (node == nullptr) return true;
    if (node->Kind == ekSubSelect || node->SubQuery != nullptr) return false;
    if (node->Kind == ekColumn) {
        if (node->BoundSource == nullptr) return false;
        tables.push_back(node->BoundSource);
    }
    return AddTablesRead(node->First, tables) && AddTablesRead(node->Second, tables) &&
           AddTablesRead(node->Third, tables);
}

// The table that can test the condition as soon as it reads a row: the one of the tables it
// reads whose owners, up to the driving table, are all the others, through inner joins and links
// alone. Such a table's row stays while the rows below it change, and a row that fails takes no
// NULL row of an outer join with it. Nil when there is none.
TSourceTable* TableThatTests(const TDataQuery& query, const TExpToken& condition) {
    std::vector<TSourceTable*> tables;
    if (!AddTablesRead(&condition, tables)) return nullptr;
    for (TSourceTable* candidate : tables) {
        std::vector<const TSourceTable*> above;
        const TSourceTable* current = candidate;
        bool innerPath = true;
        while (const TTableJoin* into = AnyJoinInto(query, *current)) {
            if (into->Kind == tjLeftOuter) innerPath = false;
            current = into->Owner;
            above.push_back(current);
        }
        if (!innerPath || current != query.Plan.DrivingTable) continue;
        const bool allAbove = std::all_of(tables.begin(), tables.end(), [&](const auto* table) {
            return table == candidate ||
                   std::find(above.begin(), above.end(), table) != above.end();
        });
        if (allAbove) return candidate;
    }
    return nullptr;
}

}  // namespace

void TQueryPlanner::PlaceJoinResidual(TDataQuery& query) {
    if (!query.Plan.JoinResidual) return;
    std::vector<TExpToken*> conjuncts;
    AddConjuncts(*query.Plan.JoinResidual, conjuncts);
    for (TExpToken* conjunct : conjuncts) {
        TSourceTable* table = TableThatTests(query, *conjunct);
        TRowCondition& test = table != nullptr ? table->PlacedCondition : query.Plan.ResidualTest;
        test.And(CopyExpression(conjunct));
    }
}

void TQueryPlanner::SplitWhereClause(TDataQuery& query, int pass) {
    if (!query.Condition) return;
    TWhereSplit(query, pass).Split(*query.Condition);
}

bool TQueryPlanner::ShouldReorderJoins(TDataQuery& query, TSourceTable*& smallest) {
    smallest = nullptr;
    if (query.Options.NoJoinOptimize || query.SourceTables.size() < 2) return false;
    std::int32_t fewest = 0;
    for (const auto& table : query.SourceTables) {
        if (table.get() == query.Plan.DrivingTable || !InnerPathToRoot(query, *table)) continue;
        const std::int32_t count = table->Cursor->GetRecordCount();
        if (smallest == nullptr || count < fewest) {
            smallest = table.get();
            fewest = count;
        }
    }
    return smallest != nullptr && fewest < query.Plan.DrivingTable->Cursor->GetRecordCount();
}

namespace {

void MakeRoot(TDataQuery& query, TSourceTable& table) {
    TTableJoin* join = JoinInto(query, table);
    if (join == nullptr || join->Kind != tjInner) return;
    TSourceTable& owner = *join->Owner;
    MakeRoot(query, owner);
    const bool ownerHadMore = ReverseJoin(*join);
    auto& list = query.SourceTables;
    const auto at = [&](const TSourceTable& t) {
        return std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.get() == &t; });
    };
    auto ownerAt = at(owner);
    auto tableAt = at(table);
    if (ownerAt == list.end() || tableAt == list.end())
        RaiseSqlError("Internal join optimization error");
    if (ownerHadMore) {
        std::unique_ptr<TSourceTable> movedTable = std::move(*tableAt);
        list.erase(tableAt);
        ownerAt = at(owner);
        list.insert(ownerAt, std::move(movedTable));
    } else {
        std::iter_swap(ownerAt, tableAt);
    }
}

}  // namespace

void TQueryPlanner::ReorderJoins(TDataQuery& query, TSourceTable& root) {
    MakeRoot(query, root);
    std::uint16_t position = 0;
    for (const auto& table : query.SourceTables) table->Position = ++position;
    query.Plan.DrivingTable = query.SourceTables.front().get();
}

}  // namespace koralind::sql

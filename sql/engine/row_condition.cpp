/*
 * Tests a condition tree on row after row while reusing its working nodes. The first Holds after a
 * change builds a tree of steps beside the expression tree: AND, OR and NOT steps recurse,
 * comparisons and IN tests draw their values from operands that keep one node each, and other
 * shapes go whole to EvaluateExpression. Steps refer to the expression nodes without owning them,
 * so And and Reset drop the steps before they touch the tree. A test writes into the kept nodes,
 * so one condition object cannot serve two tests at the same time.
 */
#include "sql/engine/row_condition.h"

#include "engine/cursor/filter_columns.h"
#include "engine/expr/expression_evaluator.h"
#include "engine/expr/expression_tree.h"
#include "engine/expr/sub_query_source.h"
#include "engine/format/field_types.h"
#include "sql/engine/query_columns.h"

namespace koralind::sql {

using namespace engine;

namespace {

struct TTestContext {
    const void* Record;
    TColumnSource& Columns;
    std::uint16_t Language;
    std::uint16_t Sort;
};

// What an evaluated condition node holds: its boolean and whether it is NULL. The tree walk
// combines its operands by the boolean alone; only the whole condition's NULL counts.
struct TTruth {
    bool Value = false;
    bool Null = false;
};

// The boolean is read as a 16-bit integer, and any nonzero value counts as true.
TTruth TruthOf(const TExpToken& value) {
    return {value.Read<std::int16_t>() != 0, value.IsNull};
}

// A node made once from the tree's node, as evaluating it would begin each time: a copy
// without operands.
ExpTokenPtr DetachedCopy(const TExpToken& node) {
    ExpTokenPtr copy = NewExpToken();
    copy->Assign(node);
    copy->First = copy->Second = copy->Third = nullptr;
    return copy;
}

bool IsText(const TExpToken& value) {
    return value.Type == fldString || value.Type == fldBlob;
}

// One operand of a comparison or an IN test. A column's value is read into the same node for
// every row: a BLOB's reading changes the node's size, so a BLOB column is evaluated afresh.
class TOperand {
public:
    explicit TOperand(const TExpToken& node) : node_(node) {
        if (node.Kind == ekColumn && node.Type != fldBlob) {
            kind_ = TKind::Column;
        } else if (node.Kind == ekConstant) {
            kind_ = TKind::Constant;
        } else {
            return;
        }
        cell_ = DetachedCopy(node);
        // The cell carries a value already read, so it has to pass as a constant; in an IN test it
        // becomes the value side of "value = column".
        cell_->Kind = ekConstant;
    }

    // The reference is good until the next call on the same operand, which may overwrite or
    // replace the node. Two operands have separate nodes, so a comparison can hold both values at
    // once.
    TExpToken& Value(const TTestContext& context) {
        switch (kind_) {
            case TKind::Column:
                context.Columns.ReadColumn(context.Record, *cell_);
                return *cell_;
            case TKind::Constant:
                return *cell_;
            case TKind::Evaluated:
                break;
        }
        evaluated_ = EvaluateExpression(node_, context.Record, &context.Columns, context.Language,
                                        context.Sort);
        return *evaluated_;
    }

private:
    enum class TKind : std::uint8_t { Column, Constant, Evaluated };
    const TExpToken& node_;
    TKind kind_ = TKind::Evaluated;
    ExpTokenPtr cell_;
    ExpTokenPtr evaluated_;
};

bool IsComparison(const TExpToken& node) {
    // The range test relies on the comparison operators lying together in the enumeration, from
    // opEqual to opLessEqual.
    return (node.Kind == ekBinary || node.Kind == ekStringComparison) && node.Operator >= opEqual &&
           node.Operator <= opLessEqual;
}

bool IsInSubSelect(const TExpToken& node) {
    return node.Kind == ekPredicate &&
           (node.Operator == opInSubSelect || node.Operator == opNotInSubSelect) &&
           node.First != nullptr && node.Second != nullptr;
}

}  // namespace

class TRowCondition::TStep {
public:
    // A node that matches no case, such as an IN test lacking an operand, keeps the kind
    // Evaluated, and Test then evaluates its whole subtree afresh for each row.
    explicit TStep(const TExpToken& node) : node_(node) {
        if (node.Kind == ekBinary && (node.Operator == opAnd || node.Operator == opOr)) {
            kind_ = node.Operator == opAnd ? TKind::And : TKind::Or;
            first_ = std::make_unique<TStep>(*node.First);
            second_ = std::make_unique<TStep>(*node.Second);
        } else if (node.Kind == ekUnary && node.Operator == opNot) {
            kind_ = TKind::Not;
            first_ = std::make_unique<TStep>(*node.First);
        } else if (IsComparison(node)) {
            kind_ = TKind::Comparison;
            left_ = std::make_unique<TOperand>(*node.First);
            right_ = std::make_unique<TOperand>(*node.Second);
            result_ = DetachedCopy(node);
        } else if (IsInSubSelect(node)) {
            kind_ = TKind::InSubSelect;
            left_ = std::make_unique<TOperand>(*node.First);
            // As the evaluator hands the test to the sub-select: "value = column".
            column_ = DetachedCopy(*node.Second);
            column_->Kind = ekColumn;
            comparison_ = NewBooleanOperator(opEqual, "=", nullptr, column_.get());
        }
    }

    // AND and OR test their right operand first and stop there when it decides, as the
    // evaluator does.
    TTruth Test(const TTestContext& context) {
        switch (kind_) {
            case TKind::And:
            case TKind::Or: {
                const TTruth right = second_->Test(context);
                // A true right side decides OR and a false one decides AND. For AND with a false
                // right side the left is not read at all; with a true one the left settles the
                // answer. A deciding right side keeps its NULL flag, whereas a combined result is
                // not NULL.
                if (right.Value == (kind_ == TKind::Or)) return right;
                const bool left = first_->Test(context).Value;
                return {kind_ == TKind::Or ? left || right.Value : left && right.Value, false};
            }
            case TKind::Not:
                // An operand that is false and NULL therefore gives true and not NULL.
                return {!first_->Test(context).Value, false};
            case TKind::Comparison:
                return Compare(context);
            case TKind::InSubSelect:
                return {InSubSelect(context), false};
            case TKind::Evaluated:
                break;
        }
        return TruthOf(*EvaluateExpression(node_, context.Record, &context.Columns,
                                           context.Language, context.Sort));
    }

private:
    TTruth Compare(const TTestContext& context) {
        TExpToken& left = left_->Value(context);
        TExpToken& right = right_->Value(context);
        // The type of the value just read counts here as well as the node's kind: a string
        // comparison whose left value is not text goes through the general comparison.
        if (node_.Kind == ekStringComparison && IsText(left)) {
            EvaluateStringComparison(node_.Operator, node_.PrefixLength, node_.CaseInsensitive,
                                     context.Language, context.Sort, *result_, right, left);
        } else {
            EvaluateBinary(node_.Operator, left, right, context.Language, context.Sort, *result_);
        }
        return TruthOf(*result_);
    }

    bool InSubSelect(const TTestContext& context) {
        const bool negated = node_.Operator == opNotInSubSelect;
        TSubQuerySource* query = node_.Second->SubQuery;
        // Without a sub-query nothing can match, so IN gives false and NOT IN gives true.
        if (query == nullptr) return negated;
        TExpToken& value = left_->Value(context);
        // The value belongs to left_ and is only lent to the comparison for this call; the link is
        // cleared afterwards because the next row may replace that node.
        comparison_->First = &value;
        value.Parent = comparison_.get();
        const bool found = query->HasMatchingRow(*comparison_);
        comparison_->First = nullptr;
        return negated ? !found : found;
    }

    enum class TKind : std::uint8_t { And, Or, Not, Comparison, InSubSelect, Evaluated };
    const TExpToken& node_;
    TKind kind_ = TKind::Evaluated;
    std::unique_ptr<TStep> first_;
    std::unique_ptr<TStep> second_;
    std::unique_ptr<TOperand> left_;
    std::unique_ptr<TOperand> right_;
    ExpTokenPtr result_;
    ExpTokenPtr column_;
    ExpTokenPtr comparison_;
};

// These are defined here because destroying or moving the steps pointer needs TStep complete,
// which it is not in the header. A move hands over the pointers and leaves the nodes in place, so
// the steps' references stay valid.
TRowCondition::TRowCondition() = default;
TRowCondition::~TRowCondition() = default;
TRowCondition::TRowCondition(TRowCondition&&) noexcept = default;
TRowCondition& TRowCondition::operator=(TRowCondition&&) noexcept = default;

void TRowCondition::And(ExpressionPtr condition) {
    // The steps mirror the old tree, so they go first; the next Holds builds them again for the
    // joined tree.
    steps_.reset();
    AndInto(tree_, std::move(condition));
}

void TRowCondition::Reset() {
    steps_.reset();
    tree_.reset();
}

bool TRowCondition::Holds(const void* record, TColumnSource& columns, std::uint16_t language,
                          std::uint16_t sort) {
    // This dereferences the tree, so the caller must first check that the condition is not empty.
    if (!steps_) steps_ = std::make_unique<TStep>(*tree_);
    const TTruth truth = steps_->Test({record, columns, language, sort});
    return truth.Value && !truth.Null;
}

bool TRowCondition::HoldsOnRows(const TDataQuery& query) {
    TQueryColumns columns(query);
    const TQueryLanguage language = LanguageOf(query);
    // No record is passed, since the column source built over the query supplies the values.
    return Holds(nullptr, columns, language.Language, language.Sort);
}

}  // namespace koralind::sql
